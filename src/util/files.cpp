#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/platform.hpp"
#include "util/append_file.hpp"
#include "util/step_hook.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace util {

namespace {

// Files this process put in place (whole-file writes and moves).
std::atomic<uint64_t> placed{0};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads up to `max_bytes`; with `whole`, a file larger than that is an error
// rather than a prefix, found before anything is read or allocated.
Result<std::string> read_fd(int fd, size_t max_bytes, bool whole) {
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
    // A pipe, socket or device could block or never end.
    if (!S_ISREG(st.st_mode)) return fail(os_error(EINVAL));
    if (whole && static_cast<uint64_t>(st.st_size) > max_bytes) return fail(os_error(EFBIG));
    if (st.st_size > 0) out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), max_bytes));
  }
  // One byte past the limit tells a whole read that the file grew beyond it.
  const size_t limit = whole ? max_bytes + 1 : max_bytes;
  char buf[65536];
  while (out.size() < limit) {
    const size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  if (whole && out.size() > max_bytes) return fail(os_error(EFBIG));
  return out;
}

Result<std::string> read_path(const fs::path& path, size_t max_bytes, bool whole) {
  // Non-blocking: opening a named pipe would otherwise wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(os_error(errno));
  return read_fd(fd.get(), max_bytes, whole);
}

// A file being written under a short name of its own (".tmp-<pid>-<n>") in the
// folder of its target, so any name the target may have leaves room for it. It is
// removed again unless it was put in place.
class TempFile {
 public:
  explicit TempFile(const fs::path& target) : folder_(target.parent_path()) {
    if (folder_.empty()) folder_ = ".";
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  Status create(unsigned mode) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = ".tmp-" + std::to_string(::getpid()) + "-";
    for (;;) {
      fs::path path = folder_ / (prefix + std::to_string(counter++));
      UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (fd) {
        fd_ = std::move(fd);
        path_ = std::move(path);
        return {};
      }
      // EEXIST: a file left by an ended process of the same id; try the next name.
      if (errno != EEXIST) return fail(os_error(errno));
    }
  }

  Status write(std::string_view data) {
    if (!write_all(fd_.get(), data)) return fail(os_error(errno));
    return {};
  }

  // Flushes the data to disk and closes the file.
  Status finish() {
    int err = ::fsync(fd_.get()) == 0 ? 0 : errno;
    if (::close(fd_.release()) != 0 && err == 0) err = errno;
    if (err != 0) return fail(os_error(err));
    return {};
  }

  // Renames the finished file to `target`, replacing it or (with `replace` false)
  // refusing to. Returns 0 or the errno value; on failure the temporary file is
  // removed with this object.
  int place(const fs::path& target, bool replace) {
    const int err = replace ? (::rename(path_.c_str(), target.c_str()) == 0 ? 0 : errno)
                            : platform::rename_no_replace(path_, target);
    if (err != 0) return err;
    path_.clear();
    ++placed;
    sync_folder();
    return 0;
  }

 private:
  // Makes the rename itself durable.
  void sync_folder() const {
    UniqueFd dfd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());
  }

  fs::path folder_;
  fs::path path_;
  UniqueFd fd_;  // open from `create` until `finish`
};

// The permission a replacing write gives: an existing regular file's own, else
// `mode`. A link is looked at, not followed: the rename replaces the link itself
// and must not take the permissions of whatever it points to.
Result<unsigned> replacing_mode(const fs::path& path, unsigned mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return mode;
  if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return mode;
  return static_cast<unsigned>(st.st_mode & 07777);
}

}  // namespace

std::string os_error(int err) { return std::strerror(err); }

uint64_t files_placed() { return placed.load(); }

Result<std::string> read_file_prefix(const fs::path& path, size_t max_bytes) {
  return read_path(path, max_bytes, false);
}

Result<std::string> read_file(const fs::path& path) {
  return read_path(path, static_cast<size_t>(MAX_WHOLE_FILE), true);
}

Status write_file_atomic(const fs::path& path, std::string_view data, unsigned mode) {
  return write_file_streamed(path, [data](const WritePiece& write) { return write(data); }, mode);
}

Status write_file_streamed(const fs::path& path, const std::function<Status(const WritePiece&)>& produce,
                           unsigned mode) {
  const Result<unsigned> kept = replacing_mode(path, mode);
  if (!kept) return fail(kept.error());
  TempFile tmp(path);
  Status st = tmp.create(*kept);
  if (st) st = produce([&tmp](std::string_view piece) { return tmp.write(piece); });
  if (st) st = tmp.finish();
  if (!st) return st;
  if (const int err = tmp.place(path, true); err != 0) return fail(os_error(err));
  step_done("written");
  return {};
}

Result<bool> write_file_new(const fs::path& path, std::string_view data, unsigned mode) {
  // Refused early so that no temporary file is written for nothing; the rename
  // refuses again should the entry appear meanwhile.
  if (entry_exists(path)) return false;
  TempFile tmp(path);
  Status st = tmp.create(mode);
  if (st) st = tmp.write(data);
  if (st) st = tmp.finish();
  if (!st) return fail(st.error());
  const int err = tmp.place(path, false);
  if (err == EEXIST) return false;
  if (err != 0) return fail(os_error(err));
  step_done("written");
  return true;
}

Result<bool> move_new(const fs::path& from, const fs::path& to) {
  const int err = platform::rename_no_replace(from, to);
  if (err == EEXIST) return false;
  if (err != 0) return fail(os_error(err));
  ++placed;
  step_done("moved");
  return true;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Status append_file(const fs::path& path, std::string_view data, unsigned mode) {
  auto file = AppendFile::open(path, mode);
  if (!file) return fail(file.error());
  return file->append(data);
}

Status make_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(ec.message());
  return {};
}

std::string path_text(const fs::path& path) { return to_valid_utf8(path.native()); }

}  // namespace util
