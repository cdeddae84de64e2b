# Shell functions of the tools (sourced by the scripts of tools/): their usage and argument
# checks, the build's job count, the package manager run as root, and the build tree run as on
# the station without changing the host.

qvn_tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"

# qvn_usage SCRIPT: the comment block at the top of SCRIPT, its usage, on standard output.
qvn_usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$1"
}

# qvn_positive CALLER NAME VALUE: returns 2, with one line naming CALLER, unless VALUE (of the
# setting NAME) is a positive whole number.
qvn_positive() {
  if ! [[ "$3" =~ ^[0-9]+$ ]] || [[ "$3" =~ ^0+$ ]]; then
    echo "$1: $2 must be a positive number, not '$3'" >&2
    return 2
  fi
}

# qvn_preset CALLER KIND NAME: returns 2, with one line listing the presets of that kind (build or
# test) in CMakePresets.json, unless NAME is one of them.
qvn_preset() {
  local presets
  presets="$(cd "$qvn_tools/.." && cmake --list-presets="$2" 2>/dev/null | sed -n 's/^ *"\([^"]*\)".*/\1/p')" || true
  if ! grep -qxF -- "$3" <<<"$presets"; then
    echo "$1: no $2 preset '$3'; the presets: $(paste -sd' ' <<<"$presets") (see --help)" >&2
    return 2
  fi
}

# Sets build_jobs to cmake --build's option for QVN_JOBS (unset or empty: every core). $1 names the
# caller in the error line; returns 2 when QVN_JOBS is no positive number.
qvn_build_jobs() {
  build_jobs=()
  if [ -n "${QVN_JOBS:-}" ]; then
    qvn_positive "$1" QVN_JOBS "$QVN_JOBS" || return 2
    build_jobs=(--parallel "$QVN_JOBS")
  fi
}

# qvn_apt_init CALLER: prepares qvn_apt. As root the package manager runs directly, otherwise
# through sudo; returns 1, with one line, when neither is at hand, and 2 when QVN_APT_LOCK_WAIT
# (the seconds that the lock waits may take in all, default 600) is no whole number.
qvn_apt_init() {
  apt_caller="$1"
  apt_wait="${QVN_APT_LOCK_WAIT:-600}"
  if ! [[ "$apt_wait" =~ ^[0-9]+$ ]]; then
    echo "$1: QVN_APT_LOCK_WAIT must be a whole number of seconds, not '$apt_wait'" >&2
    return 2
  fi
  if [ "$(id -u)" = 0 ]; then
    apt_root=()
  elif command -v sudo >/dev/null; then
    apt_root=(sudo)
  else
    echo "$1: installing packages needs root, and sudo is not installed: run it as root" >&2
    return 1
  fi
  apt_deadline=$(( $(date +%s) + apt_wait ))
  apt_waited=""
}

# qvn_apt COMMAND...: runs COMMAND (apt-get, dpkg) as root, non-interactive. While another package
# manager holds a lock that it needs (the package lists', the archives', dpkg's), it is tried again
# every few seconds, with one line saying so, until the deadline of qvn_apt_init; then one line
# says which lock stayed held, and the status is 1. Standard output is the command's.
qvn_apt() {
  local err status held
  err="$(mktemp)"
  while true; do
    status=0
    "${apt_root[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@" 2>"$err" || status=$?
    held="$(grep -m1 -E 'Could not get lock|dpkg frontend lock (is|was) locked|unable to lock the dpkg' "$err" || true)"
    if [ "$status" = 0 ] || [ -z "$held" ]; then
      cat "$err" >&2
      rm -f "$err"
      return "$status"
    fi
    held="${held#E: }"
    if [ "$(date +%s)" -ge "$apt_deadline" ]; then
      rm -f "$err"
      echo "$apt_caller: another package manager still holds its lock after ${apt_wait} s; try again once it is done ($held)" >&2
      return 1
    fi
    if [ -z "$apt_waited" ]; then
      echo "$apt_caller: waiting up to ${apt_wait} s for another package manager to finish ($held)" >&2
      apt_waited=1
    fi
    sleep "$(( apt_deadline - $(date +%s) < 5 ? 1 : 5 ))"
  done
}

# qvn_writable PATH: whether PATH is a folder this user may write to, or could be made as one.
qvn_writable() {
  local at="$1"
  while [ ! -e "$at" ] && [ ! -L "$at" ]; do at="$(dirname "$at")"; done
  [ -d "$at" ] && [ -w "$at" ] && [ -x "$at" ]
}

# Sets unshare_cmd to the command that enters private mount and IPC namespaces: as root directly,
# otherwise in a user namespace of our own.
qvn_unshare_cmd() {
  if [ "$(id -u)" = 0 ]; then
    unshare_cmd=(unshare --mount --ipc --propagation private)
  else
    unshare_cmd=(unshare --user --map-root-user --mount --ipc --propagation private)
  fi
}

# qvn_station_probe KEEP...: sets unshare_cmd (above) and tries in it, on an empty staging tree,
# the mounts of qvn_enter_station that a run with these KEEP paths makes, so that a run fails
# before it starts where they are refused (a kernel without user namespaces or without overlay in
# them, a seccomp filter...). On failure sets probe_error to the first line the attempt wrote.
qvn_station_probe() {
  local try status=0
  qvn_unshare_cmd
  probe_error=""
  try="$(mktemp -d)" || { probe_error="mktemp -d failed"; return 1; }
  mkdir -p "$try/stage/usr/share/qvn"
  "${unshare_cmd[@]}" bash -c 'set -euo pipefail; . "$1"; shift; qvn_enter_station "$@"' probe "$qvn_tools/common.sh" \
    "$try/stage" "$try/ns" "$@" >/dev/null 2>"$try/error" || status=$?
  if [ "$status" != 0 ]; then
    probe_error="$(grep -v '^ *$' "$try/error" | head -n 1)"
    probe_error="${probe_error:-status $status}"
  fi
  rm -rf "$try"
  return "$status"
}

# qvn_stage BUILD STAGE LOG: the build tree installed into the folder STAGE as on the station:
# the programs with the platform stand-ins under usr/local, the assets and catalogues under
# usr/share/qvn, with the splash configuration of tools/demo. DESTDIR keeps every destination
# inside STAGE; cmake's output goes to LOG.
qvn_stage() {
  DESTDIR="$2" cmake --install "$1" --prefix /usr/local >"$3"
  mkdir -p "$2/usr/share/qvn/splashscreen"
  cp "$qvn_tools/demo/splash.json" "$2/usr/share/qvn/splashscreen/config.json"
}

# qvn_kept PATH: whether a run's writes to PATH (absolute, resolved) stay on the host. The run's
# /tmp itself, /dev and /usr/share are its own (a tmpfs, a tmpfs, an overlay kept in memory);
# paths under /tmp are bound back to the host's.
qvn_kept() {
  case "$1/" in
    /tmp/|/dev/*|/usr/share/*) return 1 ;;
  esac
}

# qvn_enter_station STAGE NS KEEP...: run inside the namespaces, makes the station's fixed paths
# the run's own: STAGE's usr/share/qvn at /usr/share/qvn; a /dev of its own holding only the
# host's null, zero, full, random, urandom, tty and pts, a fresh /dev/shm and /dev/mqueue, an empty
# /dev/input and no DRM card (the headless display); a private /tmp holding the station's
# integration parameters file; and the user and group "display" that own the hand-over queue (in a
# user namespace of our own, its one user: the only one a file there can be given to). Whatever
# of the KEEP paths lies under /tmp (a checkout, build tree, run folder...) is bound back at its
# place, reached through a descriptor of the old /tmp. NS is a folder for the mounts' own files.
# No overlay covers /dev: in a user namespace the kernel refuses one over a folder with mounts of
# its own below it (/dev/pts, /dev/shm).
qvn_enter_station() {
  local stage="$1" ns="$2"
  shift 2
  mkdir -p "$ns"
  mount -t tmpfs tmpfs "$ns"
  _qvn_overlay /usr/share share "$ns"
  mkdir -p /usr/share/qvn
  mount --bind "$stage/usr/share/qvn" /usr/share/qvn

  # --no-canonicalize: mount would resolve the descriptor's path to /dev/..., the new /dev.
  local olddev node
  exec {olddev}</dev
  mount -t tmpfs -o mode=755 tmpfs /dev
  for node in null zero full random urandom tty; do
    if [ -e "/proc/self/fd/$olddev/$node" ]; then
      touch "/dev/$node"
      mount --no-canonicalize --bind "/proc/self/fd/$olddev/$node" "/dev/$node"
    fi
  done
  mkdir /dev/pts /dev/shm /dev/mqueue /dev/input
  if [ -d "/proc/self/fd/$olddev/pts" ]; then
    mount --no-canonicalize --rbind "/proc/self/fd/$olddev/pts" /dev/pts
  fi
  exec {olddev}<&-
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  ln -s pts/ptmx /dev/ptmx
  mount -t tmpfs -o mode=1777 tmpfs /dev/shm
  mount -t mqueue mqueue /dev/mqueue

  local display_id=4242
  if ! awk '$1 <= 4242 && 4242 < $1 + $3 { found = 1 } END { exit !found }' /proc/self/uid_map; then
    display_id="$(awk '{ print $1; exit }' /proc/self/uid_map)"
  fi
  if [ "$display_id" = 4242 ]; then
    cp /etc/passwd "$ns/passwd"
    cp /etc/group "$ns/group"
  else
    grep -v '^display:' /etc/passwd >"$ns/passwd" || true
    grep -v '^display:' /etc/group >"$ns/group" || true
  fi
  grep -q '^display:' "$ns/passwd" || echo "display:x:$display_id:$display_id::/nonexistent:/usr/sbin/nologin" >>"$ns/passwd"
  grep -q '^display:' "$ns/group" || echo "display:x:$display_id:" >>"$ns/group"
  mount --bind "$ns/passwd" /etc/passwd
  mount --bind "$ns/group" /etc/group

  local oldtmp keep top
  exec {oldtmp}</tmp
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  for keep in "$@"; do
    case "$keep/" in
      /tmp/?*)
        top="${keep#/tmp/}"; top="${top%%/*}"
        if [ ! -e "/tmp/$top" ] && [ -e "/proc/self/fd/$oldtmp/$top" ]; then
          if [ -d "/proc/self/fd/$oldtmp/$top" ]; then mkdir "/tmp/$top"; else touch "/tmp/$top"; fi
          mount --no-canonicalize --rbind "/proc/self/fd/$oldtmp/$top" "/tmp/$top"
        fi ;;
    esac
  done
  exec {oldtmp}<&-
  cp "$qvn_tools/demo/integration_parameters.json" /tmp/integration_parameters.json
}

# _qvn_overlay DIR NAME NS: DIR writable here, its changes kept in NS.
_qvn_overlay() {
  mkdir -p "$3/$2/upper" "$3/$2/work"
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$3/$2/upper,workdir=$3/$2/work" "$1"
}
