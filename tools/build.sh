#!/usr/bin/env bash
# Configures and builds one preset (release by default); further arguments go to cmake --build
# (tools/build.sh tsan --target threads-tests builds only the tests labelled threads).
#   tools/build.sh [PRESET [CMAKE BUILD ARGS...]]   QVN_JOBS=N limits the build to N jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh
preset="${1:-release}"
qvn_build_jobs build || exit 2
echo "build: configuring and building the $preset preset${QVN_JOBS:+ with $QVN_JOBS jobs}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${build_jobs[@]}" "${@:2}"
