#!/usr/bin/env bash
# Configures and builds one preset (release by default); further arguments go to cmake --build
# (tools/build.sh tsan --target threads-tests builds only the tests labelled threads).
#   tools/build.sh [PRESET [CMAKE BUILD ARGS...]]   QVN_JOBS=N limits the build to N jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
jobs=()
if [ -n "${QVN_JOBS:-}" ]; then
  case "$QVN_JOBS" in
    ''|*[!0-9]*|0) echo "build: QVN_JOBS must be a positive number, not '$QVN_JOBS'" >&2; exit 2 ;;
  esac
  jobs=(--parallel "$QVN_JOBS")
fi
echo "build: configuring and building the $preset preset${QVN_JOBS:+ with $QVN_JOBS jobs}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${jobs[@]}" "${@:2}"
