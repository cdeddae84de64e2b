# Shell functions of the tools (sourced by tools/build.sh, tools/run-demo.sh, tools/run-here.sh):
# the build's job count, and the build tree run as on the station without changing the host.

qvn_tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"

# Sets build_jobs to cmake --build's option for QVN_JOBS (unset or empty: every core). $1 names the
# caller in the error line; returns 2 when QVN_JOBS is no positive number.
qvn_build_jobs() {
  build_jobs=()
  if [ -n "${QVN_JOBS:-}" ]; then
    case "$QVN_JOBS" in
      *[!0-9]*|0) echo "$1: QVN_JOBS must be a positive number, not '$QVN_JOBS'" >&2; return 2 ;;
    esac
    build_jobs=(--parallel "$QVN_JOBS")
  fi
}

# Sets unshare_cmd to the command that enters private mount and IPC namespaces: as root directly,
# otherwise in a user namespace of our own. Fails when they are not available here.
qvn_unshare_cmd() {
  if [ "$(id -u)" = 0 ]; then
    unshare_cmd=(unshare --mount --ipc --propagation private)
  else
    unshare_cmd=(unshare --user --map-root-user --mount --ipc --propagation private)
  fi
  "${unshare_cmd[@]}" true 2>/dev/null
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

# qvn_enter_station STAGE NS KEEP...: run inside the namespaces, makes the station's fixed paths
# the run's own: STAGE's usr/share/qvn at /usr/share/qvn, a fresh /dev/mqueue, no side-key device
# and no DRM card (the headless display), a private /tmp holding the station's integration
# parameters file, and the user and group "display" that own the hand-over queue. Whatever of the
# KEEP paths lies under /tmp (a checkout, build tree, run folder...) is bound back at its place,
# reached through a descriptor of the old /tmp. NS is a folder for the mounts' own files.
qvn_enter_station() {
  local stage="$1" ns="$2"
  shift 2
  mkdir -p "$ns"
  mount -t tmpfs tmpfs "$ns"
  _qvn_overlay /usr/share share "$ns"
  mkdir -p /usr/share/qvn
  mount --bind "$stage/usr/share/qvn" /usr/share/qvn
  _qvn_overlay /dev dev "$ns"
  mkdir -p /dev/mqueue /dev/input
  mount -t mqueue mqueue /dev/mqueue
  mount -t tmpfs tmpfs /dev/input
  if [ -d /dev/dri ]; then mount -t tmpfs tmpfs /dev/dri; fi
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
  cp /etc/passwd "$ns/passwd"
  cp /etc/group "$ns/group"
  grep -q '^display:' "$ns/passwd" || echo 'display:x:4242:4242::/nonexistent:/usr/sbin/nologin' >>"$ns/passwd"
  grep -q '^display:' "$ns/group" || echo 'display:x:4242:' >>"$ns/group"
  mount --bind "$ns/passwd" /etc/passwd
  mount --bind "$ns/group" /etc/group
}

# _qvn_overlay DIR NAME NS: DIR writable here, its changes kept in NS.
_qvn_overlay() {
  mkdir -p "$3/$2/upper" "$3/$2/work"
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$3/$2/upper,workdir=$3/$2/work" "$1"
}
