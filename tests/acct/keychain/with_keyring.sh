#!/bin/sh
# Runs a command against a fresh GNOME Keyring, unlocked with a throw-away
# password, on the current (private) session bus: start it under
#   dbus-run-session -- sh with_keyring.sh <program> [args]
# The keyring's files live in a temporary home that is removed afterwards.
set -eu

home=$(mktemp -d)
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

printf 'test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$home/keyring.log" 2>&1 &
daemon=$!
trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; rm -rf "$home"' EXIT

owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null
}
tries=0
until owner | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ "$tries" -ge 200 ] || ! kill -0 "$daemon" 2>/dev/null; then
    echo "gnome-keyring-daemon did not come up:" >&2
    cat "$home/keyring.log" >&2
    exit 1
  fi
  sleep 0.05
done

"$@"
