#!/usr/bin/env bash
# tools/run-here.sh as the README gives it: quillon starts on the by-hand scenario with its assets,
# catalogues and locale, draws the screens of the session into the default snapshot folder, and
# ends on a stop signal (SIGTERM here: a job started in the background of a script ignores
# SIGINT, the signal of Ctrl-C).
#   run-here-test.sh BUILD_DIR        exit 77: the run's namespaces or mounts are not allowed here
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 1 ] || { echo "run-here-test: one argument, the build tree (see --help)" >&2; exit 2; }
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
build="$(cd "$1" && pwd -P)"
log="$build/here/run-here-test.log"
snapshots="$build/here/quillon/snapshots"
mkdir -p "$build/here"

env -u QVN_STORE_SCENARIO -u LV_HEADLESS_SNAPSHOT_DIR "$tools/run-here.sh" --build-dir "$build" --no-build quillon \
  2>"$log" &
pid=$!
fail() {
  echo "run-here-test: $1; its standard error:" >&2
  cat "$log" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

# The run stages the build first; then the program reads the scenario's station, free, and draws.
for _ in $(seq 1200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0; wait "$pid" || status=$?
    [ "$status" = 77 ] && exit 77
    fail "ended with status $status before drawing"
  fi
  if grep -q "Transaction state changed on Evse\[1\] from UNKNOWN to available" "$log" 2>/dev/null &&
     [ -s "$snapshots/latest.png" ]; then
    break
  fi
  sleep 0.1
done
[ -s "$snapshots/latest.png" ] || fail "no snapshot in $snapshots within 120 s"
grep -q "Set language to en_GB" "$log" || fail "no language set"
# Nothing missing (assets, catalogues, locale, integration parameters): no warning or error but
# the refresh asked for by the language set before the first screen.
if grep -E "\] \[(warning|error|critical)\] " "$log" | grep -v "ScreenIdNoScreen is not a valid screen id" >&2; then
  fail "it logged the warnings or errors above"
fi

kill -TERM "$pid"
status=0; wait "$pid" || status=$?
# The program ends by the signal's default action (no handler of its own).
[ "$status" = $((128 + 15)) ] || fail "status $status after SIGTERM, not that of the signal"
echo "run-here-test: quillon drew $snapshots/latest.png and ended on SIGTERM"
