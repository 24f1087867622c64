#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: every file in place, the desktop entry
# and metainfo valid, icons of every size, the user unit naming the installed
# executable, and the installed executable (its modules found from the prefix,
# not from the build) serving web mode.
# Usage: install_check.sh BUILD_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/some/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }

mapfile -t files < <(installed_files)
expect_files "$prefix" "${files[@]}"
[ -x "$prefix/bin/ferrule" ] || fail "bin/ferrule is not executable"
for s in "${ICON_SIZES[@]}"; do
  file "$prefix/share/icons/hicolor/${s}x${s}/apps/$ID.png" | grep -q "PNG image data, $s x $s" ||
    fail "icon ${s}x${s} is not a ${s}x${s} PNG"
done

desktop-file-validate "$prefix/share/applications/$ID.desktop" || fail "desktop entry"
grep -qx "Icon=$ID" "$prefix/share/applications/$ID.desktop" || fail "desktop entry's icon"
grep -qx "StartupWMClass=$ID" "$prefix/share/applications/$ID.desktop" || fail "desktop entry's class"
appstreamcli validate --no-net "$prefix/share/metainfo/$ID.metainfo.xml" || fail "metainfo"
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" \
  "$prefix/share/metainfo/$ID.metainfo.xml" || fail "metainfo's launchable"
unit=$prefix/lib/systemd/user/ferrule-web.service
grep -qx "ExecStart=$prefix/bin/ferrule" "$unit" || fail "unit's ExecStart: $(grep ExecStart "$unit")"
grep -qx "Environment=WORKHAND_WEB=127.0.0.1:8765" "$unit" || fail "unit's address"

[ "$("$prefix/bin/ferrule" --version)" = "ferrule $version" ] || fail "--version"
serves_web "$prefix/bin/ferrule" "$tmp/run" "$version"
echo "installed ferrule $version into a fresh prefix: all checks passed"
