#pragma once
// The process description shared by every start of the coding agent (runs and
// discussion replies): program, arguments, folder and environment.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "proc/agent_cli.hpp"
#include "proc/spawn.hpp"

namespace run {

/// This process's environment as name-value pairs, in order, without this
/// program's own variables (`platform::child_environment`).
EnvPairs own_environment();

/// The agent `claude` with `args`, working in `root`. Its environment is this
/// process's own without the withheld variables, PATH set to `search_path`,
/// then `run_vars` in order, then `mark` (an entry of `new_agent_mark`). Pairs
/// whose name is empty or holds "=" cannot be expressed and are left out.
Command agent_command(const std::filesystem::path& claude, std::vector<std::string> args,
                      const std::filesystem::path& root, std::string_view search_path,
                      const EnvPairs& run_vars, const std::string& mark);

}  // namespace run
