#pragma once
// The environment every process this program starts is given.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// True for the variables that configure this program itself (its web address
/// and token, its settings file). They are named here, one by one, and not by
/// their "WORKHAND_" prefix: the accounts' variables share that prefix and must
/// reach the agent.
bool is_own_var(std::string_view name);

/// This process's environment as "NAME=value" entries, in order, without this
/// program's own variables: a child (the agent, which reads untrusted text with
/// its permissions bypassed, or the desktop's opener) must never learn the web
/// service's address and token.
std::vector<std::string> child_environment();

}  // namespace platform
