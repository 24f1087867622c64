#include "run/history_tail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "util/files.hpp"

namespace run {

namespace {

constexpr size_t BLOCK = 64 * 1024;

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly data.size() bytes at `offset`; a file that shrank meanwhile is an
// error rather than a silent gap.
util::Status read_at(int fd, std::string& data, uint64_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return util::fail(util::os_error(errno));
    if (n == 0) return util::fail(util::os_error(EIO));
    done += static_cast<size_t>(n);
  }
  return {};
}

// The bytes from the start of the `count`-th last line to the end of the file,
// read backwards block by block, but none before `floor`. `complete` tells
// whether the start was found above `floor`.
struct Tail {
  std::string data;
  bool complete = false;
};

util::Result<Tail> scan_tail(int fd, uint64_t size, uint64_t floor, size_t count) {
  std::vector<std::string> blocks;  // newest first
  uint64_t pos = size;
  size_t newlines = 0;
  bool complete = false;
  while (pos > floor && !complete) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(BLOCK, pos - floor));
    pos -= n;
    std::string block(n, '\0');
    if (auto st = read_at(fd, block, pos); !st) return util::fail(st.error());
    for (size_t i = n; i-- > 0;) {
      // The file's final line feed closes the last line; it starts no new one.
      if (block[i] != '\n' || pos + i == size - 1) continue;
      if (++newlines == count) {
        block.erase(0, i + 1);
        complete = true;
        break;
      }
    }
    blocks.push_back(std::move(block));
  }
  Tail tail;
  tail.complete = complete || pos == 0;
  size_t total = 0;
  for (const auto& b : blocks) total += b.size();
  tail.data.reserve(total);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) tail.data += *it;
  return tail;
}

std::vector<std::string> split_at_line_feeds(std::string_view data) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    if (nl == std::string_view::npos) nl = data.size();
    lines.emplace_back(data.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

}  // namespace

util::Result<std::vector<std::string>> read_last_lines(const std::filesystem::path& path,
                                                       size_t count, size_t max_bytes) {
  // O_NONBLOCK keeps a pipe planted at the path from blocking the open.
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return util::fail(util::os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return util::fail(util::os_error(errno));
  if (S_ISDIR(st.st_mode)) return util::fail(util::os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return util::fail(util::os_error(EINVAL));
  const auto size = static_cast<uint64_t>(st.st_size);
  if (count == 0 || size == 0) return std::vector<std::string>{};

  const uint64_t floor = size > max_bytes ? size - max_bytes : 0;
  auto tail = scan_tail(fd.get(), size, floor, count);
  if (!tail) return util::fail(tail.error());
  std::string_view data = tail->data;
  if (!tail->complete) {
    // The window starts inside a line unless a line feed sits just before it.
    std::string before(1, '\0');
    if (auto st2 = read_at(fd.get(), before, floor - 1); !st2) return util::fail(st2.error());
    if (before[0] != '\n') {
      const size_t nl = data.find('\n');
      data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
    }
  }
  return split_at_line_feeds(data);
}

}  // namespace run
