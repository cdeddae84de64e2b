#!/usr/bin/env bash
# Runs the whole test suite of one preset (release by default).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
jobs="$(nproc)"
ctest --preset "$preset" -j "$jobs" "${@:2}"
