// Stands in for the ferrule executable in the credential-helper tests: only
// the "--git-cred" role, exactly as the application dispatches it.
#include <cstring>

#include "acct/git_cred_main.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--git-cred") == 0) return acct::git_cred_main(argc, argv);
  return 2;
}
