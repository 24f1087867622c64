#pragma once
// File access with the system's own error texts. Whole-file writes are
// atomic: temporary file in the same folder, fsync, rename over the target.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace util {

namespace fs = std::filesystem;

/// The operating system's text for an errno value ("No such file or directory").
std::string os_error(int err);

/// Reads a whole regular file. Folders and unreadable files are errors.
Result<std::string> read_file(const fs::path& path);

/// Reads at most `max_bytes` from the start of a file (for peeking at large files).
Result<std::string> read_file_prefix(const fs::path& path, size_t max_bytes);

/// Replaces `path` with `data` so that readers see the old or the new file, never
/// a part. `mode` is the permission of a new file (less the umask); an existing
/// file keeps its permissions.
Status write_file_atomic(const fs::path& path, std::string_view data, unsigned mode = 0666);

/// Appends `data` with one write call in append mode, creating the file with `mode`.
Status append_file(const fs::path& path, std::string_view data, unsigned mode = 0666);

/// Creates the folder and its missing parents; an existing folder is no error.
Status make_dirs(const fs::path& path);

/// The path as UTF-8 text (file names that are not UTF-8 get U+FFFD).
std::string path_text(const fs::path& path);

}  // namespace util
