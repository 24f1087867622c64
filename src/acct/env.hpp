#pragma once
// The run environment every agent start receives, derived from all stored
// accounts: environment variables with the settings and secrets, the secrets
// to mask, and the prompt section that names the variables (never the values).
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline namespace ferrule_accounts {
namespace acct {

struct Env {
  /// Variables to set on the agent's process, in this order.
  std::vector<std::pair<std::string, std::string>> vars;
  /// Values to mask: at least 4 characters each, longest (in bytes) first.
  std::vector<std::string> secrets;
  /// The accounts section appended to the prompt; empty when no account
  /// contributes a line.
  std::string prompt;
};

/// The account name with each character mapped to one: A-Z and 0-9 stay, a-z
/// become capitals, everything else (also "_" and any non-ASCII) becomes "_".
std::string name_part(std::string_view name);

/// "WORKHAND_" followed by `name_part(name)`.
std::string var_prefix(std::string_view name);

/// The command git runs as the credential helper for git account number `n`:
/// "!" and the executable's path in single quotes (a quote inside escaped for
/// the shell), then "--git-cred" and `n`.
std::string git_helper_command(const std::filesystem::path& exe, int n);

/// Builds the environment from the accounts file and the keychain. `exe` is
/// this program (the git credential helper), empty when unknown; ssh private
/// keys are written to `tmp_dir` with owner-only permissions. Never fails:
/// unreadable secrets count as empty, key files that cannot be written are
/// still named.
Env env_for_run(const std::filesystem::path& exe, const std::filesystem::path& tmp_dir);

}  // namespace acct
}  // namespace ferrule_accounts
