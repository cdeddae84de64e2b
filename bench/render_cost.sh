#!/bin/sh
# render_cost.sh [BUILD_DIR [OTHER_BUILD_DIR]]: instructions per rendering case (primitives, full
# frames of a representative scene and of the fifteen screens, clock change, image toggle, pill
# focus, the animations of the screens and the splash), counted by callgrind over every thread.
# With a second build directory (the same sources built against another graphics library,
# -DLVGL_SOURCE_DIR=...) both are run and compared. A case in which one library ran the theme's
# style transitions and the other did not (render_cost marks it) does different work on the two
# sides: it gets no ratio, only a note.
# Build first: cmake --build --preset release --target render_cost
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind >/dev/null || { echo "render_cost.sh: valgrind is needed" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# count BUILD_DIR TAG: writes "case instructions redrawn% mark" lines to $out/TAG.txt (mark:
# "transitions" or "-")
count() {
    exe=$1/bench/render_cost
    [ -x "$exe" ] || { echo "render_cost.sh: $exe not built" >&2; exit 1; }
    mkdir "$out/$2"
    # The screens name their pictures under the installed asset folder.
    "$root/display/src/ui/screens/tests/run_with_assets.sh" "$root/assets" \
        valgrind --tool=callgrind --callgrind-out-file="$out/$2/cg.%p" "$exe" >"$out/$2/log" 2>&1 ||
        { cat "$out/$2/log" >&2; exit 1; }
    # Each case is dumped twice: "-" ends what came before it (on every thread), its own name
    # holds the case alone. The dump at the program's end has no name.
    for f in "$out/$2"/cg.*.*; do
        name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
        case $name in "" | -) continue ;; esac
        ir=$(sed -n 's/^summary: //p;s/^totals: //p' "$f" | head -n 1 | cut -d' ' -f1)
        share=$(sed -n "s|^case $name  *redrawn *\([0-9.]*\) %.*|\1|p" "$out/$2/log")
        mark=$(sed -n "s|^case $name  *redrawn .* us  *\(transitions\)\$|\1|p" "$out/$2/log")
        printf '%s %s %s %s %s\n' "${f##*.}" "$name" "$ir" "$share" "${mark:--}"
    done | sort -n | cut -d' ' -f2- >"$out/$2.txt"
}

count "${1:-$root/build/release}" a
if [ $# -lt 2 ]; then
    printf '%-28s %14s %10s\n' case instructions redrawn
    while read -r name ir share mark; do
        note=
        [ "$mark" = - ] || note="  style transitions ran"
        printf '%-28s %14s %9s%%%s\n' "$name" "$ir" "$share" "$note"
    done <"$out/a.txt"
    exit 0
fi
count "$2" b
printf '%-28s %14s %14s %7s\n' case "${1##*/}" "${2##*/}" ratio
while read -r name ir share mark; do
    other=$(sed -n "s|^$name \([0-9]*\) .*|\1|p" "$out/b.txt")
    other_mark=$(sed -n "s|^$name [0-9]* [0-9.]* \(.*\)|\1|p" "$out/b.txt")
    if [ -n "$other" ] && [ "$mark" != "${other_mark:--}" ]; then
        side=${1##*/}
        [ "$mark" = - ] && side=${2##*/}
        printf '%-28s %14s %14s %7s  not like for like: style transitions ran in %s only\n' \
            "$name" "$ir" "$other" - "$side"
        continue
    fi
    printf '%-28s %14s %14s %7s\n' "$name" "$ir" "${other:--}" \
        "$(awk -v a="$ir" -v b="${other:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
done <"$out/a.txt"
