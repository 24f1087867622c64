# Shared by the benchmark scripts (sourced): argument and prerequisite checks.

# need_build_dir "USAGE" "$@": the first argument names the build folder.
need_build_dir() {
  if [ $# -lt 2 ]; then
    echo "usage: $0 $1" >&2
    exit 64
  fi
}

# need_programs TARGETS BUILD PROGRAM...: each program must have been built.
need_programs() {
  targets=$1
  dir=$2
  shift 2
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "$0: $program is missing; build $targets in $dir" >&2
      exit 1
    fi
  done
}

# need_tools TOOL...: each tool must be installed.
need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
  done
}
