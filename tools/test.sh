#!/usr/bin/env bash
# Runs the whole test suite of one preset (release by default); further arguments go to ctest.
# A run in which no test matched fails.
#   tools/test.sh [PRESET [CTEST ARGS...]]   QVN_JOBS=N runs N tests at a time (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
jobs="${QVN_JOBS:-$(nproc)}"
case "$jobs" in
  ''|*[!0-9]*|0) echo "test: QVN_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
runner=()
# The armhf tests run under qemu; the process tests exec armhf programs themselves.
if [ "$preset" = armhf ]; then runner=(tools/with-arm-binfmt.sh); fi
# ThreadSanitizer's reports go to files (the preset's log_path), one per process that had any.
reports="build/$preset/tsan-reports"
if [ "$preset" = tsan ]; then
  if [ ! -d "$reports" ]; then echo "test: $reports is missing: configure the tsan preset again" >&2; exit 2; fi
  rm -f "$reports"/report.*
fi
status=0
"${runner[@]}" ctest --preset "$preset" -j "$jobs" "${@:2}" || status=$?
# The presets make a run without tests fail (a filter or label that matches nothing, tests that
# were not built); say so plainly rather than leave it to ctest's short line.
if [ "$status" -ne 0 ] && ctest --preset "$preset" -N "${@:2}" 2>/dev/null | grep -qx 'Total Tests: 0'; then
  what="the $preset preset"
  if [ $# -gt 1 ]; then what="$what matches: ${*:2}"; else what="$what was found"; fi
  echo "test: no test of $what; a run without tests fails" >&2
fi
if [ "$preset" = tsan ] && compgen -G "$reports/report.*" >/dev/null; then
  cat "$reports"/report.* >&2
  echo "test: ThreadSanitizer reported the above (files in $reports)" >&2
  status=1
fi
exit "$status"
