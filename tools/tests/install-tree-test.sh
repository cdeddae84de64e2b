#!/usr/bin/env bash
# The installed tree: with the platform-standins component, every program of bin/ resolves each
# library it needs, the project's own from the tree's lib/ folder; without the component the
# stand-ins are missing (a station image gets them from the maker).
#   install-tree-test.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 2 ] || { echo "install-tree-test: two arguments, the build tree and a scratch folder (see --help)" >&2; exit 2; }
build="$1"
scratch="$2"
programs=(quillon brisel tarnwick odrel)
fail=0

rm -rf "$scratch"
mkdir -p "$scratch"

# list_libs PROGRAM: "lib => path" lines as ldd prints them. A cross build (QVN_READELF names the
# target's readelf) cannot ask the host's loader, so there the program's own run path is searched
# for each library it needs; libraries found in none of its folders are the target system's
# (the C and C++ libraries, spdlog, ...) unless they are the project's own.
list_libs() {
  if [ -z "${QVN_READELF:-}" ]; then ldd "$1"; return; fi
  local origin runpath needed dir found
  origin="$(dirname "$1")"
  runpath="$("$QVN_READELF" -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
  for needed in $("$QVN_READELF" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    found=""
    IFS=: read -ra dirs <<<"$runpath"
    for dir in "${dirs[@]}"; do
      dir="${dir//\$ORIGIN/$origin}"
      if [ -e "$dir/$needed" ]; then found="$dir/$needed"; break; fi
    done
    case "$needed" in
      libqvn-*|libqwz*|libcloudmanager*) echo "	$needed => ${found:-not found} (0x0)" ;;
    esac
  done
}

# DESTDIR keeps the absolute destinations (/usr/share/...) inside the scratch folder.
DESTDIR="$scratch/full" cmake --install "$build" --prefix /opt/qvn >"$scratch/full.log"
DESTDIR="$scratch/image" cmake --install "$build" --prefix /opt/qvn --component Unspecified >"$scratch/image.log"

for p in "${programs[@]}"; do
  bin="$scratch/full/opt/qvn/bin/$p"
  if [ ! -x "$bin" ]; then
    echo "FAIL: $p is not installed"; fail=1; continue
  fi
  out="$(list_libs "$bin")"
  if grep -q "not found" <<<"$out"; then
    echo "FAIL: $p has unresolved libraries:"; grep "not found" <<<"$out"; fail=1
  fi
  # The project's libraries come from the installed tree, not from the build tree (whose path
  # may hold spaces).
  while IFS='|' read -r lib path; do
    case "$lib" in
      libqvn-*|libqwz*|libcloudmanager*)
        case "$(realpath -m "$path")" in
          "$scratch/full/opt/qvn/lib/"*) ;;
          *) echo "FAIL: $p takes $lib from $path"; fail=1 ;;
        esac ;;
    esac
  done < <(sed -n 's/^[[:space:]]*\([^ ]*\) => \(.*\) (0x[0-9a-f]*)$/\1|\2/p' <<<"$out")

  # Without the stand-ins (the station image), the same program lacks exactly them.
  missing="$(list_libs "$scratch/image/opt/qvn/bin/$p" | awk '/not found/ {print $1}')"
  if [ -z "$missing" ] || grep -qvE '^lib(qvn-jkv-|qwz)' <<<"$missing"; then
    echo "FAIL: $p without the stand-ins misses:" $missing; fail=1
  fi
done

# An installed program starts: brisel without its configuration ends at once with status 255
# (a loader failure would be 127). Its configuration path is fixed, so look that none is there.
if [ ! -e /usr/share/qvn/splashscreen/config.json ]; then
  set +e
  "$scratch/full/opt/qvn/bin/brisel" >"$scratch/brisel.out" 2>&1
  status=$?
  set -e
  if [ "$status" != 255 ]; then
    echo "FAIL: installed brisel ended with $status:"; cat "$scratch/brisel.out"; fail=1
  fi
fi

if [ "$fail" = 0 ]; then
  echo "installed programs resolve: ${programs[*]}"
  rm -rf "$scratch"
fi
exit "$fail"
