#!/usr/bin/env bash
# Runs the splash screen and the display program as on the station, on the headless display:
# brisel shows the splash screen, quillon takes the display over and plays a whole charging
# session from tools/demo/scenario.json, with side keys pressed through a key feed. Writes the
# numbered frames of every change of the screen and a contact sheet into a folder named at the
# end. The host is not changed: the programs run from a staging install in the build tree, in
# private mount and IPC namespaces where the fixed paths (/usr/share/qvn, /tmp, /dev/mqueue) are
# the run's own.
#
#   tools/run-demo.sh [--build-dir DIR] [--out DIR] [--no-build] [--fast] [--check]
#
#   --build-dir DIR  build tree (default build/release)
#   --out DIR        folder of the run (default <build>/demo/run-<date>-<time>); emptied first
#   --no-build       use the build tree as it is (default: bring it up to date first, with
#                    QVN_JOBS jobs when set, as tools/build.sh)
#   --fast           keys and steps at the pace of the check (about two minutes, most of it the
#                    two 30 s timeouts), not at a pace to watch (about five minutes)
#   --check          end with status 1 unless the screens, transaction states, hand-over and
#                    data-store writes are those of the scenario (they are always checked and
#                    written to check.txt; without --check a mismatch is only reported)
#
# Exit status: 0 when the run wrote its frames, contact sheet and check.txt (and, with --check,
# the check found nothing); 1 when any of them is missing, with or without --check; 2 for a wrong
# call, a missing build or a run folder that cannot be written; 77 when the namespaces or the
# mounts of the run are not allowed here (the line says which).
set -euo pipefail

tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
root="$(dirname "$tools")"
demo="$tools/demo"
# shellcheck source=tools/common.sh
. "$tools/common.sh"

if [ "${1:-}" = "--inside" ]; then
  # Second stage, inside the namespaces: make the fixed paths the run's own, then drive.
  : "${DEMO_RUN:?}" "${DEMO_STAGE:?}" "${DEMO_BUILD:?}"
  qvn_enter_station "$DEMO_STAGE" "$DEMO_RUN/.ns" "$root" "$DEMO_BUILD" "$DEMO_RUN"
  exec python3 "$demo/drive.py" --run "$DEMO_RUN" --bin "$DEMO_STAGE/usr/local/bin" --demo "$demo" \
    --locpath "$DEMO_BUILD/locale" --drm-handover "$DEMO_BUILD/tools/libqvn-demo-drm-handover.so" \
    --pace "${DEMO_PACE:-slow}"
fi

build="$root/build/release"
out=""
do_build=1
check=0
pace=slow
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir|--out)
      if [ $# -lt 2 ] || [ -z "$2" ]; then echo "run-demo: $1 needs a folder (see --help)" >&2; exit 2; fi
      if [ "$1" = --out ]; then out="$2"; else build="$2"; fi
      shift 2 ;;
    --no-build) do_build=0; shift ;;
    --fast) pace=fast; shift ;;
    --check) check=1; shift ;;
    -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    *) echo "run-demo: unknown argument $1" >&2; exit 2 ;;
  esac
done
build_dir="$build"
build="$(cd "$build" 2>/dev/null && pwd -P)" && [ -f "$build/CMakeCache.txt" ] ||
  { echo "run-demo: no build tree in $build_dir; build first: tools/build.sh release" >&2; exit 2; }

if [ "$do_build" = 1 ]; then
  qvn_build_jobs run-demo || exit 2
  cmake --build "$build" "${build_jobs[@]}"
fi
for needed in "$build/locale/en_GB.UTF-8/LC_CTYPE" "$build/locale/de_DE.UTF-8/LC_CTYPE" \
              "$build/tools/qvn-contact-sheet" "$build/tools/libqvn-demo-drm-handover.so" \
              "$build/tools/demo-locales/de_DE/LC_MESSAGES/quillon.mo"; do
  if [ ! -e "$needed" ]; then
    echo "run-demo: $needed is missing; build the tree first (tools/build.sh release)" >&2
    exit 2
  fi
done

if [ -z "$out" ]; then
  out="$build/demo/run-$(date +%Y%m%d-%H%M%S)"
fi
out="$(realpath -m "$out")"
if ! qvn_writable "$out"; then
  echo "run-demo: the run folder $out cannot be made or written here; name another (--out)" >&2
  exit 2
fi
# Only an empty folder or an earlier run's is emptied.
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -e "$out/.demo-run" ]; then
  echo "run-demo: $out holds other files; name an empty or new folder" >&2
  exit 2
fi
if ! qvn_kept "$out"; then
  echo "run-demo: a run folder $out would be lost with the run's own /tmp, /dev or /usr/share; name a folder of its own" >&2
  exit 2
fi
if ! qvn_station_probe "$root" "$build" "$out"; then
  echo "run-demo: the run's namespaces and mounts are not allowed here (${unshare_cmd[*]}): $probe_error" >&2
  exit 77
fi
mkdir -p "$out"
out="$(cd "$out" && pwd -P)"
rm -rf "${out:?}"/* "$out/.ns"
touch "$out/.demo-run"
stage="$out/stage"

qvn_stage "$build" "$stage" "$out/install.log"
# The demo's German texts, for the part of the session shown in German.
cp -r "$build/tools/demo-locales/de_DE" "$stage/usr/share/qvn/zavi/display/locales/"

set +e
DEMO_RUN="$out" DEMO_STAGE="$stage" DEMO_BUILD="$build" DEMO_PACE="$pace" "${unshare_cmd[@]}" "$tools/run-demo.sh" --inside
status=$?
set -e
rmdir "$out/.ns" 2>/dev/null || true
rm -rf "$stage" "$out/snapshots-splash" "$out/snapshots-display" "$out/keys.fifo" "$out"/gate-*

shopt -s nullglob
frames=("$out"/frames/*.png)
sheet=""
if [ "${#frames[@]}" -gt 0 ] &&
   "$build/tools/qvn-contact-sheet" --labels "$out/frames/labels.txt" "$out/contact-sheet.png" "${frames[@]}"; then
  sheet=", contact sheet $out/contact-sheet.png"
fi
echo "run-demo: ${#frames[@]} frames in $out/frames$sheet"
# What the run reports must be there: without it the run failed, whatever was asked.
missing=()
[ "${#frames[@]}" -gt 0 ] || missing+=(frames)
[ -n "$sheet" ] || missing+=(contact-sheet.png)
[ -s "$out/check.txt" ] || missing+=(check.txt)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "run-demo: the run failed (status $status): no ${missing[*]} in $out; see its logs there" >&2
  echo "$out"
  exit 1
fi
echo "run-demo: logs, screens.txt and check.txt in $out"
if [ "$status" != 0 ]; then
  echo "run-demo: the run did not go as the scenario says, see $out/check.txt" >&2
fi
echo "$out"
if [ "$status" != 0 ] && [ "$check" = 1 ]; then
  exit 1
fi
exit 0
