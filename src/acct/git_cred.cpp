/*
 * Answers git's credential query from the argument list and a caller-supplied variable lookup
 * alone, replying with an empty string whenever it has nothing to offer.
 */
#include "acct/git_cred.hpp"

inline namespace ferrule_accounts {
namespace acct {

namespace {
std::string arg(const std::vector<std::string>& args, size_t i) {
  return i < args.size() ? args[i] : std::string();
}
}  // namespace

bool git_cred_reads_input(const std::vector<std::string>& args) { return arg(args, 1) == "get"; }

std::string git_cred_answer(const std::vector<std::string>& args, const EnvLookup& env) {
  if (arg(args, 1) != "get") return {};
  const std::string base = "WORKHAND_GIT_" + arg(args, 0);
  const auto pass = env(base + "_PASS");
  if (!pass || pass->empty()) return {};
  std::string user = env(base + "_USER").value_or("");
  // A user variable set to the empty string gets the default too, not only an unset one.
  if (user.empty()) user = "oauth2";
  return "username=" + user + "\npassword=" + *pass + "\n";
}

}  // namespace acct
}  // namespace ferrule_accounts
