#include "acct/git_cred.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Args = std::vector<std::string>;

TEST(GitCred, AnswersOnlyGetWithAPassword) {
  const std::map<std::string, std::string> env = {
      {"WORKHAND_GIT_0_USER", ""},         {"WORKHAND_GIT_0_PASS", "tok0"},
      {"WORKHAND_GIT_1_USER", "me"},       {"WORKHAND_GIT_1_PASS", "tok1"},
      {"WORKHAND_GIT_2_USER", "nobody"},   {"WORKHAND_GIT_2_PASS", ""},
      {"WORKHAND_GIT__PASS", "no-number"},
  };
  const acct::EnvLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  struct Case {
    Args args;
    std::string answer;
  } cases[] = {
      {{"0", "get"}, "username=oauth2\npassword=tok0\n"},
      {{"1", "get"}, "username=me\npassword=tok1\n"},
      {{"2", "get"}, ""},
      {{"3", "get"}, ""},
      {{"1", "store"}, ""},
      {{"1", "erase"}, ""},
      {{"1", "GET"}, ""},
      {{"1"}, ""},
      {{}, ""},
      {{"", "get"}, "username=oauth2\npassword=no-number\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acct::git_cred_answer(c.args, lookup), c.answer) << ::testing::PrintToString(c.args);
    EXPECT_EQ(acct::git_cred_reads_input(c.args), c.args.size() > 1 && c.args[1] == "get");
  }
}

TEST(GitCred, AccountCodeMapsNoKeychainOrGuiLibrary) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    for (const char* lib : {"libsecret", "libglib", "libgio", "libgtk", "libwebkit", "libnotify"})
      EXPECT_EQ(line.find(lib), std::string::npos) << line;
  }
}

}  // namespace
