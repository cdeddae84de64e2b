#!/bin/sh
# render_cost.sh [BUILD_DIR]: instructions per rendering case (full frames of a representative
# scene and of the fifteen screens, clock change, image toggle, pill focus), counted by callgrind.
# Build first: cmake --build --preset release --target render_cost
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
exe=$build/bench/render_cost
[ -x "$exe" ] || { echo "render_cost.sh: $exe not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "render_cost.sh: valgrind is needed" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The screens name their pictures under the installed asset folder.
"$root/display/src/ui/screens/tests/run_with_assets.sh" "$root/assets" \
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.%p" "$exe" >"$out/log" 2>&1 ||
    { cat "$out/log" >&2; exit 1; }
printf '%-28s %14s %10s\n' case instructions redrawn
for f in "$out"/cg.*.*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    ir=$(sed -n 's/^summary: //p;s/^totals: //p' "$f" | head -n 1 | cut -d' ' -f1)
    share=$(sed -n "s|^case $name  *redrawn *\([0-9.]*\) %.*|\1|p" "$out/log")
    printf '%s %-28s %14s %9s%%\n' "${f##*.}" "$name" "$ir" "$share"
done | sort -n | cut -d' ' -f2-
