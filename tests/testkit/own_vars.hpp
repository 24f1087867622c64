#pragma once
// This program's own variables, set for one test, and the check that a child's
// environment (as `env` prints it) holds none of them while the user's other
// variables, even those sharing the prefix, still reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/scoped_env.hpp"

namespace apptest {

struct EnvCase {
  const char* name;
  const char* value;
  bool reaches_child;
};

inline const std::vector<EnvCase>& own_var_cases() {
  static const std::vector<EnvCase> cases = {
      {"WORKHAND_WEB", "127.0.0.1:8765", false},
      {"WORKHAND_WEB_TOKEN", "secret-web-token", false},
      {"WORKHAND_SETTINGS", "/somewhere/settings.json", false},
      {"WORKHAND_WEBSITE", "same-prefix-but-the-users", true},
      {"WORKHAND_PROD_KEY", "an-account-like-name", true},
  };
  return cases;
}

/// Sets every variable of the table until it goes.
class OwnVars {
 public:
  OwnVars() {
    for (const EnvCase& c : own_var_cases()) env_.set(c.name, c.value);
  }

 private:
  ScopedEnv env_;
};

/// Checks the output of `env` run in the child against the table.
inline void expect_child_env(const std::string& env_output) {
  const std::string all = "\n" + env_output;
  for (const EnvCase& c : own_var_cases()) {
    SCOPED_TRACE(c.name);
    const bool present = all.find("\n" + std::string(c.name) + "=") != std::string::npos;
    EXPECT_EQ(present, c.reaches_child) << env_output;
  }
}

}  // namespace apptest
