# Shared by the install and package checks.
ID=dev.ferrule.app
ICON_SIZES=(16 24 32 48 64 128 256 512)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_files ROOT PATH...: each path exists under ROOT.
expect_files() {
  local root=$1
  shift
  for f in "$@"; do [ -e "$root/$f" ] || fail "missing $f under $root"; done
}

# The files an installed ferrule consists of, relative to its prefix.
installed_files() {
  echo bin/ferrule
  echo lib/ferrule/libferrule_web.so
  echo lib/ferrule/libferrule_keychain_secret.so
  echo lib/ferrule/libferrule_desktop.so
  echo share/applications/$ID.desktop
  echo share/metainfo/$ID.metainfo.xml
  echo share/icons/hicolor/scalable/apps/$ID.svg
  for s in "${ICON_SIZES[@]}"; do echo share/icons/hicolor/${s}x${s}/apps/$ID.png; done
  echo lib/systemd/user/ferrule-web.service
}

# serves_web EXE WORKDIR: starts EXE in web mode on a free loopback port with a
# home and settings of its own, checks that it answers its version over HTTP,
# and ends it with SIGTERM (exit status 0).
serves_web() {
  local exe=$1 dir=$2 version=$3
  mkdir -p "$dir/home"
  env -i PATH=/usr/bin:/bin HOME="$dir/home" LANG=C.UTF-8 \
    WORKHAND_SETTINGS="$dir/settings.json" WORKHAND_WEB=127.0.0.1:0 \
    "$exe" >"$dir/out" 2>&1 </dev/null &
  local pid=$! port=""
  for _ in $(seq 600); do
    port=$(sed -n 's|^ferrule web: http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$dir/out" | head -1)
    [ -n "$port" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { kill $pid 2>/dev/null; cat "$dir/out" >&2; fail "web mode did not start"; }
  local answer
  answer=$(exec 3<>"/dev/tcp/127.0.0.1/$port" &&
    printf 'GET /api/version HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&3 &&
    cat <&3)
  kill -TERM $pid
  local status=0
  wait $pid || status=$?
  [[ $answer == "HTTP/1.1 200"* ]] || fail "web mode answered: $answer"
  [[ $answer == *"\"$version\""* ]] || fail "web mode's version is not $version: $answer"
  [ $status -eq 0 ] || { cat "$dir/out" >&2; fail "ended with status $status"; }
}
