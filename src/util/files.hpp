#pragma once
// File access with the system's own error texts. Whole-file writes are
// atomic: a temporary file with a short name of its own in the same folder,
// fsync, then a rename onto the target.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace util {

namespace fs = std::filesystem;

/// The operating system's text for an errno value ("No such file or directory").
std::string os_error(int err);

/// The largest file `read_file` reads (16 MiB): every file the program reads whole
/// (tasks, projects, sheets, order, settings, accounts) is far smaller, and one
/// that is not must not take the memory of the process with it.
inline constexpr uint64_t MAX_WHOLE_FILE = uint64_t{16} << 20;

/// Reads a whole regular file. Folders, unreadable files and files larger than
/// MAX_WHOLE_FILE ("File too large") are errors.
Result<std::string> read_file(const fs::path& path);

/// Reads at most `max_bytes` from the start of a file (for peeking at large files).
Result<std::string> read_file_prefix(const fs::path& path, size_t max_bytes);

/// Replaces `path` with `data` so that readers see the old or the new file, never
/// a part. `mode` is the permission of a new file (less the umask); an existing
/// regular file keeps its permissions. A link at `path` is replaced, never written
/// through: what it points to stays as it was.
Status write_file_atomic(const fs::path& path, std::string_view data, unsigned mode = 0666);

/// Writes one piece of a file being produced; see `write_file_streamed`.
using WritePiece = std::function<Status(std::string_view piece)>;

/// `write_file_atomic` for data produced piece by piece, so that a large file is
/// never held in memory: `produce` hands each piece to the writer it is given. A
/// failure of a write or of `produce` (whose text is returned) leaves `path` as it was.
Status write_file_streamed(const fs::path& path, const std::function<Status(const WritePiece&)>& produce,
                           unsigned mode = 0666);

/// Writes `data` as a new file at `path` (mode `mode` less the umask), written
/// whole before it appears there. Returns false, having written nothing, when an
/// entry stands at `path`: that is never replaced, even one made while this writes.
Result<bool> write_file_new(const fs::path& path, std::string_view data, unsigned mode = 0666);

/// Renames `from` to `to`; false when an entry stands at `to`, which is never
/// replaced, even one made a moment before. Fails with the OS text.
Result<bool> move_new(const fs::path& from, const fs::path& to);

/// Whether anything (file, folder, link, even a dangling one) stands at `path`.
bool entry_exists(const fs::path& path);

/// Appends `data` with one write call in append mode, creating the file with `mode`.
/// Only a regular file of one name is appended to: a link at `path` (even a dangling
/// one), a hard link, a pipe or a device is refused with the OS text, untouched.
Status append_file(const fs::path& path, std::string_view data, unsigned mode = 0666);

/// How many files this process has put in place so far with `write_file_atomic`,
/// `write_file_streamed`, `write_file_new` and `move_new`: a reader keeping what it
/// read looks at the files again when this changed, whatever the file system reports.
uint64_t files_placed();

/// Creates the folder and its missing parents; an existing folder is no error.
Status make_dirs(const fs::path& path);

/// The path as UTF-8 text (file names that are not UTF-8 get U+FFFD).
std::string path_text(const fs::path& path);

}  // namespace util
