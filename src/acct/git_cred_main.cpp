#include "acct/git_cred_main.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "acct/git_cred.hpp"

inline namespace ferrule_accounts {
namespace acct {

int git_cred_main(int argc, char** argv) {
  // git may stop listening; a broken pipe must not turn into a signal death.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  if (git_cred_reads_input(args)) {
    char buf[65536];
    while (std::fread(buf, 1, sizeof buf, stdin) == sizeof buf) {
    }
  }
  const std::string answer = git_cred_answer(args, [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  });
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace acct
}  // namespace ferrule_accounts
