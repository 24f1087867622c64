#pragma once
// Browsing folders to choose a workspace where no folder picker of the system can help (web
// mode, where the page runs in a browser that may be on another machine).
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace app {

/// The folder `text` names (read as `workspace_path` reads it) with its sub-folders:
/// {path, parent, exists, folders}. `folders` are the names of the sub-folders, sorted,
/// hidden ones (starting with ".") left out; `parent` is null at the root; a folder that does
/// not exist gives `exists` false and no sub-folders. Fails with the localised message for a
/// path `workspace_path` refuses, a path that is a file, or a folder that cannot be read.
util::Result<util::Json> list_folders(std::string_view text,
                                      const std::optional<std::filesystem::path>& home);

}  // namespace app
