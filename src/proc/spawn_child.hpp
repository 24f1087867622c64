#pragma once
// The part of a spawn that runs in the child between fork and exec. Another
// thread of the parent may have held the allocator's lock at the fork, so this
// code uses only async-signal-safe calls and allocates nothing: everything it
// needs is prepared in the parent.

namespace run {

struct ChildPlan {
  const char* program;  ///< absolute path
  char* const* argv;    ///< null-terminated
  char* const* envp;    ///< null-terminated
  const char* cwd;
  int in;      ///< becomes standard input
  int out;     ///< becomes standard output
  int err;     ///< becomes standard error
  int report;  ///< close-on-exec; receives errno when the child cannot exec
};

/// Makes the child a group leader, resets its signals, wires its standard
/// streams, enters `cwd` and executes. Only returns by exiting with 127 after
/// writing errno to `report`.
[[noreturn]] void exec_child(const ChildPlan& plan) noexcept;

}  // namespace run
