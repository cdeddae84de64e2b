#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang 14, libFuzzer, ASan + UBSan), replays every
# target's seed corpus and regression inputs, then fuzzes each target for a fixed time, two at a
# time. Any crash, sanitizer report, leak or hang fails the run.
#
#   tools/fuzz.sh [seconds per target, default 20] [target name ...]
#   FUZZ_JOBS=4 tools/fuzz.sh 3600            # an hour each, four at a time
#
# QVN_JOBS=N limits the build to N jobs (as tools/build.sh). Exit status 2, before anything is
# built: seconds that are not a positive whole number, a FUZZ_JOBS or QVN_JOBS that is no
# positive number, or a target name the build does not have.
#
# New inputs found while fuzzing go to build/fuzz/work/<target>/ (not into the tree); a crash
# leaves its input as build/fuzz/work/<target>/crash-* and the log in build/fuzz/logs/. To keep a
# fixed bug fixed, copy its input into the target's regressions folder.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh
case "${1:-}" in
  -h|--help) qvn_usage "$0"; exit 0 ;;
esac

seconds=20
if [ $# -gt 0 ]; then seconds=$1; shift; fi
only=("$@")
jobs=${FUZZ_JOBS:-2}
# libFuzzer reads a -max_total_time it cannot parse as 0, which means no limit.
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" =~ ^0+$ ]]; then
  echo "fuzz: the seconds per target must be a positive whole number, not '$seconds' (tools/fuzz.sh [seconds] [target ...])" >&2
  exit 2
fi
qvn_positive fuzz FUZZ_JOBS "$jobs" || exit 2
qvn_build_jobs fuzz || exit 2

out=build/fuzz
# Configuring lists the targets (fuzzers.txt); names are checked before anything is built.
cmake --preset fuzz >/dev/null
for name in "${only[@]}"; do
  if ! awk -F'|' -v name="$name" '$1 == name { found = 1 } END { exit !found }' "$out/fuzzers.txt"; then
    echo "fuzz: no fuzz target '$name'; the targets: $(cut -d'|' -f1 "$out/fuzzers.txt" | sort | paste -sd' ')" >&2
    exit 2
  fi
done
cmake --build --preset fuzz "${build_jobs[@]}"

mkdir -p "$out/logs" "$out/work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Queues of the ipc target live in an IPC namespace of their own where that is allowed.
isolate=()
if unshare --ipc true 2>/dev/null; then isolate=(unshare --ipc); fi

# run_target name binary corpus regressions
run_target() {
    local name=$1 bin=$2 corpus=$3 regressions=$4
    local log="$out/logs/$name.log" work="$out/work/$name"
    mkdir -p "$work"
    {
        # Every seed and regression input once, whole (a folder would be cut to -max_len).
        local inputs=()
        while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$corpus" ${regressions:+"$regressions"} -type f -print0 | sort -z)
        echo "== $name: replaying ${#inputs[@]} inputs"
        # Without input arguments libFuzzer would start fuzzing for ever.
        if [ ${#inputs[@]} -gt 0 ]; then "${isolate[@]}" "$bin" -timeout=25 -rss_limit_mb=2048 "${inputs[@]}"; fi &&
        echo "== $name: fuzzing for $seconds s" &&
        "${isolate[@]}" "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$work/" "$work" "$corpus"
    } >"$log" 2>&1
}

failed=0
declare -A names=()
while IFS='|' read -r name bin corpus regressions; do
    [ -n "$name" ] || continue
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
    names[$name]="$bin|$corpus|$regressions"
done < "$out/fuzzers.txt"

status_dir="$out/status"
rm -rf "$status_dir" && mkdir -p "$status_dir"
running=0
for name in $(printf '%s\n' "${!names[@]}" | sort); do
    IFS='|' read -r bin corpus regressions <<<"${names[$name]}"
    if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    ( if run_target "$name" "$bin" "$corpus" "$regressions"; then touch "$status_dir/$name.ok"; fi ) &
    running=$((running + 1))
done
wait || true

for name in $(printf '%s\n' "${!names[@]}" | sort); do
    if [ -e "$status_dir/$name.ok" ]; then
        echo "fuzz $name: ok ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out/logs/$name.log" | grep -o '[0-9]*$' || echo '?') runs)"
    else
        failed=1
        echo "fuzz $name: FAILED, end of $out/logs/$name.log:"
        tail -n 40 "$out/logs/$name.log"
    fi
done
exit $failed
