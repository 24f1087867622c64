#!/bin/sh
# Whole-process time of `ferrule --guard < request.json` on a typical hook
# request (an Edit of an ordinary source file) against a C++ program that only
# reads standard input. Builds nothing: configure the build folder with
# -DFERRULE_BENCH=ON (ideally -DCMAKE_BUILD_TYPE=Release) and build the targets
# ferrule, minimal_stdin and stdin_from first.
#
# Both programs are started without a shell (hyperfine -N): a shell's start-up
# is larger and noisier than these programs, and subtracting it leaves noise.
# stdin_from opens the request as standard input and execs the program; its
# own share is timed alone as the third benchmark and is the same in both.
#
# Usage: bench/guard_bench.sh BUILD_DIR [hyperfine options...]
# FERRULE_BIN overrides the path of the executable (default BUILD_DIR/src/ferrule).
set -eu

. "$(dirname "$0")/common.sh"
need_build_dir "BUILD_DIR [hyperfine options...]" "$@"
build=$1
shift
ferrule=${FERRULE_BIN:-$build/src/ferrule}
baseline=$build/bench/minimal_stdin
feed=$build/bench/stdin_from
need_programs "the targets ferrule, minimal_stdin and stdin_from" "$build" "$ferrule" "$baseline" "$feed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
typical=$work/edit.json
blocked=$work/blocked.json

# What the agent sends before editing an ordinary file.
cat >"$typical" <<'JSON'
{"session_id":"8f3b2c1e-5a47-4d8e-9b21-6c0f4e7a9d13","transcript_path":"/home/user/.claude/projects/-home-user-work/8f3b2c1e-5a47-4d8e-9b21-6c0f4e7a9d13.jsonl","cwd":"/home/user/work","permission_mode":"bypassPermissions","hook_event_name":"PreToolUse","tool_name":"Edit","tool_input":{"file_path":"/home/user/work/app/src/scheduler/queue.cpp","old_string":"void Queue::push(std::string id) {\n  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return;\n  ids_.push_back(std::move(id));\n}","new_string":"void Queue::push(std::string id) {\n  // A task waits in the queue at most once.\n  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return;\n  ids_.push_back(std::move(id));\n  wake_.notify();\n}","replace_all":false}}
JSON
sed 's#app/src/scheduler/queue.cpp#.github/workflows/ci.yml#' "$typical" >"$blocked"

# Make sure the executable really answers as the guard before timing it.
status=0
"$ferrule" --guard <"$typical" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "$0: ferrule --guard did not allow the typical request (exit $status)" >&2
  exit 1
fi
status=0
"$ferrule" --guard <"$blocked" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 2 ]; then
  echo "$0: ferrule --guard did not block a protected path (exit $status); is the role wired?" >&2
  exit 1
fi

hyperfine -N --warmup 100 --min-runs 2000 \
  -n "minimal_stdin < request" "$feed $typical $baseline" \
  -n "ferrule --guard < request" "$feed $typical $ferrule --guard" \
  -n "stdin_from alone" "$feed $typical" \
  "$@"
