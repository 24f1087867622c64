#pragma once
// Handing a file, folder or web address to the system's opener.
#include <string>

#include "util/result.hpp"

namespace platform {

/// Starts the system's opener ("xdg-open" on Linux) with `target` as its only
/// argument and does not wait for it; the child is reaped in the background.
/// Error: the system's text when it cannot be started.
util::Status open_detached(const std::string& target);

}  // namespace platform
