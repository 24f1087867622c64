#pragma once
// The desktop role's own options: what `ferrule --version`, `ferrule --help` or
// a mistyped option asks for. The hook and credential roles are chosen before
// this (src/main.cpp) and never come here.
#include <string>
#include <string_view>

namespace app {

struct CommandLine {
  enum class Action { run, print, refuse };
  Action action = Action::run;
  /// The text to print: on standard output for `print`, on standard error for
  /// `refuse`. Ends with a newline.
  std::string text;
  /// The process's exit status for `print` (0) and `refuse` (2).
  int status = 0;
};

/// Reads the first argument only, as the role choice does: "--version" and
/// "--help" (or "-h") print; any other argument that starts with "-" is an
/// unknown option; no argument or a word starts the application.
CommandLine read_command_line(int argc, const char* const* argv, std::string_view version);

}  // namespace app
