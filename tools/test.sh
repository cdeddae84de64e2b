#!/usr/bin/env bash
# Runs the whole test suite of one preset (release by default); further arguments go to ctest.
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
"${runner[@]}" ctest --preset "$preset" -j "$jobs" "${@:2}"
