#include "guard/hook_main.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "guard/decide.hpp"
#include "guard/tool_call.hpp"

namespace guard {
namespace {

/// Standard input to its end; a read error keeps what was read before it.
std::string read_stdin() {
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    text.append(buffer, got);
    if (got < sizeof buffer) return text;  // end of input or a read error
  }
}

}  // namespace

int hook_main() {
  try {
    const ToolCall call = read_tool_call(read_stdin());
    const std::optional<std::string> refusal = decide(call.tool_name, call.tool_input);
    if (!refusal) return 0;
    const std::string line = *refusal + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 2;
  } catch (const std::exception&) {
    // Out of memory on an enormous request: the guard never blocks for a
    // reason of its own.
    return 0;
  }
}

}  // namespace guard
