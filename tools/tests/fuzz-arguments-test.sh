#!/usr/bin/env bash
# tools/fuzz.sh refuses seconds that are not a positive whole number with one line and status 2,
# before it configures or builds anything (libFuzzer would read such a -max_total_time as no limit).
# A stand-in for cmake ends the script at once should it get that far.
#   fuzz-arguments-test.sh FUZZ_SCRIPT
set -uo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 1 ] || { echo "fuzz-arguments-test: one argument, tools/fuzz.sh (see --help)" >&2; exit 2; }
failed=0
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
err="$tmp/err"
mkdir "$tmp/bin"
printf '#!/bin/sh\necho "cmake called: $*" >&2\nexit 99\n' >"$tmp/bin/cmake"
chmod +x "$tmp/bin/cmake"
for seconds in fuzz_png 0 00 -5 1.5 "" " 20" 20s; do
  status=0
  out="$(PATH="$tmp/bin:$PATH" "$1" "$seconds" fuzz_png 2>"$err" </dev/null)" || status=$?
  if [ "$status" != 2 ] || [ -n "$out" ] || [ "$(wc -l <"$err")" != 1 ] ||
     ! grep -q "^fuzz: the seconds per target must be a positive whole number, not '$seconds'" "$err"; then
    echo "FAIL: tools/fuzz.sh '$seconds' ended with $status; standard output: '$out'; standard error:"
    cat "$err"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "fuzz-arguments-test: every wrong number of seconds refused"
exit "$failed"
