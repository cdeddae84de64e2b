#!/usr/bin/env bash
# Runs the whole test suite of one preset (release by default).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
jobs="$(nproc)"
runner=()
# The armhf tests run under qemu; the process tests exec armhf programs themselves.
if [ "$preset" = armhf ]; then runner=(tools/with-arm-binfmt.sh); fi
"${runner[@]}" ctest --preset "$preset" -j "$jobs" "${@:2}"
