#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace util {

namespace {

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

Result<std::string> read_fd(int fd, size_t max_bytes) {
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
    // A pipe, socket or device could block or never end.
    if (!S_ISREG(st.st_mode)) return fail(os_error(EINVAL));
    if (st.st_size > 0) out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), max_bytes));
  }
  char buf[65536];
  while (out.size() < max_bytes) {
    const size_t want = std::min(sizeof buf, max_bytes - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

std::string os_error(int err) { return std::strerror(err); }

Result<std::string> read_file_prefix(const fs::path& path, size_t max_bytes) {
  // Non-blocking: opening a named pipe would otherwise wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(os_error(errno));
  return read_fd(fd.get(), max_bytes);
}

Result<std::string> read_file(const fs::path& path) {
  return read_file_prefix(path, static_cast<size_t>(-1));
}

Status write_file_atomic(const fs::path& path, std::string_view data, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
    mode = st.st_mode & 07777;
  }
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(os_error(errno));
  int err = 0;
  if (!write_all(fd.get(), data) || ::fsync(fd.get()) != 0) err = errno;
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(os_error(err));
  }
  // Make the rename itself durable.
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
  return {};
}

Status append_file(const fs::path& path, std::string_view data, unsigned mode) {
  // Non-blocking: a named pipe in the file's place must not wait for a reader.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, mode));
  if (fd.get() < 0) return fail(os_error(errno));
  if (!write_all(fd.get(), data)) return fail(os_error(errno));
  return {};
}

Status make_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(ec.message());
  return {};
}

std::string path_text(const fs::path& path) { return to_valid_utf8(path.native()); }

}  // namespace util
