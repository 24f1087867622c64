#pragma once
// The folder a person names as workspace, as typed in web mode's prompt.
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.hpp"

namespace app {

/// The folder `text` names: "~" alone or at the start of "~/..." stands for `home`;
/// anything else must be an absolute path. Fails with the localised message for a
/// blank path, a relative one (named), or a "~" while `home` is unknown.
util::Result<std::filesystem::path> workspace_path(
    std::string_view text, const std::optional<std::filesystem::path>& home);

}  // namespace app
