#include "history/history.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "util/files.hpp"
#include "util/unique_fd.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

util::Status sync_file(const fs::path& path) {
  const util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return util::fail(util::os_error(errno));
  if (::fsync(fd.get()) != 0) return util::fail(util::os_error(errno));
  return {};
}

}  // namespace

fs::path history_path(const fs::path& root) { return root / ".workhand" / "runs.jsonl"; }

fs::path history_backup_path(const fs::path& root) { return root / ".workhand" / "runs.jsonl.bak"; }

std::vector<Run> read_history(const fs::path& file, size_t keep, size_t max_bytes) {
  std::vector<Run> runs;
  auto lines = read_last_lines(file, keep, max_bytes);
  if (!lines) return runs;
  runs.reserve(lines->size());
  for (const std::string& line : *lines)
    if (auto run = parse_history_line(line)) runs.push_back(std::move(*run));
  return runs;
}

util::Status append_run(const fs::path& root, const Run& run) {
  // A workspace made by hand may lack ".workhand"; a failure shows in the append.
  (void)util::make_dirs(root / ".workhand");
  return util::append_file(history_path(root), history_line(run));
}

util::Status rewrite_history(const fs::path& root, const std::vector<Run>& runs) {
  std::string text;
  for (const Run& run : runs) text += history_line(run);
  return util::write_file_atomic(history_path(root), text);
}

util::Status backup_history(const fs::path& root) {
  static std::atomic<unsigned> counter{0};
  const fs::path target = history_backup_path(root);
  fs::path tmp = target;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  std::error_code ec;
  fs::copy_file(history_path(root), tmp, fs::copy_options::overwrite_existing, ec);
  util::Status st = ec ? util::fail(ec.message()) : sync_file(tmp);
  if (st) {
    fs::rename(tmp, target, ec);
    if (ec) st = util::fail(ec.message());
  }
  if (!st) fs::remove(tmp, ec);
  return st;
}

uint64_t next_run_id(const std::vector<Run>& runs, uint64_t now_ms) {
  const uint64_t last = runs.empty() ? 0 : runs.back().id;
  return std::max(now_ms, last + 1);
}

}  // namespace run
