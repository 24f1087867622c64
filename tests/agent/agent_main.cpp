// The test program doubles as the executable's hook and credential roles: the
// agent runs "<this program> --guard" before its tool calls, as it would run
// ferrule, so the dispatch must come before GoogleTest sees the arguments.
#include <gtest/gtest.h>

#include <string_view>

#include "acct/git_cred_main.hpp"
#include "guard/hook_main.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--guard") return guard::hook_main();
  if (argc > 1 && std::string_view(argv[1]) == "--git-cred") return acct::git_cred_main(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
