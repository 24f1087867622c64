#!/bin/sh
# Start-up history loading against `tail -n 1000` as whole processes, on the
# same generated 1,000,000-line history. A third command loads an empty
# workspace: the process start of history_bench itself, to subtract. Builds
# nothing: configure the build folder with -DFERRULE_BENCH=ON
# -DCMAKE_BUILD_TYPE=Release and build history_bench. For the in-process
# figures run history_bench itself.
#
# Usage: bench/history_bench.sh BUILD_DIR [hyperfine options...]
set -eu

. "$(dirname "$0")/common.sh"
need_build_dir "BUILD_DIR [hyperfine options...]" "$@"
build=$1
shift
bench=$build/bench/history_bench
need_programs "the target history_bench" "$build" "$bench"
need_tools hyperfine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ws/.workhand" "$work/empty"
"$bench" --generate="$work/ws/.workhand/runs.jsonl"

hyperfine -N --warmup 20 --min-runs 200 \
  -n "load_runs" "'$bench' --load='$work/ws'" \
  -n "tail -n 1000" "tail -n 1000 '$work/ws/.workhand/runs.jsonl'" \
  -n "process start only" "'$bench' --load='$work/empty'" \
  "$@"
