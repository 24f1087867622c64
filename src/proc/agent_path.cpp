/*
 * Asks the user's shell for its search path and looks for the agent's executable along such a
 * path. The shell runs under the same supervisor as the agent, and its PATH is picked out of
 * whatever else the profile prints by a marker. When that yields nothing, this process's own PATH
 * is used.
 */
#include "proc/agent_path.hpp"

#include <cstdlib>

#include "platform/environment.hpp"
#include "platform/platform.hpp"
#include "proc/agent_process.hpp"
#include "proc/agent_spawn.hpp"
#include "util/text.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MARKER = "__WORKHAND_PATH__";
// A login shell whose profile waits or hangs must not hold up start-up.
constexpr std::chrono::seconds SHELL_LIMIT{10};

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string(fallback);
}

// The text after the marker on the last line that holds one.
std::string path_from_output(std::string_view out) {
  // Searching from the end skips what the profile printed earlier: "hello", then
  // "__WORKHAND_PATH__/usr/bin:/bin" gives "/usr/bin:/bin".
  const std::vector<std::string> lines = util::split_lines(util::to_valid_utf8(out));
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const size_t at = it->find(MARKER);
    if (at == std::string::npos) continue;
    std::string_view rest = std::string_view(*it).substr(at + MARKER.size());
    rest = rest.substr(0, rest.find(MARKER));
    return std::string(util::trim(rest));
  }
  return {};
}

}  // namespace

std::string login_path() {
  const std::string fallback = env_or("PATH", "");
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // The shell is both interactive and login, so it reads the startup files of both kinds; `$PATH`
  // is left for it to expand.
  Command cmd{env_or("SHELL", "/bin/zsh"),
              {"-ilc", "echo " + std::string(MARKER) + "$PATH"},
              ec ? fs::path("/") : cwd,
              platform::child_environment()};
  std::string out;
  Supervision sup;
  sup.limit = SHELL_LIMIT;
  sup.on_out = [&out](std::string_view line) {
    // The supervisor hands over lines without their line feed; it is put back so that
    // `path_from_output` can split them again.
    out.append(line);
    out.push_back('\n');
  };
  // The empty input closes the shell's standard input at once. Reaching the time limit is not an
  // error here: a path printed before it still counts.
  auto ended = run_agent(cmd, "", sup);
  if (!ended) return fallback;
  std::string found = path_from_output(out);
  return found.empty() ? fallback : found;
}

std::optional<fs::path> find_claude(const std::string& search_path) {
  std::vector<fs::path> folders;
  std::string_view rest(search_path);
  while (true) {
    // Without a further colon, `substr` takes the whole remainder and the loop ends after it:
    // "/a::/b" gives /a and /b.
    const size_t colon = rest.find(':');
    // An empty entry would mean the working folder; that is never searched.
    if (!rest.substr(0, colon).empty()) folders.emplace_back(std::string(rest.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (auto home = platform::home_dir()) {
    folders.push_back(*home / ".local" / "bin");
    folders.push_back(*home / ".claude" / "local");
  }
  // The first match wins, so `search_path` takes precedence over the two home folders appended
  // after it.
  for (const auto& folder : folders) {
    std::error_code ec;
    fs::path candidate = folder / "claude";
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace run
