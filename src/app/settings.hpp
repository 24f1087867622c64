#pragma once
// The per-user settings file: a JSON object with "root", "paused", "accept"
// and "lang", then the preferences' keys. It survives restarts; the workspace
// holds everything else.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/preferences.hpp"
#include "util/result.hpp"

namespace app {

struct Settings {
  std::optional<std::string> root;  // none: ".ferrule" in the home folder
  bool paused = false;
  bool accept = false;
  std::string lang;  // "zh", "en", "ja", or empty for the system language
  Preferences prefs;
};

/// $WORKHAND_SETTINGS verbatim when it is set, valid UTF-8 and not empty;
/// otherwise "workhand/settings.json" in the per-user data folder; empty when
/// there is none (never a shared folder another user could have made first).
std::filesystem::path settings_path();

/// Fails with the localised no-private-folder message when the per-user data
/// folder, which holds the settings and the accounts, is unknown.
util::Status check_data_folder();

/// Reads settings text. Missing keys take their defaults and unknown keys are
/// ignored; text that is not a JSON object, or any known key of the wrong type
/// ("root" must be text or null, "lang" text), gives all defaults. A
/// preference with an invalid value takes its own default only.
Settings parse_settings(std::string_view text);

/// The file text: the four keys in order and then the preferences, two-space
/// indentation, no final line feed. "root" is always written as text (`root` must be set).
std::string settings_text(const Settings& settings);

/// The settings at `settings_path()`; defaults when the file is missing,
/// unreadable or invalid.
Settings load_settings();

/// Writes the settings to `settings_path()` atomically, creating its folder.
/// Best effort: failures are ignored.
void write_settings(const Settings& settings);

}  // namespace app
