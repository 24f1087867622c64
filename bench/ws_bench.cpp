// Reading a workspace: the task list and the pending sheets, each beside a
// baseline that only lists the same folders and reads the same files. Both
// operations parse headers and (for tasks) sort, but rewrite nothing once every
// file is in normal form, so they should stay within a small factor of the reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_workspace.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"
#include "ws/pending.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int TASKS = 500;
constexpr int PROJECTS = 20;
constexpr int SHEETS = 1000;

fs::path g_root;

// 20 projects, 500 tasks in normal form (every third refers to two projects),
// 1000 confirmation sheets referring to tasks by identifier or, every fifth, by name.
void make_workspace(const fs::path& root) {
  if (!ws::ensure(root)) std::abort();
  for (int p = 0; p < PROJECTS; ++p)
    write(
        root / "项目" / ("项目" + std::to_string(p) + ".md"),
        "---\nID: p-" + hex8(0x100 + p) + "\n---\n" + body(8, "代码在 ~/src/repo，测试看 README"));
  for (int t = 0; t < TASKS; ++t) {
    std::string projects = "[]";
    if (t % 3 == 0)
      projects =
          "[p-" + hex8(0x100 + t % PROJECTS) + ", p-" + hex8(0x100 + (t + 1) % PROJECTS) + "]";
    write(root / "任务" / ("任务" + std::to_string(t) + ".md"),
          "---\nID: t-" + hex8(0x1000 + t) + "\n定时: 每 " + std::to_string(5 + t % 60) +
              " 分钟\n开启: true\n相关项目: " + projects +
              "\n超时: 60 分钟\n模式: 敏感需确认\n---\n" +
              body(20, "处理 issue，跑测试，发版后回复"));
  }
  for (int s = 0; s < SHEETS; ++s) {
    const int t = s % TASKS;
    const std::string task = s % 5 == 0 ? "任务" + std::to_string(t) : "t-" + hex8(0x1000 + t);
    write(root / "确认/待确认" / ("t-" + hex8(0x1000 + t) + "-gh-" + std::to_string(s) + ".md"),
          "---\n任务: " + task + "\n标题: 升级依赖 " + std::to_string(s) +
              "\n链接: https://example.com/issues/" + std::to_string(s) +
              "\n建议: 同意\n选项: [同意做, 不做, 再想想]\n---\n" + body(30, "要做的事和为什么") +
              "\n## 技术细节\n" + body(10, "diff --git a/x b/x"));
  }
}

void BM_ReadTaskFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_folders(g_root, {"项目", "任务"}));
}

void BM_LoadTasks(benchmark::State& state) {
  for (auto _ : state) {
    auto tasks = ws::load_tasks(g_root);
    if (tasks.size() != TASKS) state.SkipWithError("wrong task count");
    benchmark::DoNotOptimize(tasks);
  }
}

void BM_ReadPendingFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_folders(g_root, {"项目", "任务", "确认/待确认"}));
}

void BM_ListPending(benchmark::State& state) {
  for (auto _ : state) {
    auto sheets = ws::list_pending(g_root, "confirm");
    if (sheets.size() != SHEETS) state.SkipWithError("wrong sheet count");
    benchmark::DoNotOptimize(sheets);
  }
}

BENCHMARK(BM_ReadTaskFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPendingFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPending)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_on_workspace(argc, argv, g_root, make_workspace); }
