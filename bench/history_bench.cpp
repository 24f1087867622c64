// Loading the run history at start-up: App::load_runs on a history of 1,000,000
// lines, beside `tail -n 1000` on the same file (a whole process, as a user
// would run it) and the byte part alone (read_last_lines). load_runs reads only
// the tail it keeps, so its cost must not depend on the file's length; the goal
// is to stay within twice the time of tail.
//
// Usage: history_bench [--history=FILE] [benchmark options]
//        history_bench --generate=FILE    (writes the 1,000,000-line history and exits)
//        history_bench --load=ROOT        (one App::load_runs of the workspace ROOT, for
//                                          timing whole processes with hyperfine)
// Without --history a file is generated in a temporary folder and removed after.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "history/history.hpp"
#include "history/history_tail.hpp"
#include "util/files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t LINES = 1'000'000;
fs::path g_root;  // workspace whose ".workhand/runs.jsonl" is the history

// Realistic lines (about 330 bytes): Chinese task names, a summary of a few
// sentences, every twentieth run failed.
void generate(const fs::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) std::abort();
  for (uint64_t i = 0; i < LINES; ++i) {
    run::Run r;
    r.id = 1'760'000'000'000 + i * 60'000;
    r.task_id = "t-" + std::to_string(10'000'000 + i % 40);
    r.task = "每日构建与发版 " + std::to_string(i % 40);
    r.start = "2026-01-02T09:00:00.123+08:00";
    r.end = "2026-01-02T09:12:41+08:00";
    r.status = i % 20 == 0 ? "failed" : "ok";
    r.summary = "已处理 3 个 issue，测试全部通过，发布了 v1.2." + std::to_string(i % 100) +
                " 并在 issue 下回复了说明。";
    r.log = "/home/user/.ferrule/.workhand/logs/20260102-090000-" + r.task_id + ".jsonl";
    const std::string line = run::history_line(r);
    std::fwrite(line.data(), 1, line.size(), out);
  }
  if (std::fclose(out) != 0) std::abort();
}

void BM_LoadRuns(benchmark::State& state) {
  for (auto _ : state) {
    auto runs = app::App::load_runs(g_root);
    if (runs.size() != run::HISTORY_KEEP) state.SkipWithError("wrong number of runs");
    benchmark::DoNotOptimize(runs);
  }
}

void BM_ReadLastLines(benchmark::State& state) {
  for (auto _ : state) {
    auto lines = run::read_last_lines(run::history_path(g_root), run::HISTORY_KEEP);
    benchmark::DoNotOptimize(lines);
  }
}

// `tail -n 1000 FILE > /dev/null`, process start included.
void BM_TailProcess(benchmark::State& state) {
  const std::string file = run::history_path(g_root).string();
  std::vector<char*> argv = {const_cast<char*>("tail"), const_cast<char*>("-n"),
                             const_cast<char*>("1000"), const_cast<char*>(file.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "tail", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("tail cannot be started");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tail failed");
  }
  posix_spawn_file_actions_destroy(&actions);
}

BENCHMARK(BM_LoadRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLastLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailProcess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string given;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--history=", 0) == 0) {
      given = arg.substr(10);
    } else if (arg.rfind("--load=", 0) == 0) {
      benchmark::DoNotOptimize(app::App::load_runs(arg.substr(7)));
      return 0;
    } else if (arg.rfind("--generate=", 0) == 0) {
      generate(arg.substr(11));
      return 0;
    } else {
      args.push_back(argv[i]);
    }
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("history_bench-" + std::to_string(getpid()));
  g_root = scratch;
  fs::create_directories(scratch / ".workhand");
  if (given.empty()) {
    generate(run::history_path(scratch));
  } else {
    fs::create_symlink(fs::absolute(given), run::history_path(scratch));
  }
  std::printf("history: %s, %ju bytes\n", run::history_path(scratch).c_str(),
              static_cast<uintmax_t>(fs::file_size(run::history_path(scratch))));

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(scratch);
  return 0;
}
