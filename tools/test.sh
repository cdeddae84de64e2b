#!/usr/bin/env bash
# Runs the whole test suite of one preset (release by default); further arguments go to ctest
# (tools/test.sh release -R demo_run). A run in which no test matched fails.
#
#   tools/test.sh [PRESET [CTEST ARGS...]]
#
# PRESET: one of the test presets of CMakePresets.json, built before (tools/build.sh PRESET);
# another name is refused with their list. QVN_JOBS=N runs N tests at a time (default: every
# core).
#
# Exit status: ctest's (1 as well when ThreadSanitizer reported anything under tsan); 2, before
# any test runs, for a preset that does not exist or was not built, or a QVN_JOBS that is no
# positive number.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh
case "${1:-}" in
  -h|--help) qvn_usage "$0"; exit 0 ;;
esac
preset="${1:-release}"
qvn_preset test test "$preset" || exit 2
jobs="${QVN_JOBS:-$(nproc)}"
qvn_positive test QVN_JOBS "$jobs" || exit 2
if [ ! -f "build/$preset/CMakeCache.txt" ]; then
  echo "test: no build tree in build/$preset; build first: tools/build.sh $preset" >&2
  exit 2
fi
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
