#include "util/append_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.hpp"

namespace util {

Result<AppendFile> AppendFile::open(const std::filesystem::path& path, unsigned mode) {
  // Non-blocking: a named pipe in the file's place must not wait for a reader.
  // Not following a link: one planted there would send the text anywhere.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, mode));
  if (fd.get() < 0) return fail(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(os_error(EINVAL));
  // A second name would be a hard link to a file elsewhere, which the text must not reach.
  if (st.st_nlink > 1) return fail(os_error(EMLINK));
  return AppendFile(std::move(fd));
}

Status AppendFile::append(std::string_view head, std::string_view tail) {
  while (!head.empty() || !tail.empty()) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(tail.data()), tail.size()}};
    const ssize_t n = ::writev(fd_.get(), parts, 2);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    auto done = static_cast<size_t>(n);
    const size_t from_head = std::min(done, head.size());
    head.remove_prefix(from_head);
    tail.remove_prefix(done - from_head);
  }
  return {};
}

}  // namespace util
