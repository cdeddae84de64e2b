#!/usr/bin/env bash
# The 32-bit time import check itself: it fails for what it cannot read and for the library
# calls it must flag, and passes a program without them.
# usage: time64-imports-check-test.sh <check script> <readelf> <steady-clock probe>
#        <system-clock probe> <file-status probe>
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 5 ] || { echo "time64-imports-check-test: five arguments (see --help)" >&2; exit 2; }
check="$1" readelf="$2" clean="$3" wallClock="$4" fileStatus="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'not a program\n' >"$work/notes.txt"

failures=0
# expect <what> <exit status 0 or 1> <text the output must hold> <readelf> <file>
expect() {
  local what="$1" want="$2" text="$3" out status=0
  out="$("$check" "${@:4}" 2>&1)" || status=$?
  if [ "$status" -ne "$want" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAIL $what: exit status $status (want $want), output:"
    printf '%s\n' "$out" | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

expect "a program without 32-bit time calls" 0 "no 32-bit time calls imported by 1 files" "$readelf" "$clean"
expect "a file that is not ELF" 1 "$work/notes.txt: cannot read its dynamic symbols" "$readelf" "$work/notes.txt"
expect "a missing file" 1 "$work/missing: cannot read its dynamic symbols" "$readelf" "$work/missing"
expect "a readelf that fails" 1 "$clean: cannot read its dynamic symbols" false "$clean"
expect "a missing readelf" 1 "$clean: cannot read its dynamic symbols" "$work/no-readelf" "$clean"
expect "system_clock::now()" 1 "std::chrono::_V2::system_clock::now()" "$readelf" "$wallClock"
expect "std::filesystem::status" 1 "std::filesystem::status(" "$readelf" "$fileStatus"
expect "one bad file among good ones" 1 "$wallClock imports library calls" "$readelf" "$clean" "$wallClock" "$clean"
exit $((failures > 0))
