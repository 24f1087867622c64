// The two summaries the page polls every two seconds, `overview` and
// `list_tasks`, on a workspace of 500 tasks, 1000 pending sheets and 1000
// runs, each beside a baseline that only lists the same folders and reads the
// same files. Goal: within 3x of the baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/overview.hpp"
#include "bench_workspace.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int TASKS = 500;
constexpr int PROJECTS = 20;
constexpr int SHEETS = 1000;  // half confirmation, half acceptance
constexpr int RUNS = 1000;

fs::path g_root;

std::string task_id(int t) { return "t-" + hex8(0x1000 + t); }

// Tasks in normal form with interval and daily schedules (every tenth disabled),
// sheets referring to tasks by identifier.
void make_workspace(const fs::path& root) {
  if (!ws::ensure(root)) std::abort();
  for (int p = 0; p < PROJECTS; ++p)
    write(root / "项目" / ("项目" + std::to_string(p) + ".md"),
          "---\nID: p-" + hex8(0x100 + p) + "\n---\n" + body(8, "代码在 ~/src/repo"));
  for (int t = 0; t < TASKS; ++t) {
    const std::string schedule = t % 2 ? "每 " + std::to_string(5 + t % 60) + " 分钟"
                                       : "工作日 每天 " + std::to_string(t % 24) + ":30";
    write(root / "任务" / ("任务" + std::to_string(t) + ".md"),
          "---\nID: " + task_id(t) + "\n定时: " + schedule +
              "\n开启: " + (t % 10 ? "true" : "false") +
              "\n相关项目: []\n超时: 60 分钟\n模式: 敏感需确认\n---\n" +
              body(20, "处理 issue，跑测试，发版后回复"));
  }
  for (int s = 0; s < SHEETS; ++s) {
    const char* folder = s % 2 ? "确认/待确认" : "验收/待验收";
    write(root / folder / (task_id(s % TASKS) + "-" + std::to_string(s) + ".md"),
          "---\n任务: " + task_id(s % TASKS) + "\n标题: 升级依赖 " + std::to_string(s) + "\n---\n" +
              body(30, "要做的事和为什么"));
  }
}

// 1000 runs over the tasks, the newest ones today, one still running.
app::App make_app(const fs::path& root) {
  app::Inner inner;
  inner.root = root;
  const std::string today = util::format_local(util::Clock::now(), "%Y-%m-%d");
  const char* statuses[] = {"ok", "failed", "timeout", "stopped", "ok"};
  for (int r = 0; r < RUNS; ++r) {
    run::Run run;
    run.id = static_cast<uint64_t>(r + 1);
    run.task_id = task_id(r % TASKS);
    run.task = "任务" + std::to_string(r % TASKS);
    run.start = (r < RUNS / 2 ? "2026-01-01" : today) + "T08:00:00+00:00";
    run.end = run.start;
    run.status = r == RUNS - 1 ? "running" : statuses[r % 5];
    run.summary = "做完了 " + std::to_string(r);
    inner.runs.push_back(std::move(run));
  }
  inner.current = RUNS;
  for (int t = 0; t < 10; ++t) inner.queue.push_back(task_id(t * 7));
  return app::App(std::move(inner));
}

void BM_ReadOverviewFiles(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(read_folders(g_root, {"项目", "任务", "确认/待确认", "验收/待验收"}));
}

void BM_Overview(benchmark::State& state) {
  const app::App app = make_app(g_root);
  for (auto _ : state) {
    auto o = app::overview(app, util::Clock::now());
    if (o["confirm"] != SHEETS / 2) state.SkipWithError("wrong sheet count");
    benchmark::DoNotOptimize(o);
  }
}

void BM_ReadTaskFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_folders(g_root, {"项目", "任务"}));
}

void BM_ListTasks(benchmark::State& state) {
  const app::App app = make_app(g_root);
  for (auto _ : state) {
    auto rows = app::list_tasks(app, util::Clock::now());
    if (rows.size() != TASKS) state.SkipWithError("wrong task count");
    benchmark::DoNotOptimize(rows);
  }
}

BENCHMARK(BM_ReadOverviewFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTaskFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTasks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_on_workspace(argc, argv, g_root, make_workspace); }
