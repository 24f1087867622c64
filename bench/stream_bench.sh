#!/bin/sh
# Throughput of the per-line path of a run (repair the raw line to valid UTF-8,
# mask it with 50 account secrets, append it to the log, parse it into steps)
# against `jq -c .` on the same generated stream-json file. Builds nothing:
# configure the build folder with -DFERRULE_BENCH=ON -DCMAKE_BUILD_TYPE=Release
# and build stream_bench.
#
# Usage: bench/stream_bench.sh BUILD_DIR [MB] [hyperfine options...]
# MB is the size of the generated file (default 128, at least 100 is meant).
set -eu

. "$(dirname "$0")/common.sh"
need_build_dir "BUILD_DIR [MB] [hyperfine options...]" "$@"
build=$1
shift
megabytes=128
if [ $# -gt 0 ]; then
  megabytes=$1
  shift
fi
bench=$build/bench/stream_bench
need_programs "the target stream_bench" "$build" "$bench"
need_tools jq hyperfine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stream=$work/stream.jsonl

"$bench" generate "$stream" "$megabytes"
echo
echo "In-process figures (each stage alone: the file already in memory):"
"$bench" run "$stream" "$work/run.log" --stages
echo

# Whole processes, each reading the file itself.
hyperfine --warmup 1 --min-runs 5 --export-json "$work/times.json" \
  -n stream_bench "'$bench' run '$stream' '$work/run.log'" \
  -n "jq -c ." "jq -c . '$stream' > /dev/null" \
  "$@"

# Wall-clock figures, and the same from processor time (user + system), which
# other work on a busy machine does not inflate.
size=$(wc -c <"$stream")
jq -r --argjson size "$size" '
  def rate($s): "\($size / $s / 1e6 | floor) MB/s";
  def ratio($a; $b): "\($a / $b * 10 | floor / 10)x";
  (.results | map({key: .command, value: {wall: .mean, cpu: (.user + .system)}}) | from_entries) as $t
  | ($t["stream_bench"]) as $s | ($t["jq -c ."]) as $j
  | "wall clock:     stream_bench \(rate($s.wall)), jq -c . \(rate($j.wall)), stream_bench \(ratio($j.wall; $s.wall)) faster",
    "processor time: stream_bench \(rate($s.cpu)), jq -c . \(rate($j.cpu)), stream_bench \(ratio($j.cpu; $s.cpu)) faster"
' "$work/times.json"
