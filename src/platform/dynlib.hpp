#pragma once
// Run-time loading of optional shared modules, so that the short-lived roles
// of the executable never map libraries only the desktop role needs.
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.hpp"

namespace platform {

/// Absolute path of the running executable, or none when the system cannot tell.
/// Asks the system each time; once the file has been replaced or removed, the
/// system's answer is the old file's path (without the " (deleted)" that Linux
/// appends).
std::optional<std::filesystem::path> executable_path();

/// This program's path as it was when first asked (start-up asks at once), so
/// that the hook and helper commands handed to the agent keep naming the path
/// the user installed, also after an upgrade replaced the file. Empty when the
/// system could not tell.
std::filesystem::path own_executable();

/// Test seam: makes `own_executable` answer `path` from now on.
void set_own_executable_for_tests(const std::filesystem::path& path);

/// Where the optional module `name` (a file name) of this program is: beside
/// the executable (the build folder), else in `../lib/ferrule` from the
/// executable's folder (an installed copy, whatever the prefix). Error: the
/// executable's folder is unknown.
util::Result<std::filesystem::path> module_file(std::string_view name);

/// Loads the shared module `file` with all its symbols resolved now. The module
/// stays loaded until the process ends. Error: the loader's own text.
util::Result<void*> load_module(const std::filesystem::path& file);

/// The address of the exported symbol `name` in a module from `load_module`.
/// Error: the loader's own text.
util::Result<void*> module_symbol(void* module, const char* name);

}  // namespace platform
