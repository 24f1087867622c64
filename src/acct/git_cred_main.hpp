#pragma once
// Entry of the "--git-cred" role: git's credential helper for the git accounts
// of the run environment. Loads nothing beyond the C++ runtime.

inline namespace ferrule_accounts {
namespace acct {

/// Runs the helper for the process's arguments (argv[1] is "--git-cred",
/// argv[2] the account number, argv[3] git's action). Reads the secrets from
/// the environment the agent was started with, never from the keychain.
/// Returns the process's exit status, which is always 0: the helper never
/// fails toward git, it answers nothing instead.
int git_cred_main(int argc, char** argv);

}  // namespace acct
}  // namespace ferrule_accounts
