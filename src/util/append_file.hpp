#pragma once
// A file kept open for appending, for a writer that appends many times (a
// run's log gets every output line of the agent).
#include <filesystem>
#include <string_view>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace util {

/// An open regular file that every write appends to. Opened with the checks of
/// `append_file`: a link at the path (even a dangling one), a hard link, a pipe
/// or a device is refused with the OS text, untouched. Move-only; closes itself.
class AppendFile {
 public:
  /// Opens `path` for appending, creating it with `mode` (less the umask).
  static Result<AppendFile> open(const std::filesystem::path& path, unsigned mode = 0666);

  /// Appends `head` then `tail` in one write call when the system takes them
  /// whole, so that a line and its line feed are not split by another writer.
  Status append(std::string_view head, std::string_view tail = {});

 private:
  explicit AppendFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace util
