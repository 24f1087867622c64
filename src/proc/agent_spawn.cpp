/*
 * Builds the agent's Command: the inherited environment is split into name-value pairs so that
 * agent_env can work by name, and the pairs it returns are joined back into entries.
 */
#include "proc/agent_spawn.hpp"

#include "platform/environment.hpp"

namespace run {

namespace fs = std::filesystem;

EnvPairs own_environment() {
  EnvPairs env;
  for (const std::string& text : platform::child_environment()) {
    const std::string_view entry(text);
    // The first "=" splits the entry, so "A=b=c" gives the name "A" and the value "b=c".
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

Command agent_command(const fs::path& claude, std::vector<std::string> args, const fs::path& root,
                      std::string_view search_path, const EnvPairs& run_vars,
                      const std::string& mark) {
  Command cmd{claude, std::move(args), root, {}};
  for (const auto& [name, value] : agent_env(own_environment(), search_path, run_vars)) {
    if (name.empty() || name.find('=') != std::string::npos) continue;
    cmd.env.push_back(name + "=" + value);
  }
  if (!mark.empty()) cmd.env.push_back(mark);
  return cmd;
}

}  // namespace run
