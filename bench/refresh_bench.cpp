// The server's side of the page's refresh: the batch the page sends every two
// seconds (`overview`, `list_tasks`, and both pending lists without bodies),
// through the dispatcher, with the digest web mode sends back. Measured when
// nothing changed, after one task file was edited and after one sheet was added,
// on a workspace of 500 tasks and 1000 sheets and on one of 5000 and 10000. The
// baseline is a fresh reading of the same workspace: every file read and parsed,
// the same answers built and written out (what each refresh cost before the
// workspace's reading was kept). Goal: nothing changed within 1 ms (500/1000)
// and 2 ms (5000/10000) of processor time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/overview.hpp"
#include "bench_workspace.hpp"
#include "command/dispatch.hpp"
#include "history/run.hpp"
#include "util/digest.hpp"
#include "ws/folder_cache.hpp"
#include "ws/layout.hpp"
#include "ws/pending.hpp"
#include "ws/task_files.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

struct Size {
  int tasks;
  int sheets;
  fs::path root;
};
Size g_sizes[] = {{500, 1000, {}}, {5000, 10000, {}}};

std::string task_id(int t) { return "t-" + hex8(0x100000 + t); }

// Plain writes: a fixture of 15000 files needs no atomic replacement.
void put(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) std::abort();
}

std::string task_text(int t, int round) {
  return "---\nID: " + task_id(t) + "\n定时: 每 " + std::to_string(5 + t % 60) +
         " 分钟\n开启: true\n相关项目: []\n超时: 60 分钟\n模式: 敏感需确认\n---\n" +
         body(20, "处理 issue，跑测试，发版后回复 " + std::to_string(round));
}

// Tasks in normal form, sheets of about 2 KB referring to tasks by identifier.
void make_workspace(const Size& size) {
  if (!ws::ensure(size.root)) std::abort();
  for (int t = 0; t < size.tasks; ++t)
    put(size.root / "任务" / ("任务" + std::to_string(t) + ".md"), task_text(t, 0));
  for (int s = 0; s < size.sheets; ++s) {
    const char* folder = s % 2 ? "确认/待确认" : "验收/待验收";
    put(size.root / folder / ("s-" + std::to_string(s) + ".md"),
        "---\n任务: " + task_id(s % size.tasks) + "\n标题: 升级依赖 " + std::to_string(s) +
            "\n---\n" + body(60, "要做的事和为什么"));
  }
  (void)ws::read_tasks(size.root);  // the sample project gets its identifier
}

app::App make_app(const fs::path& root) {
  app::Inner inner;
  inner.root = root;
  for (int r = 0; r < 1000; ++r) {
    run::Run run;
    run.id = static_cast<uint64_t>(r + 1);
    run.task_id = task_id(r % 500);
    run.task = "任务" + std::to_string(r % 500);
    run.start = "2026-01-01T08:00:00+00:00";
    run.status = r % 5 ? "ok" : "failed";
    run.summary = "做完了 " + std::to_string(r);
    inner.runs.push_back(std::move(run));
  }
  return app::App(std::move(inner));
}

// One refresh as web mode answers it; returns the bytes of the answers.
size_t refresh(const app::App& app) {
  static const std::pair<const char*, const char*> BATCH[] = {
      {"overview", "{}"},
      {"list_tasks", "{}"},
      {"list_pending", R"({"kind":"confirm","bodies":false})"},
      {"list_pending", R"({"kind":"accept","bodies":false})"},
  };
  size_t bytes = 0;
  for (const auto& [cmd, args] : BATCH) {
    app::dispatch(app, cmd, args, [&bytes](app::Answer a) {
      const std::string etag = a.digest.empty() ? util::digest(a.json) : a.digest;
      bytes += a.json.size() + etag.size();
    });
  }
  return bytes;
}

// The same answers from a fresh reading of every file.
size_t fresh_refresh(const app::App& app) {
  const fs::path root = app.root();
  const std::vector<ws::Task> tasks = ws::read_tasks(root);
  size_t bytes = 0;
  util::Json rows = util::Json::array();
  for (const ws::Task& t : tasks) rows.push_back(ws::to_json(t));
  const std::string text = run::compact_json(rows);
  bytes += text.size() + util::digest(text).size();
  for (const char* kind : {"confirm", "accept"}) {
    util::Json items = util::Json::array();
    for (ws::Pending& p : ws::list_pending(root, kind, tasks)) {
      p.body.clear();
      items.push_back(to_json(p));
    }
    const std::string listed = run::compact_json(items);
    bytes += listed.size() + util::digest(listed).size();
  }
  return bytes;
}

// The page refreshes every two seconds: the previous edit is no longer too young
// to trust (ws::RACY) when the next one comes.
void settle() { std::this_thread::sleep_for(ws::RACY + std::chrono::milliseconds(100)); }

void BM_FreshReading(benchmark::State& state) {
  const app::App app = make_app(g_sizes[state.range(0)].root);
  for (auto _ : state) benchmark::DoNotOptimize(fresh_refresh(app));
}

void BM_NothingChanged(benchmark::State& state) {
  const app::App app = make_app(g_sizes[state.range(0)].root);
  (void)refresh(app);
  for (auto _ : state) benchmark::DoNotOptimize(refresh(app));
}

void BM_OneTaskEdited(benchmark::State& state) {
  const Size& size = g_sizes[state.range(0)];
  const app::App app = make_app(size.root);
  (void)refresh(app);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settle();
    put(size.root / "任务" / "任务7.md", task_text(7, ++round));
    state.ResumeTiming();
    benchmark::DoNotOptimize(refresh(app));
  }
}

void BM_OneSheetAdded(benchmark::State& state) {
  const Size& size = g_sizes[state.range(0)];
  const app::App app = make_app(size.root);
  (void)refresh(app);
  int added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settle();
    put(size.root / "确认/待确认" / ("new-" + std::to_string(++added) + ".md"),
        "---\n任务: " + task_id(3) + "\n标题: 新的\n---\n" + body(60, "要做的事"));
    state.ResumeTiming();
    benchmark::DoNotOptimize(refresh(app));
  }
}

// Argument: 0 for 500 tasks / 1000 sheets, 1 for 5000 / 10000.
BENCHMARK(BM_FreshReading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_NothingChanged)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_OneTaskEdited)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_OneSheetAdded)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  std::string templ = (fs::temp_directory_path() / "ferrule-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path base = templ;
  for (Size& size : g_sizes) {
    size.root = base / std::to_string(size.tasks);
    make_workspace(size);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
