#pragma once
// Saving a task or project file under its name: the edit-version check and the
// order of steps that keeps one file per identifier whenever the process ends.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace ws {

/// The version of an item file: a digest of its bytes. An editor sends back the
/// version it loaded, so a save can tell that the file changed since.
std::string file_version(std::string_view text);

/// Fails with "文件在别处改过了，请重新载入" (localised) when `version` is given (not
/// empty) and the item's file `current` is gone or no longer has that version.
util::Status check_version(const std::optional<std::filesystem::path>& current,
                           std::string_view version);

/// Writes `text` as the item's file `target`; `current` is the item's file now (none
/// for a new item). A file of another name is first renamed to `target`, never
/// replacing an entry there, and then rewritten in place: a process ended between
/// the steps leaves the one file, under either name. False, with nothing changed,
/// when another entry stands at `target`; else the OS text of a failed step.
util::Result<bool> put_item_file(const std::optional<std::filesystem::path>& current,
                                 const std::filesystem::path& target, std::string_view text);

}  // namespace ws
