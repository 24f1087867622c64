#pragma once
// The `--guard` role of the executable: the coding agent's pre-tool-use hook.

namespace guard {

/// Reads one hook request from standard input to its end, decides it and
/// returns the process exit status: 0 to let the tool call proceed (nothing
/// printed), 2 to block it (the refusal and a line feed on standard error;
/// the agent reads its reason there). Unreadable or malformed input allows.
/// Reads no settings and no other file.
int hook_main();

}  // namespace guard
