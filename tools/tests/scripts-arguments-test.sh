#!/usr/bin/env bash
# Every script of tools/ (and .ci/run) answers --help with its usage on standard output and
# status 0, and refuses a wrong argument or setting with one line and status 2, in both cases
# before it runs anything: stand-ins for the programs the scripts start (cmake, ctest, apt-get,
# unshare...) note every call, and none may come. The scripts run from a copy of the checkout in
# a folder whose path holds a space, without any build tree of its own.
#   scripts-arguments-test.sh SOURCE_DIR
set -uo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 1 ] || { echo "scripts-arguments-test: one argument, the source tree (see --help)" >&2; exit 2; }
source_dir="$(cd "$1" && pwd -P)"
real_cmake="$(command -v cmake)"
scratch="$(mktemp -d)"
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
checkout="$scratch/with space/checkout"
mkdir -p "$checkout"
cp -r "$source_dir/tools" "$source_dir/.ci" "$source_dir/CMakePresets.json" "$checkout/"
calls="$scratch/calls"

# Stand-ins that note their call and fail; cmake only lists the presets.
mkdir "$scratch/bin"
for program in cmake ctest apt-get dpkg sudo unshare mount npm node xgettext qemu-arm-static; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 99\n' "$program" "$calls" >"$scratch/bin/$program"
done
printf '#!/bin/sh\ncase "$1" in --list-presets*) exec "%s" "$@" ;; esac\necho "cmake $*" >>"%s"\nexit 99\n' \
  "$real_cmake" "$calls" >"$scratch/bin/cmake"
chmod +x "$scratch/bin"/*
export PATH="$scratch/bin:$PATH"

# A tree that ctest ran in but that was never built, and one with what a demo run needs.
mkdir -p "$scratch/tested/Testing/Temporary"
touch "$scratch/tested/Testing/Temporary/LastTest.log"
built="$scratch/built"
for file in CMakeCache.txt locale/en_GB.UTF-8/LC_CTYPE locale/de_DE.UTF-8/LC_CTYPE tools/qvn-contact-sheet \
            tools/libqvn-demo-drm-handover.so tools/demo-locales/de_DE/LC_MESSAGES/quillon.mo; do
  mkdir -p "$(dirname "$built/$file")"
  touch "$built/$file"
done
touch "$scratch/a-file"
mkdir "$scratch/read-only"
chmod 555 "$scratch/read-only"

failed=0
# run COMMAND...: runs it in the checkout; status, out and err describe the run.
run() {
  rm -f "$calls"
  status=0
  (cd "$checkout" && "$@") >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
}
fail() {
  echo "FAIL: $*; standard output:"
  cat "$scratch/out"
  echo "standard error:"
  cat "$scratch/err"
  if [ -e "$calls" ]; then echo "calls:"; cat "$calls"; fi
  failed=1
}
# usage TEXT COMMAND...: status 0, the usage (holding TEXT) on standard output, nothing else.
usage() {
  local text="$1"
  shift
  run "$@"
  if [ "$status" != 0 ] || ! grep -qF -- "$text" "$scratch/out" || [ -s "$scratch/err" ] || [ -e "$calls" ]; then
    fail "$* ended with $status (expected its usage, naming '$text')"
  fi
}
# refused PATTERN COMMAND...: status 2 and one line on standard error matching PATTERN (grep -E),
# nothing on standard output, nothing run. A leading NAME=VALUE sets a variable for the call.
refused() {
  local pattern="$1"
  shift
  run env "$@"
  if [ "$status" != 2 ] || [ "$(wc -l <"$scratch/err")" != 1 ] || ! grep -Eq -- "$pattern" "$scratch/err" ||
     [ -s "$scratch/out" ] || [ -e "$calls" ]; then
    fail "$* ended with $status (expected 2 and one line matching '$pattern')"
  fi
}

usage "tools/build.sh [PRESET [CMAKE BUILD ARGS...]]" tools/build.sh --help
usage "tools/test.sh [PRESET [CTEST ARGS...]]" tools/test.sh -h
usage "tools/fuzz.sh [seconds per target" tools/fuzz.sh --help
usage "tools/install-deps.sh" tools/install-deps.sh --help
usage "tools/install-armhf-deps.sh" tools/install-armhf-deps.sh --help
usage "tools/with-arm-binfmt.sh COMMAND [ARGS...]" tools/with-arm-binfmt.sh --help
usage "tools/run-demo.sh [--build-dir DIR]" tools/run-demo.sh --help
usage "tools/run-here.sh [--build-dir DIR]" tools/run-here.sh --help
usage "tools/fonts/generate.sh" tools/fonts/generate.sh --help
usage ".ci/run" .ci/run --help
usage "run-here-test.sh BUILD_DIR" tools/run-here-test.sh --help
for script in "$checkout"/tools/tests/*.sh; do
  usage "$(basename "$script")" "tools/tests/$(basename "$script")" --help
done
usage "asset_dir" python3 tools/assets/make_placeholder_art.py --help
usage "--check" python3 tools/assets/update_pot.py --help
[ ! -e "$checkout/--help" ] || fail "make_placeholder_art.py --help drew into a folder named --help"

presets="the presets: release asan-ubsan tsan fuzz armhf \(see --help\)$"
refused "^build: no build preset '-j3'; $presets" tools/build.sh -j3
refused "^build: no build preset 'debug'; $presets" tools/build.sh debug
refused "^build: QVN_JOBS must be a positive number, not 'abc'$" QVN_JOBS=abc tools/build.sh release
refused "^test: no test preset 'fuzz'; the presets: release asan-ubsan tsan armhf \(see --help\)$" tools/test.sh fuzz
refused "^test: no build tree in build/release; build first: tools/build.sh release$" tools/test.sh release
refused "^test: QVN_JOBS must be a positive number, not '00'$" QVN_JOBS=00 tools/test.sh release
refused "^fuzz: FUZZ_JOBS must be a positive number, not 'abc'$" FUZZ_JOBS=abc tools/fuzz.sh
refused "^fuzz: QVN_JOBS must be a positive number, not '-1'$" QVN_JOBS=-1 tools/fuzz.sh 20
refused "^install-deps: unknown argument --yes \(see --help\)$" tools/install-deps.sh --yes
refused "^install-armhf-deps: unknown argument x \(see --help\)$" tools/install-armhf-deps.sh x
refused "^install-deps: QVN_APT_LOCK_WAIT must be a whole number of seconds, not '1m'$" \
  QVN_APT_LOCK_WAIT=1m tools/install-deps.sh
refused "^with-arm-binfmt: name the command to run \(see --help\)$" tools/with-arm-binfmt.sh
refused "^with-arm-binfmt: unknown option -j3; the command comes first \(see --help\)$" tools/with-arm-binfmt.sh -j3 ctest
refused "^with-arm-binfmt: no command no-such-command \(see --help\)$" tools/with-arm-binfmt.sh no-such-command
refused "^run-demo: unknown argument --slow$" tools/run-demo.sh --slow
refused "^run-demo: --out needs a folder \(see --help\)$" tools/run-demo.sh --out
refused "^run-here: name the program: quillon or brisel \(see --help\)$" tools/run-here.sh
refused "^run-here: unknown argument odrel \(see --help\)$" tools/run-here.sh odrel
for build in "" --no-build; do
  refused "^run-demo: no build tree in $scratch/tested; build first: tools/build.sh release$" \
    tools/run-demo.sh --build-dir "$scratch/tested" $build
  refused "^run-here: no build tree in $scratch/tested; build first: tools/build.sh release$" \
    tools/run-here.sh --build-dir "$scratch/tested" $build quillon
done
refused "^run-demo: the run folder $scratch/a-file/demo cannot be made or written here; name another \(--out\)$" \
  tools/run-demo.sh --build-dir "$built" --no-build --out "$scratch/a-file/demo"
# Root writes anywhere.
if [ "$(id -u)" != 0 ]; then
  refused "^run-demo: the run folder $scratch/read-only/demo cannot be made or written here; name another \(--out\)$" \
    tools/run-demo.sh --build-dir "$built" --no-build --out "$scratch/read-only/demo"
fi
refused "^ci: unknown argument release \(see --help\)$" .ci/run release
refused "^ci: FUZZ_JOBS must be a positive number, not 'x'$" FUZZ_JOBS=x .ci/run
refused "^fonts: unknown argument x \(see --help\)$" tools/fonts/generate.sh x
refused "^run-here-test: one argument, the build tree \(see --help\)$" tools/run-here-test.sh

[ "$failed" = 0 ] && echo "scripts-arguments-test: every script gave its usage and refused what it should"
exit "$failed"
