#!/bin/sh
# Web mode under hostile load: starts ferrule in web mode on a free loopback
# port with an empty workspace, then runs web_load_bench against it (64 slow
# header clients and up to 1 GB of hostile bodies while a real request is
# timed every 250 ms). Goal: every real request answered within 1 s and
# ferrule's peak resident memory under 64 MiB above idle.
#
# Usage: bench/web_load_bench.sh BUILD_DIR [SECONDS]
# Builds nothing: build the targets ferrule and web_load_bench in BUILD_DIR
# (configured with -DFERRULE_BENCH=ON).
set -eu

. "$(dirname "$0")/common.sh"
need_build_dir "BUILD_DIR [SECONDS]" "$@"
build=$1
seconds=${2:-60}
ferrule=${FERRULE_BIN:-$build/src/ferrule}
bench=$build/bench/web_load_bench
need_programs "the targets ferrule and web_load_bench" "$build" "$ferrule" "$bench"
need_tools gzip

work=$(mktemp -d)
ferrule_pid=
cleanup() {
  [ -n "$ferrule_pid" ] && kill -TERM "$ferrule_pid" 2>/dev/null && wait "$ferrule_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 300 MB of zeros as gzip: about 300 KB on the wire.
head -c 300000000 /dev/zero | gzip -9 >"$work/bomb.gz"

mkdir -p "$work/home" "$work/ws"
printf '{"root":"%s/ws","paused":true,"accept":false,"lang":""}' "$work" >"$work/settings.json"
token=bench-token
env -i HOME="$work/home" WORKHAND_SETTINGS="$work/settings.json" WORKHAND_WEB=127.0.0.1:0 \
  WORKHAND_WEB_TOKEN=$token PATH=/usr/bin:/bin LANG=C.UTF-8 \
  "$ferrule" >"$work/out" 2>"$work/err" &
ferrule_pid=$!
i=0
until grep -q '^ferrule web: ' "$work/out" 2>/dev/null; do
  i=$((i + 1))
  [ $i -gt 300 ] && { echo "$0: ferrule printed no address" >&2; cat "$work/err" >&2; exit 1; }
  sleep 0.1
done
port=$(sed -n 's|^ferrule web: http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/out" | head -n 1)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$port" "$ferrule_pid" "$token" "$work/bomb.gz" "$seconds"
