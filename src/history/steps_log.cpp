/*
 * Writes steps as marked lines and picks them out again from a log that may hold other text.
 * Reading goes block by block through a collector, which joins lines cut at block ends and hands
 * the possible step lines to the parser; lines that do not parse are left out without an error.
 */
#include "history/steps_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/unique_fd.hpp"

namespace run {

namespace {

// Collects step lines from a stream of blocks. A line is buffered only while it
// may still be a step line; every other line is skipped up to its line feed.
class StepLineCollector {
 public:
  // With "ab\ncd", "ab" is taken and ended, while "cd" waits in the buffer for the next block.
  void feed(std::string_view block) {
    while (!block.empty()) {
      const size_t nl = block.find('\n');
      take(block.substr(0, nl));
      if (nl == std::string_view::npos) return;
      end_line();
      block.remove_prefix(nl + 1);
    }
  }
  // Text after the last line feed counts as a line too. The steps are moved out, so this is called
  // once, after the last block.
  std::vector<Step> finish() {
    end_line();
    return std::move(steps_);
  }

 private:
  void take(std::string_view piece) {
    if (skipping_) return;
    line_ += piece;
    // A shorter buffer cannot be judged yet: a marker split between two blocks is recognised once
    // enough bytes have arrived.
    if (line_.size() >= STEP_MARKER.size() && !line_.starts_with(STEP_MARKER)) {
      skipping_ = true;
      line_.clear();
    }
  }
  void end_line() {
    if (!skipping_)
      if (auto step = parse_step_line(line_)) steps_.push_back(std::move(*step));
    skipping_ = false;
    line_.clear();
  }

  std::string line_;
  bool skipping_ = false;
  std::vector<Step> steps_;
};

}  // namespace

std::string step_log_line(const Step& step) {
  std::string line(STEP_MARKER);
  line += compact_json(to_json(step));
  line += '\n';
  return line;
}

Source source_of(const util::Json& j, const char* key, const char* vars) {
  Source source;
  const auto k = j.find(key);
  if (k == j.end() || !k->is_string()) return source;
  source.key = k->get<std::string>();
  const auto v = j.find(vars);
  if (v == j.end() || !v->is_object()) return source;
  // A value that is not a string is left out alone; the other values stay.
  for (const auto& [name, value] : v->items())
    if (value.is_string()) source.vars.emplace_back(name, value.get<std::string>());
  return source;
}

std::optional<Step> parse_step_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with(STEP_MARKER)) return std::nullopt;
  line.remove_prefix(STEP_MARKER.size());
  // Broken JSON gives a discarded value instead of an exception, and the object check below turns
  // it away.
  const util::Json j = util::Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto t = j.find("t");
  const auto kind = j.find("kind");
  const auto text = j.find("text");
  if (t == j.end() || kind == j.end() || text == j.end()) return std::nullopt;
  if (!t->is_string() || !kind->is_string() || !text->is_string()) return std::nullopt;
  Step step{t->get<std::string>(), kind->get<std::string>(), text->get<std::string>()};
  step.source = source_of(j, "key", "vars");
  return step;
}

std::vector<Step> steps_from_log(const std::filesystem::path& log) {
  // O_NONBLOCK keeps a pipe planted at the path from blocking the open.
  const util::UniqueFd fd(::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return {};
  struct stat st {};
  StepLineCollector collector;
  bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  char block[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file; a read error also discards the steps collected so far, so the
      // caller gets the whole log's steps or none.
      ok = n == 0;
      break;
    }
    collector.feed(std::string_view(block, static_cast<size_t>(n)));
  }
  if (!ok) return {};
  return collector.finish();
}

}  // namespace run
