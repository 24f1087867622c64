#pragma once
// The few facts that differ between operating systems. Each platform has one
// implementation file under platform/<os>/.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

/// The user's home folder, or none when it cannot be determined.
std::optional<std::filesystem::path> home_dir();

/// The per-user application-data folder ($XDG_DATA_HOME when absolute, else
/// ".local/share" in the home folder), or none. Never a folder other users share.
std::optional<std::filesystem::path> app_data_dir();

/// What to tell the user when `app_data_dir` has none (Chinese source text).
inline constexpr const char* NO_DATA_DIR =
    "找不到存放设置和账号的私人文件夹：请设置 HOME 或 XDG_DATA_HOME";

/// Renames `from` to `to` unless an entry (file, folder, link) already stands at `to`,
/// in one step, so nothing created at `to` meanwhile is replaced. Returns 0, or the
/// errno value (EEXIST when `to` is taken). Where the file system cannot rename that
/// way, a hard link and the removal of `from` do the same; where it has no hard links
/// either, a check followed by a plain rename is the last resort.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

/// The user's preferred locale identifier as the system states it ("zh_CN.UTF-8",
/// "ja-JP"), or none.
std::optional<std::string> preferred_locale();

}  // namespace platform

namespace platform {

/// Fills `out` with `size` bytes from the system's secure random source.
/// False when the source cannot be read.
bool random_bytes(void* out, size_t size);

}  // namespace platform
