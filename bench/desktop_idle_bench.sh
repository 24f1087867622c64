#!/bin/sh
# The desktop application idle with its window open: CPU time and resident
# memory of the ferrule process (and, beside it, of the WebKit processes it
# started) over 60 s under a private Xvfb, after the page has settled.
# Goal: ferrule under 2 % of one core.
#
# Usage: bench/desktop_idle_bench.sh BUILD_DIR [SECONDS] [TASKS SHEETS]
# With TASKS and SHEETS the workspace holds that many more tasks (interval
# schedules) and pending sheets of about 2 KB (half of each kind).
# FERRULE_BIN overrides the path of the executable (default BUILD_DIR/src/ferrule).
set -eu

. "$(dirname "$0")/common.sh"
need_build_dir "BUILD_DIR [SECONDS]" "$@"
build=$1
seconds=${2:-60}
more_tasks=${3:-0}
more_sheets=${4:-0}
ferrule=${FERRULE_BIN:-$build/src/ferrule}
need_programs "the target ferrule (with the desktop module)" "$build" "$ferrule"
need_tools Xvfb

work=$(mktemp -d)
display=
xvfb_pid=
ferrule_pid=
cleanup() {
  [ -n "$ferrule_pid" ] && kill -TERM "$ferrule_pid" 2>/dev/null && wait "$ferrule_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The first free display number from 90.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
display=":$n"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1))
  [ $i -gt 200 ] && { echo "$0: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done

# A workspace with a few tasks, automatic runs on (the scheduler looks every
# 5 s) but no agent installed, so nothing runs.
mkdir -p "$work/home" "$work/run" "$work/ws/任务"
chmod 700 "$work/run"
for t in 日报 周报 发版; do
  printf -- '---\n定时: 每天 09:00\n模式: 全自动\n---\n%s\n' "$t" >"$work/ws/任务/$t.md"
done
mkdir -p "$work/ws/确认/待确认" "$work/ws/验收/待验收"
line='要做的事和为什么，跑测试，发版后回复。'
body=$(i=0; while [ $i -lt 40 ]; do echo "$line $i"; i=$((i + 1)); done)
t=0
while [ "$t" -lt "$more_tasks" ]; do
  printf -- '---\nID: t-%08x\n定时: 每 %d 分钟\n开启: true\n相关项目: []\n超时: 60 分钟\n模式: 敏感需确认\n---\n%s\n' \
    $((0x100000 + t)) $((30 + t % 60)) "$body" >"$work/ws/任务/任务$t.md"
  t=$((t + 1))
done
s=0
while [ "$s" -lt "$more_sheets" ]; do
  folder=确认/待确认
  [ $((s % 2)) -eq 0 ] && folder=验收/待验收
  printf -- '---\n任务: t-%08x\n标题: 升级依赖 %d\n---\n%s\n' $((0x100000 + s % (more_tasks + 1))) "$s" "$body" \
    >"$work/ws/$folder/s-$s.md"
  s=$((s + 1))
done
printf '{"root":"%s/ws","paused":false,"accept":false,"lang":""}' "$work" >"$work/settings.json"
env -i PATH=/usr/bin:/bin HOME="$work/home" WORKHAND_SETTINGS="$work/settings.json" \
  XDG_RUNTIME_DIR="$work/run" DISPLAY="$display" NO_AT_BRIDGE=1 LANG=C.UTF-8 \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  "$ferrule" >"$work/ferrule.log" 2>&1 &
ferrule_pid=$!

# CPU time in clock ticks (user + system) and resident memory in KiB.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
children() { ps -o pid= --ppid "$ferrule_pid" | tr -d ' '; }
sum_ticks() { s=0; for p in "$@"; do s=$((s + $(ticks "$p"))); done; echo $s; }
sum_rss() { s=0; for p in "$@"; do s=$((s + $(rss "$p"))); done; echo $s; }

sleep 15  # start-up and the page's first refreshes
kill -0 "$ferrule_pid" 2>/dev/null || { echo "$0: ferrule ended:" >&2; cat "$work/ferrule.log" >&2; exit 1; }
kids=$(children)
hz=$(getconf CLK_TCK)
f0=$(ticks "$ferrule_pid")
k0=$(sum_ticks $kids)
sleep "$seconds"
f1=$(ticks "$ferrule_pid")
k1=$(sum_ticks $kids)

awk -v f="$((f1 - f0))" -v k="$((k1 - k0))" -v hz="$hz" -v s="$seconds" \
    -v frss="$(rss "$ferrule_pid")" -v krss="$(sum_rss $kids)" -v nk="$(echo $kids | wc -w)" -v mt="$more_tasks" -v ms="$more_sheets" 'BEGIN {
  printf "ferrule idle %d s, window open, %d more tasks and %d sheets:\n", s, mt, ms
  printf "  ferrule process:       CPU %.2f s = %.2f %% of one core, resident %.1f MiB\n", f / hz, 100 * f / hz / s, frss / 1024
  printf "  its %d WebKit process(es): CPU %.2f s = %.2f %% of one core, resident %.1f MiB\n", nk, k / hz, 100 * k / hz / s, krss / 1024
}'
