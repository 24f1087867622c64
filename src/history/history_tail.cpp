#include "history/history_tail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "util/files.hpp"
#include "util/unique_fd.hpp"

namespace run {

namespace {

constexpr size_t BLOCK = size_t{64} * 1024;

// Reads exactly `n` bytes at `offset`; a file that shrank meanwhile is an error
// rather than a silent gap.
util::Status read_at(int fd, char* data, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, data + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return util::fail(util::os_error(errno));
    if (got == 0) return util::fail(util::os_error(EIO));
    done += static_cast<size_t>(got);
  }
  return {};
}

// The offset where the last `count` lines begin, found by scanning backwards
// block by block without keeping the blocks. Nothing before `floor` is read:
// when the lines do not all start above it, the result is the first line start
// at or after `floor` (`size` when there is none, i.e. the window holds only the
// end of one long line).
util::Result<uint64_t> find_tail_start(int fd, uint64_t size, uint64_t floor, size_t count) {
  std::string block(BLOCK, '\0');
  uint64_t pos = size;
  uint64_t lowest_start = size;
  size_t newlines = 0;
  while (pos > floor) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(BLOCK, pos - floor));
    pos -= n;
    if (auto st = read_at(fd, block.data(), n, pos); !st) return util::fail(st.error());
    // The file's final line feed closes the last line; it starts no new one.
    size_t scan = pos + n == size && block[n - 1] == '\n' ? n - 1 : n;
    while (const void* hit = ::memrchr(block.data(), '\n', scan)) {
      scan = static_cast<size_t>(static_cast<const char*>(hit) - block.data());
      lowest_start = pos + scan + 1;
      if (++newlines == count) return lowest_start;
    }
  }
  if (floor == 0) return uint64_t{0};
  char before = 0;
  if (auto st = read_at(fd, &before, 1, floor - 1); !st) return util::fail(st.error());
  return before == '\n' ? floor : lowest_start;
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
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return util::fail(util::os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return util::fail(util::os_error(errno));
  if (S_ISDIR(st.st_mode)) return util::fail(util::os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return util::fail(util::os_error(EINVAL));
  const auto size = static_cast<uint64_t>(st.st_size);
  if (count == 0 || size == 0) return std::vector<std::string>{};

  const uint64_t floor = size > max_bytes ? size - max_bytes : 0;
  const auto start = find_tail_start(fd.get(), size, floor, count);
  if (!start) return util::fail(start.error());
  std::string data(static_cast<size_t>(size - *start), '\0');
  if (auto st = read_at(fd.get(), data.data(), data.size(), *start); !st)
    return util::fail(st.error());
  return split_at_line_feeds(data);
}

}  // namespace run
