#pragma once
// Finding the coding agent at start-up: the login shell's search path and the
// agent's executable in it. Both are called once, by start-up, and their
// results are kept in the shared state.
#include <filesystem>
#include <optional>
#include <string>

namespace run {

/// The search path a login shell of the user would have; falls back to this
/// process's PATH.
std::string login_path();

/// The agent's executable ("claude") found in `search_path` or the user's usual
/// install folders; none when absent.
std::optional<std::filesystem::path> find_claude(const std::string& search_path);

}  // namespace run
