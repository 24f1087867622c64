#pragma once
// Reading the hook request that the coding agent writes to the guard's
// standard input: one JSON object with `tool_name` and `tool_input`.
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace guard {

/// The part of a hook request the guard looks at.
struct ToolCall {
  /// `tool_name` when it is a string, else empty.
  std::string tool_name;
  /// `tool_input` when present (of any type), else null. Holds only the
  /// members the decision reads (`command`, `file_path`, `notebook_path`);
  /// the others, such as a file's whole new content, are dropped unread.
  util::Json tool_input;
};

/// Reads a hook request. Never fails: text that is not valid UTF-8 counts as
/// empty, and text that is not JSON reads as null, both giving an empty tool
/// name. A string holding an unpaired UTF-16 surrogate escape (which the
/// agent's JSON writer emits for such text) reads with U+FFFD in its place
/// rather than failing the whole request.
ToolCall read_tool_call(std::string_view text);

}  // namespace guard
