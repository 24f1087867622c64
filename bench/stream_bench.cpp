// The per-line path of a run's output as the engine takes it (run::OutputLines:
// repair the raw line to valid UTF-8, mask it, append it to the log, parse it),
// then log its steps. `generate` writes a stream-json file that mixes
// assistant, user (tool results up to 1 MB a line) and result lines and carries
// some of the 50 account secrets; `run` times the path over a file.
//
//   stream_bench generate FILE [MB]     (default 128)
//   stream_bench run FILE LOG [--stages]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "acct/mask.hpp"
#include "history/steps_log.hpp"
#include "proc/line_splitter.hpp"
#include "run/output_lines.hpp"
#include "stream/stream.hpp"
#include "util/append_file.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t SECRET_COUNT = 50;

std::vector<std::string> bench_secrets() {
  std::mt19937 rng(7);
  const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const char* prefixes[] = {"ghp_", "glpat-", "sk-ant-", "xoxb-", ""};
  std::vector<std::string> out;
  for (size_t i = 0; i < SECRET_COUNT; ++i) {
    std::string s = prefixes[i % 5];
    const size_t len = 12 + rng() % 30;
    for (size_t k = 0; k < len; ++k) s += alnum[rng() % alnum.size()];
    if (i % 7 == 0) s += "/+=";  // password-like characters
    out.push_back(s);
  }
  return out;
}

// Text that looks like source code and command output, with line breaks,
// quotes, tabs and some Chinese, sometimes carrying a secret.
class TextMaker {
 public:
  explicit TextMaker(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {}

  std::string make(size_t bytes) {
    static const char* lines[] = {
        "  if (queue.empty()) return std::nullopt;  // nothing to do\n",
        "\tconst auto it = std::find(ids.begin(), ids.end(), \"t-0a93f1c2\");\n",
        "drwxr-xr-x  12 user staff   384 Dec 10 09:00 src\n",
        "测试通过：42 个用例，用时 3.2 秒。\n",
        "error: expected ';' after expression at line 120, column 7\n",
        "{\"name\":\"ferrule\",\"version\":\"0.3.1\",\"private\":true}\n",
        "    return Status{\"\\u4efb\\u52a1\", path / \"logs\"};\n",
    };
    std::string out;
    while (out.size() < bytes) {
      if (rng_() % 400 == 0) {
        out += "token=" + secrets_[rng_() % secrets_.size()] + "\n";
      } else {
        out += lines[rng_() % (sizeof lines / sizeof *lines)];
      }
    }
    return out;
  }
  size_t pick(size_t lo, size_t hi) { return lo + rng_() % (hi - lo + 1); }

 private:
  std::vector<std::string> secrets_;
  std::mt19937 rng_{11};
};

std::string line_of(const util::Json& j) { return j.dump() + "\n"; }

util::Json assistant(util::Json block) {
  return {{"type", "assistant"},
          {"message",
           {{"id", "msg_01"},
            {"type", "message"},
            {"role", "assistant"},
            {"content", util::Json::array({std::move(block)})},
            {"usage", {{"input_tokens", 1200}, {"output_tokens", 310}}}}},
          {"parent_tool_use_id", nullptr},
          {"session_id", "8f3b2c1e-5a47-4d8e-9b21-6c0f4e7a9d13"}};
}

util::Json tool_result(std::string content) {
  return {{"type", "user"},
          {"message",
           {{"role", "user"},
            {"content", util::Json::array({{{"tool_use_id", "toolu_01"},
                                            {"type", "tool_result"},
                                            {"content", std::move(content)},
                                            {"is_error", false}}})}}},
          {"session_id", "8f3b2c1e-5a47-4d8e-9b21-6c0f4e7a9d13"}};
}

int generate(const char* path, size_t megabytes) {
  TextMaker text(bench_secrets());
  const size_t target = megabytes << 20;
  std::string out = line_of({{"type", "system"}, {"subtype", "init"}, {"cwd", "/ws"}});
  size_t by_type[3] = {0, 0, 0};  // assistant, user, result
  auto add = [&](int type, const util::Json& j) {
    const std::string line = line_of(j);
    by_type[type] += line.size();
    out += line;
  };
  for (size_t cycle = 0; out.size() < target; ++cycle) {
    add(0, assistant({{"type", "text"}, {"text", text.make(text.pick(100, 3000))}}));
    add(0, assistant(
               {{"type", "tool_use"},
                {"id", "toolu_01"},
                {"name", "Bash"},
                {"input",
                 {{"command", text.make(text.pick(20, 400))}, {"description", "Run the tests"}}}}));
    const size_t r = text.pick(0, 9);
    const size_t size = r < 6   ? text.pick(1000, 20000)
                        : r < 9 ? text.pick(50000, 300000)
                                : text.pick(500000, 1000000);
    add(1, tool_result(text.make(size)));
    add(0, assistant({{"type", "tool_use"},
                      {"id", "toolu_02"},
                      {"name", "Write"},
                      {"input",
                       {{"file_path", "/ws/src/queue.cpp"},
                        {"content", text.make(text.pick(5000, 100000))}}}}));
    add(1, tool_result("File created successfully at: /ws/src/queue.cpp"));
    if (cycle % 50 == 49)
      add(2, {{"type", "result"},
              {"subtype", "success"},
              {"is_error", false},
              {"result", text.make(600)},
              {"num_turns", 12}});
  }
  if (!util::write_file_atomic(path, out)) return 1;
  std::printf("%s: %.1f MB (assistant %.1f MB, user %.1f MB, result %.1f MB)\n", path,
              out.size() / 1e6, by_type[0] / 1e6, by_type[1] / 1e6, by_type[2] / 1e6);
  return 0;
}

std::vector<std::string_view> split(std::string_view data) {
  std::vector<std::string_view> lines;
  while (!data.empty()) {
    const size_t nl = data.find('\n');
    lines.push_back(data.substr(0, nl));
    if (nl == std::string_view::npos) break;
    data.remove_prefix(nl + 1);
  }
  return lines;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this process, which a busy machine does not inflate.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Times each stage alone, to see where the time goes.
void report_stages(const std::vector<std::string_view>& lines, const acct::Masker& masker,
                   double megabytes) {
  std::string buffer;
  size_t kept = 0;
  auto start = Clock::now();
  for (const auto line : lines) kept += util::valid_utf8(line, buffer).size();
  std::printf("  UTF-8 only: %8.1f MB/s\n", megabytes / seconds_since(start));
  start = Clock::now();
  for (const auto line : lines) kept += masker.mask(line, buffer).size();
  std::printf("  mask only : %8.1f MB/s\n", megabytes / seconds_since(start));
  size_t steps = 0;
  start = Clock::now();
  for (const auto line : lines) steps += run::parse_line(line, masker).steps.size();
  std::printf("  parse only: %8.1f MB/s (%zu steps)\n", megabytes / seconds_since(start), steps);
  if (kept == 0) std::printf("  (nothing kept)\n");
}

int run_path(const char* path, const char* log_path, bool stages) {
  // The input arrives as the agent's output does: read in pieces of 64 KB and cut
  // into lines by the engine's own splitter, never held whole.
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::perror(path);
    return 1;
  }
  const acct::Masker masker(bench_secrets());
  // As the engine's launcher does: the log made empty, then opened once; each
  // line taken by run::OutputLines, each step's line appended as push_step does.
  if (!util::write_file_atomic(log_path, "")) {
    std::perror(log_path);
    return 1;
  }
  auto log = util::AppendFile::open(log_path);
  if (!log) {
    std::fprintf(stderr, "%s: %s\n", log_path, log.error().c_str());
    return 1;
  }
  run::OutputLines output(masker);
  std::vector<run::Step> transcript;
  size_t results = 0;
  size_t lines = 0;
  size_t bytes = 0;
  const auto one_line = [&](std::string_view line) {
    ++lines;
    run::LineEvents events = output.take(line, &*log);
    for (run::Step& step : events.steps) {
      if (!log->append(run::step_log_line(step))) std::perror("log");
      transcript.push_back(std::move(step));
    }
    if (events.result) ++results;
  };
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  run::LineSplitter splitter;
  std::vector<char> buf(65536);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n <= 0) break;
    bytes += static_cast<size_t>(n);
    splitter.feed(std::string_view(buf.data(), static_cast<size_t>(n)), one_line);
  }
  splitter.finish(one_line);
  const double elapsed = seconds_since(start);
  const double cpu = cpu_seconds() - cpu_start;
  ::close(in);
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("%zu lines, %.1f MB, %zu steps, %zu results, %zu secrets\n", lines, megabytes,
              transcript.size(), results, SECRET_COUNT);
  std::printf("  read + mask + log + parse: %.3f s, %.1f MB/s (processor time %.3f s, %.1f MB/s)\n",
              elapsed, megabytes / elapsed, cpu, megabytes / cpu);
  if (stages) {
    const auto data = util::read_file_prefix(path, static_cast<size_t>(-1));
    if (!data) return 1;
    report_stages(split(*data), masker, megabytes);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc >= 3)
    return generate(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 128);
  if (mode == "run" && argc >= 4)
    return run_path(argv[2], argv[3], argc > 4 && std::string_view(argv[4]) == "--stages");
  std::fprintf(stderr, "usage: %s generate FILE [MB]\n       %s run FILE LOG [--stages]\n", argv[0],
               argv[0]);
  return 64;
}
