#!/usr/bin/env bash
# Configures and builds one preset (release by default); further arguments go to cmake --build
# (tools/build.sh tsan --target threads-tests builds only the tests labelled threads).
#
#   tools/build.sh [PRESET [CMAKE BUILD ARGS...]]
#
# PRESET: one of the build presets of CMakePresets.json; another name is refused with their list.
# QVN_JOBS=N limits the build to N jobs (default: every core).
#
# Exit status: cmake's; 2, before anything is configured, for a preset that does not exist or a
# QVN_JOBS that is no positive number.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh
case "${1:-}" in
  -h|--help) qvn_usage "$0"; exit 0 ;;
esac
preset="${1:-release}"
qvn_preset build build "$preset" || exit 2
qvn_build_jobs build || exit 2
echo "build: configuring and building the $preset preset${QVN_JOBS:+ with $QVN_JOBS jobs}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${build_jobs[@]}" "${@:2}"
