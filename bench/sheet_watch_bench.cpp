// The look for new sheets that runs every few seconds: with nothing new it
// only lists the two pending folders, so it costs far less than listing the
// sheets with their contents (ws::list_pending), which the page does anyway.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_workspace.hpp"
#include "run/sheet_watch.hpp"
#include "ws/layout.hpp"
#include "ws/pending.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int SHEETS = 1000;

fs::path g_root;

void make_workspace(const fs::path& root) {
  if (!ws::ensure(root)) std::abort();
  for (int s = 0; s < SHEETS; ++s) {
    write(
        root / "确认/待确认" / ("t-" + hex8(0x1000 + s % 50) + "-gh-" + std::to_string(s) + ".md"),
        "---\n任务: 日报\n标题: 升级依赖 " + std::to_string(s) + "\n---\n" +
            body(30, "要做的事和为什么"));
  }
}

void BM_LookWithNothingNew(benchmark::State& state) {
  run::SheetWatch watch;
  (void)watch.look(g_root, true);  // the first look only takes note
  for (auto _ : state) {
    if (watch.look(g_root, true)) state.SkipWithError("a sheet counted as new");
  }
}

void BM_ListPending(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ws::list_pending(g_root, "confirm"));
}

BENCHMARK(BM_LookWithNothingNew)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ListPending)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return run_on_workspace(argc, argv, g_root, make_workspace); }
