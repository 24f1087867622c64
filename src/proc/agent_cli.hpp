#pragma once
// What the system relies on from the coding agent's command line: its
// arguments, the hook settings file it reads, the environment it is given and
// the reply of its single-output mode. Pure functions; the launcher and the
// discussion do the process work.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace run {

/// The agent's settings file, relative to the workspace root.
inline constexpr std::string_view AGENT_SETTINGS_FILE = ".workhand/settings.json";

/// Tool calls the guard hook is asked about.
inline constexpr std::string_view GUARD_MATCHER = "Edit|Write|MultiEdit|NotebookEdit|Bash";

/// Arguments (after the program) for a run, which streams one JSON event per line.
std::vector<std::string> run_args(const std::filesystem::path& settings_file);

/// Adds to a run's arguments: "--resume SESSION" when `resume_session` is not
/// empty, "--max-budget-usd AMOUNT" when a cap is given.
void add_run_options(std::vector<std::string>& args, const std::string& resume_session,
                     std::optional<double> budget_usd);

/// Arguments for a discussion reply, which prints one JSON object at the end.
std::vector<std::string> reply_args(const std::filesystem::path& settings_file);

/// The shell command line that runs `exe` as the guard hook: the path in double
/// quotes, a blank and "--guard". An empty `exe` (path unknown) gives `"" --guard`.
/// The characters the shell still expands inside double quotes (" \ $ `) are
/// escaped, so an unusual install path cannot change what runs.
std::string guard_command(std::string_view exe);

/// The agent settings file's whole content: compact JSON, members of every
/// object in alphabetical order, no final line feed.
std::string agent_settings_json(std::string_view exe);

/// Variables of the application's own environment that the agent must not
/// inherit: it would take itself for a nested session.
bool is_withheld_var(std::string_view name);

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

/// The agent's environment: `inherited` without the withheld variables, PATH
/// set to `path`, then every pair of `run_vars` in order (a later pair replaces
/// an earlier one of the same name, keeping its place).
EnvPairs agent_env(const EnvPairs& inherited, std::string_view path, const EnvPairs& run_vars);

/// The reply of the single-output mode: the member "result" of the output when
/// the output is one JSON object and "result" is text, otherwise empty.
std::string reply_text(std::string_view output);

}  // namespace run
