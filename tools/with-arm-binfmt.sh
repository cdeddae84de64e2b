#!/usr/bin/env bash
# Runs a command with the kernel able to execute armhf programs through qemu-arm-static (the
# process tests exec the real binaries), and leaves the host as it found it: an enabled entry
# that already runs them through qemu-arm-static is used as it is; otherwise an entry of this
# run is registered (binfmt_misc mounted first if need be) and removed again on exit, also on
# failure or interruption. Registering needs root.
#
#   tools/with-arm-binfmt.sh COMMAND [ARGS...]
#
# Exit status: the command's; 1 when qemu-arm-static is missing or registering is not allowed;
# 2, before anything is registered, for a call without a command or with one that is not found.
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
# shellcheck source=tools/common.sh
. "$tools/common.sh"

case "${1:-}" in
  -h|--help) qvn_usage "$0"; exit 0 ;;
  "") echo "with-arm-binfmt: name the command to run (see --help)" >&2; exit 2 ;;
  -*) echo "with-arm-binfmt: unknown option $1; the command comes first (see --help)" >&2; exit 2 ;;
esac
if ! command -v "$1" >/dev/null; then
  echo "with-arm-binfmt: no command $1 (see --help)" >&2
  exit 2
fi
static="$(command -v qemu-arm-static || true)"
if [ -z "$static" ]; then
  echo "with-arm-binfmt: qemu-arm-static is not installed (tools/install-armhf-deps.sh)" >&2
  exit 1
fi
static="$(readlink -f "$static")"
binfmt=/proc/sys/fs/binfmt_misc

# The dynamic qemu-arm would take the armhf LD_PRELOAD of a test for itself: only an entry whose
# interpreter is the static one will do.
for existing in "$binfmt"/*; do
  [ -f "$existing" ] || continue
  case "$(basename "$existing")" in register | status) continue ;; esac
  if head -n1 "$existing" | grep -qx enabled &&
     grep -q '^magic 7f454c4601010100000000000000000002002800$' "$existing"; then
    interpreter="$(sed -n 's/^interpreter //p' "$existing")"
    if [ "$(readlink -f "$interpreter")" = "$static" ]; then exec "$@"; fi
  fi
done

if [ "$(id -u)" != "0" ]; then
  echo "with-arm-binfmt: registering an interpreter for armhf programs needs root" >&2
  exit 1
fi

# ELF, 32-bit, little-endian, executable or shared object, machine ARM. The -binfmt-P name makes
# qemu keep the program's argv[0]; F opens the interpreter now, whatever mount namespace a test
# runs the program in. The newest entry wins, so ours comes before any older one.
magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
interpreter=/usr/libexec/qemu-binfmt/arm-binfmt-P
flags=OPF
if [ "$(readlink -f "$interpreter" 2>/dev/null)" != "$static" ]; then interpreter="$static" flags=OF; fi
name="qvn-armhf-$$"

mounted=""
cleanup() {
  if [ -e "$binfmt/$name" ]; then echo -1 > "$binfmt/$name" || true; fi
  if [ -n "$mounted" ]; then umount "$binfmt" || true; fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  mounted=1
fi
printf '%s' ":${name}:M::${magic}:${mask}:${interpreter}:${flags}" > "$binfmt/register"
status=0
"$@" || status=$?
exit "$status"
