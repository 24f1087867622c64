#pragma once
// Handing a path to the desktop's own opener (xdg-open on Linux, open on macOS).
#include <string>

#include "util/result.hpp"

namespace platform {

/// Starts the system's opener with `path` as its only argument and returns at
/// once; a background thread reaps the opener when it ends. The path is not
/// checked: the opener reports a missing file itself. Error: the system's
/// description of why the opener could not be started.
util::Status open_detached(const std::string& path);

}  // namespace platform
