#pragma once
// The answer of the git credential helper, apart from its input and output.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline namespace ferrule_accounts {
namespace acct {

/// Looks up one environment variable; none when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// True when the helper must consume git's request on standard input before
/// answering: `args` are the process's arguments after "--git-cred", that is
/// the account number and git's action word, either possibly missing.
bool git_cred_reads_input(const std::vector<std::string>& args);

/// What the helper prints for `args` (as above): for the action "get" and a
/// non-empty WORKHAND_GIT_<n>_PASS, "username=<user or oauth2>\npassword=<pass>\n";
/// otherwise nothing. Git's description of the wanted credential is not
/// needed: git chose the account number by matching its URL.
std::string git_cred_answer(const std::vector<std::string>& args, const EnvLookup& env);

}  // namespace acct
}  // namespace ferrule_accounts
