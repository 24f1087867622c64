#pragma once
// Which paths the page may hand to the desktop's opener.
#include <filesystem>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace app::command {

/// `path` resolved (relative to `root`, links followed, ".." folded; a missing end
/// is fine) when it lies inside one of `folders`, themselves resolved the same way.
/// Text that could read as an option ("-x") and text with a NUL byte are refused
/// before anything: the opener gets only an absolute path, never a flag. Error:
/// the localised "only inside the workspace or the data folder" message.
util::Result<std::filesystem::path> openable_path(
    std::string_view path, const std::filesystem::path& root,
    const std::vector<std::filesystem::path>& folders);

}  // namespace app::command
