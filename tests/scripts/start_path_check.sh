#!/usr/bin/env bash
# start_path_check.sh START_SCRIPT EXE_IN_BUILD
# Fails unless START_SCRIPT executes "$ROOT/build/EXE_IN_BUILD", the place where the
# build puts the executable. The script names it once, in an `exe=` line, and
# executes "$exe".
set -euo pipefail
script=$1
want="\"\$ROOT/build/$2\""
named=$(sed -n 's/^exe=//p' "$script")
if [ "$named" != "$want" ]; then
  echo "$script runs ${named:-nothing named by an exe= line}, the build makes $want" >&2
  exit 1
fi
if ! grep -q '^exec "\$exe"' "$script"; then
  echo "$script does not execute \"\$exe\"" >&2
  exit 1
fi
echo "ok: $script runs $want"
