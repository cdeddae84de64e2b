#!/usr/bin/env bash
# What tools/run-here.sh and tools/run-demo.sh refuse, and that they say so: a snapshot or run
# folder the run would keep to itself (status 2, one line); mounts of the run that are refused
# here (status 77 and the refusal, found by trying the run's own mounts: a stand-in for mount
# refuses the one over /dev); and a demo run that fails once started (status 1, naming what it
# did not write, with or without --check).
#   run-scripts-refusals-test.sh BUILD_DIR    exit 77: the run's mounts are not allowed here
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 1 ] || { echo "run-scripts-refusals-test: one argument, the build tree (see --help)" >&2; exit 2; }
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
build="$(cd "$1" && pwd -P)"
work="$build/tools/run-scripts-refusals"
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=tools/common.sh
. "$tools/common.sh"
if ! qvn_station_probe "$tools" "$build"; then
  echo "run-scripts-refusals-test: the run's mounts are not allowed here: $probe_error" >&2
  exit 77
fi

failed=0
# expect STATUS PATTERN COMMAND...: COMMAND ends with STATUS and writes one line to standard error
# that holds PATTERN (grep -E). expect_last: that line is the last of several.
expect() { _expect 1 "$@"; }
expect_last() { _expect "" "$@"; }
_expect() {
  local lines="$1" want="$2" pattern="$3" status=0
  shift 3
  "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  if [ "$status" != "$want" ] || { [ -n "$lines" ] && [ "$(wc -l <"$work/err")" != "$lines" ]; } ||
     ! tail -n 1 "$work/err" | grep -Eq -- "$pattern"; then
    echo "FAIL: $* ended with $status (expected $want and ${lines:-a last} line matching '$pattern'); its standard error:"
    cat "$work/err"
    failed=1
  fi
}

# Snapshots the run keeps to itself.
for dir in /tmp /tmp/ /tmp/. /dev/shm /usr/share/qvn; do
  expect 2 "^run-here: snapshots in .* would be lost" \
    env LV_HEADLESS_SNAPSHOT_DIR="$dir" "$tools/run-here.sh" --build-dir "$build" --no-build quillon
done
expect 2 "^run-demo: a run folder /dev/shm/demo would be lost" \
  "$tools/run-demo.sh" --build-dir "$build" --no-build --fast --out /dev/shm/demo

# A stand-in for mount that refuses the mount over /dev once FAKE_MOUNT_ALLOW of them were let
# through (counted in FAKE_MOUNT_COUNT), and passes everything else to the real one. An exported
# function, which the scripts' shells take before the program: a file could lie under the /tmp
# that the run replaces.
mount() {
  local last n
  for last in "$@"; do :; done
  if [ "$last" = /dev ]; then
    n=$(cat "$FAKE_MOUNT_COUNT" 2>/dev/null || echo 0)
    echo $((n + 1)) >"$FAKE_MOUNT_COUNT"
    if [ "$n" -ge "$FAKE_MOUNT_ALLOW" ]; then echo "mount: /dev: refused by the test" >&2; return 32; fi
  fi
  command mount "$@"
}
export -f mount
refused=(env FAKE_MOUNT_COUNT="$work/count" FAKE_MOUNT_ALLOW=0)

expect 77 "^run-here: the run's namespaces and mounts are not allowed here .*: mount: /dev: refused by the test$" \
  "${refused[@]}" "$tools/run-here.sh" --build-dir "$build" --no-build brisel
expect 77 "^run-demo: the run's namespaces and mounts are not allowed here .*: mount: /dev: refused by the test$" \
  "${refused[@]}" "$tools/run-demo.sh" --build-dir "$build" --no-build --fast --out "$work/demo"
[ ! -e "$work/demo" ] || { echo "FAIL: the refused demo run made its folder"; failed=1; }

# The probe passes, the run's own mounts are refused: no frames, no contact sheet, no check.
for check in "" --check; do
  rm -f "$work/count"
  expect_last 1 "^run-demo: the run failed \(status [0-9]+\): no frames contact-sheet.png check.txt in " \
    env FAKE_MOUNT_COUNT="$work/count" FAKE_MOUNT_ALLOW=1 \
    "$tools/run-demo.sh" --build-dir "$build" --no-build --fast $check --out "$work/demo"
  if grep -q "check.txt in\|see .*check.txt" "$work/out"; then
    echo "FAIL: run-demo $check reported what it did not write:"
    cat "$work/out"
    failed=1
  fi
done

[ "$failed" = 0 ] && echo "run-scripts-refusals-test: every refusal as expected"
exit "$failed"
