#!/usr/bin/env bash
# `cpack -G DEB` builds ferrule_VERSION_ARCH.deb: its dependencies computed by
# dpkg-shlibdeps, its files under /usr, no maintainer script but ldconfig (so
# installing and removing it never touch a person's workspace or settings,
# which live in the home folder), and the packaged executable runs.
# Usage: deb_check.sh BUILD_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$tmp/pkg/ferrule_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$tmp/pkg"; fail "no $deb"; }

info=$(dpkg-deb --info "$deb")
grep -q "^ Package: ferrule$" <<<"$info" || fail "package name: $info"
grep -q "^ Version: $version$" <<<"$info" || fail "version: $info"
depends=$(grep "^ Depends:" <<<"$info") || fail "no Depends: $info"
# Computed from the executable and every module it loads.
for lib in libc6 libstdc++6 libmicrohttpd12 libsecret-1-0 libgtk-3-0 libwebkit2gtk-4.1-0 libnotify4; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The only maintainer scripts are CPack's ldconfig calls (for the modules under /usr/lib):
# nothing else runs when the package is installed or removed.
dpkg-deb -e "$deb" "$tmp/control"
for script in "$tmp"/control/*; do
  case $(basename "$script") in
    control | md5sums) continue ;;
    postinst | postrm) ;;
    *) fail "unexpected maintainer script $(basename "$script")" ;;
  esac
  commands=$(grep -Ev '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|fi|)$' "$script" | tr -d '\t ')
  [ "$commands" = "ldconfig" ] || fail "$(basename "$script") does more than ldconfig: $(cat "$script")"
done

contents=$(dpkg-deb --contents "$deb")
while read -r f; do
  grep -q " \./usr/$f\$" <<<"$contents" || fail "package lacks /usr/$f"
done < <(installed_files)
if grep -Ev ' \./usr(/|$)| \./$' <<<"$contents"; then fail "files outside /usr"; fi

dpkg-deb -x "$deb" "$tmp/root"
grep -qx "ExecStart=/usr/bin/ferrule" "$tmp/root/usr/lib/systemd/user/ferrule-web.service" ||
  fail "unit's ExecStart"
[ "$("$tmp/root/usr/bin/ferrule" --version)" = "ferrule $version" ] || fail "packaged --version"
serves_web "$tmp/root/usr/bin/ferrule" "$tmp/run" "$version"
echo "$(basename "$deb"): all checks passed"
