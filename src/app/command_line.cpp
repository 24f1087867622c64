/*
 * Turns the first argument into an action, a text and an exit status, and prints nothing itself.
 * The default `CommandLine` means run, so each case that does not print or refuse returns an empty
 * one.
 */
#include "app/command_line.hpp"

#include "util/text.hpp"

namespace app {

namespace {

std::string usage() {
  return "Usage: ferrule [--version | --help]\n"
         "\n"
         "Runs the Claude Code agent on the tasks of a workspace on their schedules.\n"
         "With a display it opens its window; without one (or with WORKHAND_WEB set)\n"
         "it serves its page in web mode and prints the address to open.\n"
         "\n"
         "Options:\n"
         "  --version    print the version and exit\n"
         "  -h, --help   print this help and exit\n"
         "\n"
         "Environment:\n"
         "  WORKHAND_WEB=HOST:PORT   web mode on this loopback address (default 127.0.0.1:8765)\n"
         "  WORKHAND_WEB_TOKEN=TEXT  the token programs and browsers may sign in with\n"
         "  WORKHAND_SETTINGS=FILE   the settings file to use\n";
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv, std::string_view version) {
  // `argv[1]` may be read only after the count is checked.
  if (argc < 2 || argv[1] == nullptr) return {};
  const std::string_view first = argv[1];
  if (first == "--version") {
    return {CommandLine::Action::print, "ferrule " + std::string(version) + "\n", 0};
  }
  if (first == "--help" || first == "-h") return {CommandLine::Action::print, usage(), 0};
  // Comes after the known options, so only unknown ones get here, a lone "-" among them. The cut
  // to 64 bytes can split a multi-byte character, which is why the UTF-8 repair follows the cut.
  if (first.starts_with("-")) {
    // The option comes from outside: shown valid and short.
    const std::string shown = util::to_valid_utf8(std::string(first.substr(0, 64)));
    return {CommandLine::Action::refuse,
            "ferrule: unknown option '" + shown + "'\nTry 'ferrule --help' for the options.\n", 2};
  }
  return {};
}

}  // namespace app
