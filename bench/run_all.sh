#!/bin/sh
# Builds the benchmarks in Release and runs every one; the figures in
# BENCHMARKS.md come from this command.
# Usage: bench/run_all.sh [BUILD_DIR]   (default build-bench)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFERRULE_BENCH=ON -DFERRULE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target ferrule minimal_stdin stdin_from ws_bench overview_bench refresh_bench history_bench stream_bench mask_bench web_load_bench sheet_watch_bench

echo "== task list and pending sheets"
"$build/bench/ws_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== looking for new sheets"
"$build/bench/sheet_watch_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== overview and task rows"
"$build/bench/overview_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== the page's refresh batch"
"$build/bench/refresh_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== run history"
"$build/bench/history_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
sh "$root/bench/history_bench.sh" "$build"
echo "== guard hook process"
sh "$root/bench/guard_bench.sh" "$build"
echo "== per-line path of a run"
sh "$root/bench/stream_bench.sh" "$build" 128
echo "== masking"
"$build/bench/mask_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== web mode under hostile load"
sh "$root/bench/web_load_bench.sh" "$build" 60
echo "== desktop window idle"
if [ -e "$build/src/libferrule_desktop.so" ] && command -v Xvfb >/dev/null; then
  sh "$root/bench/desktop_idle_bench.sh" "$build" 60
else
  echo "skipped: no desktop module or no Xvfb"
fi
