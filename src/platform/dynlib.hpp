#pragma once
// Run-time loading of optional shared modules, so that the short-lived roles
// of the executable never map libraries only the desktop role needs.
#include <filesystem>
#include <optional>

#include "util/result.hpp"

namespace platform {

/// Absolute path of the running executable, or none when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

/// Loads the shared module `file` with all its symbols resolved now. The module
/// stays loaded until the process ends. Error: the loader's own text.
util::Result<void*> load_module(const std::filesystem::path& file);

/// The address of the exported symbol `name` in a module from `load_module`.
/// Error: the loader's own text.
util::Result<void*> module_symbol(void* module, const char* name);

}  // namespace platform
