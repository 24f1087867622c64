#include <array>

#include "platform/environment.hpp"

extern char** environ;

namespace platform {

namespace {

// Every variable this program reads for itself. A new one is added here.
constexpr std::array<std::string_view, 3> OWN_VARS = {"WORKHAND_WEB", "WORKHAND_WEB_TOKEN",
                                                      "WORKHAND_SETTINGS"};

}  // namespace

bool is_own_var(std::string_view name) {
  for (const std::string_view own : OWN_VARS)
    if (name == own) return true;
  return false;
}

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (is_own_var(entry.substr(0, entry.find('=')))) continue;
    env.emplace_back(entry);
  }
  return env;
}

}  // namespace platform
