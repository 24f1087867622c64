# Shared by the set-up scripts: package lists and the build.
# Debian packages the build and the application need.
RUN_PACKAGES=(g++ ccache cmake make pkg-config nlohmann-json3-dev libsecret-1-dev gnome-keyring dbus git
              libmicrohttpd-dev libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev xdg-utils
              librsvg2-bin)
# Further packages the test suite and the benchmarks need (Xvfb, ImageMagick and xprop for
# the window's tests, chromium and the CJK fonts for the page's browser tests and screenshots,
# cpp-httplib as the web mode tests' HTTP client; the validators of the installed desktop
# entry and metainfo, and dpkg-dev and file for building and checking the Debian package).
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev libcpp-httplib-dev jq hyperfine xvfb imagemagick chromium
               fonts-noto-cjk desktop-file-utils appstream dpkg-dev file x11-utils)

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the packages that are not installed yet; quick when nothing is missing.
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ ! -f /var/lib/apt/.ferrule-updated ] || [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v lock)" ]; then
    apt-get update -qq && touch /var/lib/apt/.ferrule-updated
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Node.js and npm: the machine may bring its own build, whose npm is not a
# separate package; only install Debian's when the commands are missing.
install_node() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  install_packages nodejs npm
}

# npm packages from a committed lock file; skipped when the lock has not changed.
npm_install() {
  local dir=$1
  [ -f "$dir/package-lock.json" ] || return 0
  if [ -d "$dir/node_modules" ] && cmp -s "$dir/package-lock.json" "$dir/node_modules/.package-lock.json.installed"; then
    return 0
  fi
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) &&
    cp "$dir/package-lock.json" "$dir/node_modules/.package-lock.json.installed"
}

# build DIR [cmake options...]
# With ccache the second build of a clone, or of another clone on the same machine, is quick;
# paths are hashed relative to the tree so that clones in other folders share the cache.
build() {
  local dir=$1
  shift
  local launcher=()
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$ROOT/$dir" "${launcher[@]}" "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j"$(nproc)"
}
