#pragma once
// Start-up of the desktop application, from the settings file to a ready `App`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/settings.hpp"
#include "history/run.hpp"
#include "util/result.hpp"

namespace app {

/// The workspace root: the settings' root, else ".ferrule" in the home folder,
/// else ".ferrule" relative to the working folder.
std::filesystem::path resolve_root(const Settings& settings,
                                   const std::optional<std::filesystem::path>& home);

/// Marks runs recorded as still "running" as "stopped" with the interruption
/// summary in the current language. Memory only.
void repair_interrupted(std::vector<run::Run>& runs);

/// Reads the settings, sets the language, prepares the workspace (failure
/// ignored), finds the agent, loads and repairs the history, sets the accept
/// flag, builds the shared state and saves the settings. Refused, before anything
/// is touched, with `check_data_folder`'s message.
util::Result<App> start();

}  // namespace app
