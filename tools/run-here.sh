#!/usr/bin/env bash
# Runs one display program of the build tree by hand, as on the station, on the headless display.
# The build is installed into a staging tree, and in private mount and IPC namespaces (as root, or
# in a user namespace of its own) that tree's assets and catalogues are at their fixed place under
# /usr/share/qvn, a private /tmp holds the station's integration parameters file, /dev/mqueue is
# fresh and no DRM card or side-key device is seen. The host is not changed.
#
#   tools/run-here.sh [--build-dir DIR] [--no-build] quillon|brisel
#
#   --build-dir DIR  build tree (default build/release)
#   --no-build       use the build tree as it is (default: bring it up to date first, with
#                    QVN_JOBS jobs when set, as tools/build.sh)
#
# The program runs until it ends or is stopped (Ctrl-C), with the en_GB and de_DE locales built
# into the build tree (LOCPATH=<build>/locale, LANG=en_GB.UTF-8), and
#   QVN_STORE_SCENARIO        as set, else tools/demo/by-hand.json (a card, a charging session,
#                             the station free again; quillon only)
#   LV_HEADLESS_SNAPSHOT_DIR  as set, else <build>/here/<program>/snapshots (emptied first): the
#                             PNG snapshots, latest.png the screen shown; refused when the run
#                             would keep them to itself (/tmp itself, or under /dev or /usr/share)
# Other settings pass as set (QVN_LOG_CONFIG, LV_HEADLESS_SNAPSHOT_KEEP, QVN_HMI_KEY_FEED, ...).
#
# Exit status: the program's; 2 for a wrong call, a missing build or a snapshot folder the run
# cannot keep; 77 when the namespaces or the mounts of the run are not allowed here (the line
# says which).
set -euo pipefail

tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
root="$(dirname "$tools")"
# shellcheck source=tools/common.sh
. "$tools/common.sh"

if [ "${1:-}" = "--inside" ]; then
  # Second stage, inside the namespaces: make the fixed paths the run's own, then the program.
  : "${HERE_RUN:?}" "${HERE_PROGRAM:?}" "${HERE_BUILD:?}"
  keep=("$root" "$HERE_BUILD" "$HERE_RUN" "$PWD" "${LV_HEADLESS_SNAPSHOT_DIR:-}" "${QVN_STORE_SCENARIO:-}")
  qvn_enter_station "$HERE_RUN/stage" "$HERE_RUN/.ns" "${keep[@]}"
  export LOCPATH="$HERE_BUILD/locale" LANG=en_GB.UTF-8
  exec "$HERE_RUN/stage/usr/local/bin/$HERE_PROGRAM"
fi

build="$root/build/release"
do_build=1
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir)
      if [ $# -lt 2 ] || [ -z "$2" ]; then echo "run-here: $1 needs a folder (see --help)" >&2; exit 2; fi
      build="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    quillon|brisel)
      if [ -n "$program" ]; then echo "run-here: one program at a time" >&2; exit 2; fi
      program="$1"; shift ;;
    *) echo "run-here: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ -z "$program" ]; then echo "run-here: name the program: quillon or brisel (see --help)" >&2; exit 2; fi
build_dir="$build"
build="$(cd "$build" 2>/dev/null && pwd -P)" && [ -f "$build/CMakeCache.txt" ] ||
  { echo "run-here: no build tree in $build_dir; build first: tools/build.sh release" >&2; exit 2; }

if [ "$do_build" = 1 ]; then
  qvn_build_jobs run-here || exit 2
  cmake --build "$build" "${build_jobs[@]}"
fi
if [ ! -e "$build/locale/en_GB.UTF-8/LC_CTYPE" ]; then
  echo "run-here: $build/locale is missing; build the tree first (tools/build.sh release)" >&2
  exit 2
fi
run="$build/here/$program"
# Paths as the program will see them: absolute, since it starts in the namespaces.
if [ "$program" = quillon ]; then
  QVN_STORE_SCENARIO="$(realpath -m "${QVN_STORE_SCENARIO:-$tools/demo/by-hand.json}")"
  export QVN_STORE_SCENARIO
fi
if [ -n "${LV_HEADLESS_SNAPSHOT_DIR:-}" ]; then
  LV_HEADLESS_SNAPSHOT_DIR="$(realpath -m "$LV_HEADLESS_SNAPSHOT_DIR")"
  if ! qvn_kept "$LV_HEADLESS_SNAPSHOT_DIR"; then
    echo "run-here: snapshots in $LV_HEADLESS_SNAPSHOT_DIR would be lost with the run's own /tmp, /dev or /usr/share; name a folder of its own, such as /tmp/snapshots" >&2
    exit 2
  fi
else
  LV_HEADLESS_SNAPSHOT_DIR="$run/snapshots"
fi
export LV_HEADLESS_SNAPSHOT_DIR
if ! qvn_station_probe "$root" "$build" "$run" "$PWD" "$LV_HEADLESS_SNAPSHOT_DIR" "${QVN_STORE_SCENARIO:-}"; then
  echo "run-here: the run's namespaces and mounts are not allowed here (${unshare_cmd[*]}): $probe_error" >&2
  exit 77
fi

mkdir -p "$run"
rm -rf "$run/stage" "$run/.ns"
qvn_stage "$build" "$run/stage" "$run/install.log"
if [ "$LV_HEADLESS_SNAPSHOT_DIR" = "$run/snapshots" ]; then
  rm -rf "$LV_HEADLESS_SNAPSHOT_DIR"
  mkdir -p "$LV_HEADLESS_SNAPSHOT_DIR"
fi
echo "run-here: $program, snapshots in $LV_HEADLESS_SNAPSHOT_DIR${QVN_STORE_SCENARIO:+, scenario $QVN_STORE_SCENARIO}" >&2

HERE_RUN="$run" HERE_PROGRAM="$program" HERE_BUILD="$build" exec "${unshare_cmd[@]}" "$tools/run-here.sh" --inside
