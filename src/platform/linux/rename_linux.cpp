// Linux: renameat2 with RENAME_NOREPLACE, and what stands in for it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace platform {

namespace {

// Whether the errno of a failed renameat2 or link says the file system lacks the
// call, rather than that this rename cannot be done.
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EPERM; }

int link_then_unlink(const char* from, const char* to) {
  if (::link(from, to) != 0) return errno;
  // The file now has both names; dropping the old one cannot lose it.
  if (::unlink(from) != 0) return errno;
  return 0;
}

}  // namespace

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (!unsupported(err)) return err;
  struct stat st {};
  // Hard links cannot serve a folder, and the file systems without them (FAT)
  // refuse with EPERM: there only a check just before the rename is left.
  if (::lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    err = link_then_unlink(from.c_str(), to.c_str());
    if (!unsupported(err)) return err;
  }
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
