#!/usr/bin/env bash
# The installed tree: with the platform-standins component, every program of bin/ resolves each
# library it needs, the project's own from the tree's lib/ folder; without the component the
# stand-ins are missing (a station image gets them from the maker).
#   install-tree-test.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build="$1"
scratch="$2"
programs=(quillon brisel tarnwick odrel)
fail=0

rm -rf "$scratch"
mkdir -p "$scratch"

# DESTDIR keeps the absolute destinations (/usr/share/...) inside the scratch folder.
DESTDIR="$scratch/full" cmake --install "$build" --prefix /opt/qvn >"$scratch/full.log"
DESTDIR="$scratch/image" cmake --install "$build" --prefix /opt/qvn --component Unspecified >"$scratch/image.log"

for p in "${programs[@]}"; do
  bin="$scratch/full/opt/qvn/bin/$p"
  if [ ! -x "$bin" ]; then
    echo "FAIL: $p is not installed"; fail=1; continue
  fi
  out="$(ldd "$bin")"
  if grep -q "not found" <<<"$out"; then
    echo "FAIL: $p has unresolved libraries:"; grep "not found" <<<"$out"; fail=1
  fi
  # The project's libraries come from the installed tree, not from the build tree.
  while read -r lib _ path _; do
    case "$lib" in
      libqvn-*|libqwz*|libcloudmanager*)
        case "$(realpath -m "$path")" in
          "$scratch/full/opt/qvn/lib/"*) ;;
          *) echo "FAIL: $p takes $lib from $path"; fail=1 ;;
        esac ;;
    esac
  done <<<"$out"

  # Without the stand-ins (the station image), the same program lacks exactly them.
  missing="$(ldd "$scratch/image/opt/qvn/bin/$p" | awk '/not found/ {print $1}')"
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
