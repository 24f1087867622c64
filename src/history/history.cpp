#include "history/history.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.hpp"
#include "util/unique_fd.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

constexpr size_t BLOCK = size_t{64} * 1024;

// Reads the file at `path` block by block into `take`; stops at the first
// failure of a read or of `take`.
util::Status read_blocks(const fs::path& path, const std::function<util::Status(std::string_view)>& take) {
  const util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return util::fail(util::os_error(errno));
  struct stat st {};
  util::Status status = ::fstat(fd.get(), &st) != 0    ? util::fail(util::os_error(errno))
                        : !S_ISREG(st.st_mode) ? util::fail(util::os_error(EINVAL))
                                               : util::Status();
  std::string block(BLOCK, '\0');
  while (status) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = util::fail(util::os_error(errno));
    if (n <= 0) break;
    status = take(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  return status;
}

// The size of the regular file at `path`, or none when there is none.
std::optional<uint64_t> size_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// Passes a stream of text on line by line: each line that is not too long to be
// a run goes through `edit` (the last one also without its line feed); a longer
// one goes on unchanged.
class LineEditor {
 public:
  LineEditor(const util::WritePiece& write, std::function<std::optional<std::string>(std::string_view)> edit)
      : write_(write), edit_(std::move(edit)) {}

  util::Status feed(std::string_view data) {
    while (!data.empty()) {
      const size_t nl = data.find('\n');
      const std::string_view part = data.substr(0, nl);
      if (!passing_ && line_.size() + part.size() <= util::MAX_WHOLE_FILE) {
        line_.append(part);
      } else {
        if (auto st = flush(); !st) return st;
        passing_ = true;
        if (auto st = write_(part); !st) return st;
      }
      if (nl == std::string_view::npos) break;
      if (auto st = end_line(); !st) return st;
      data.remove_prefix(nl + 1);
    }
    return {};
  }

  // The text after the last line feed, a line of its own.
  util::Status finish() {
    if (!line_.empty()) edit_line();
    return flush();
  }
  size_t edited() const { return edited_; }

 private:
  void edit_line() {
    if (passing_) return;
    if (std::optional<std::string> changed = edit_(line_)) {
      line_ = std::move(*changed);
      ++edited_;
    }
  }

  util::Status end_line() {
    edit_line();
    util::Status st = flush();
    passing_ = false;
    if (st) st = write_("\n");
    return st;
  }

  util::Status flush() {
    util::Status st = line_.empty() ? util::Status() : write_(line_);
    line_.clear();
    return st;
  }

  const util::WritePiece& write_;
  std::function<std::optional<std::string>(std::string_view)> edit_;
  std::string line_;
  bool passing_ = false;  // within a line too long to edit
  size_t edited_ = 0;
};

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

util::Result<size_t> fill_history_task_ids(const fs::path& root, const TaskIdFor& id_for) {
  const fs::path file = history_path(root);
  const auto fill = [&id_for](std::string_view line) -> std::optional<std::string> {
    std::optional<Run> run = parse_history_line(line);
    if (!run || !run->task_id.empty()) return std::nullopt;
    run->task_id = id_for(*run);
    if (run->task_id.empty()) return std::nullopt;
    std::string text = history_line(*run);
    text.pop_back();  // the editor keeps the line's own line feed
    return text;
  };
  size_t filled = 0;
  const util::Status written = util::write_file_streamed(file, [&](const util::WritePiece& write) {
    LineEditor editor(write, fill);
    util::Status st = read_blocks(file, [&editor](std::string_view data) { return editor.feed(data); });
    if (st) st = editor.finish();
    filled = editor.edited();
    // Nothing to fill: the file is left alone rather than written again.
    if (st && filled == 0) st = util::fail("");
    return st;
  });
  if (!written && filled > 0) return util::fail(written.error());
  return written ? filled : 0;
}

util::Status backup_history(const fs::path& root) {
  const fs::path source = history_path(root);
  const fs::path target = history_backup_path(root);
  const std::optional<uint64_t> size = size_of(source);
  const std::optional<uint64_t> kept = size_of(target);
  if (size && kept && *kept > *size) return {};  // the backup holds lines the file has lost
  return util::write_file_streamed(target, [&source](const util::WritePiece& write) {
    return read_blocks(source, write);
  });
}

uint64_t next_run_id(const std::vector<Run>& runs, uint64_t now_ms) {
  const uint64_t last = runs.empty() ? 0 : runs.back().id;
  return std::max(now_ms, last + 1);
}

}  // namespace run
