#!/usr/bin/env bash
# tools/install-deps.sh (with tools/install-armhf-deps.sh) against stand-ins for apt-get, dpkg, id
# and sudo: it waits, saying so once, while another package manager holds a lock (the package
# lists' at the update, dpkg's at the install) and goes on once it is free; it gives up with one
# line when the lock stays held; it runs everything through sudo, non-interactive, when it is not
# root, and refuses with one line when sudo is missing; a failure that is no lock ends it at once
# with the package manager's status.
#   install-deps-test.sh TOOLS_DIR
set -uo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -eq 1 ] || { echo "install-deps-test: one argument, the tools folder (see --help)" >&2; exit 2; }
tools="$(cd "$1" && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
log="$scratch/calls"

# Only these programs are found: no real package manager, and sudo only where a case adds it.
mkdir "$scratch/bin" "$scratch/sudo"
for program in bash env dirname sed date mktemp grep cat rm sleep; do
  ln -s "$(command -v "$program")" "$scratch/bin/$program"
done
cat >"$scratch/bin/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
cat >"$scratch/sudo/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$FAKE_LOG"
exec "$@"
EOF
cat >"$scratch/bin/dpkg" <<'EOF'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] && exit 0
echo "dpkg [$DEBIAN_FRONTEND] $*" >>"$FAKE_LOG"
EOF
# FAKE_LOCKED="VERB N": the first N runs of apt-get VERB find the lock of another package manager
# held (N "always": every run). FAKE_FAIL=VERB: apt-get VERB fails otherwise.
cat >"$scratch/bin/apt-get" <<'EOF'
#!/bin/bash
verb=""
for arg in "$@"; do case "$arg" in update|install) verb="$arg"; break ;; esac; done
echo "apt-get [$DEBIAN_FRONTEND] $*" >>"$FAKE_LOG"
read -r locked times <<<"${FAKE_LOCKED:-}"
if [ "$locked" = "$verb" ] && { [ "$times" = always ] || [ "$(grep -c "^apt-get .* $verb" "$FAKE_LOG")" -le "$times" ]; }; then
  if [ "$verb" = update ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  else
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  fi
  exit 100
fi
if [ "${FAKE_FAIL:-}" = "$verb" ]; then echo "E: Unable to locate package clang-14" >&2; exit 100; fi
exit 0
EOF
chmod +x "$scratch/bin"/* "$scratch/sudo/sudo"

failed=0
# run PATH_EXTRA NAME=VALUE...: tools/install-deps.sh with those settings; status, out, err.
run() {
  local extra="$1"
  shift
  rm -f "$log"
  touch "$log"
  status=0
  env -i PATH="$scratch/bin${extra:+:$extra}" FAKE_LOG="$log" FAKE_UID=0 QVN_APT_LOCK_WAIT=3 "$@" \
    "$tools/install-deps.sh" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
}
fail() {
  echo "FAIL: $*; standard output:"
  cat "$scratch/out"
  echo "standard error:"
  cat "$scratch/err"
  echo "calls:"
  cat "$log"
  failed=1
}
calls() { sed 's/ -qq//; s/ -y --no-install-recommends.*/ .../' "$log" | paste -sd'|'; }
all="apt-get [noninteractive] update|apt-get [noninteractive] install ...|dpkg [noninteractive] --add-architecture armhf"
all="$all|apt-get [noninteractive] update|apt-get [noninteractive] install ..."
waiting="^install-deps: waiting up to 3 s for another package manager to finish"

# Locks held a while: one line says it waits, and every step runs once the lock is free.
for held in "update 1|apt-get [noninteractive] update|$all" \
            "install 1|${all/install ...|/install ...|apt-get [noninteractive] install ...|}"; do
  run "" FAKE_LOCKED="${held%%|*}"
  want="${held#*|}"
  if [ "$status" != 0 ] || [ "$(calls)" != "$want" ] || [ "$(grep -c . "$scratch/err")" != 1 ] ||
     ! grep -q "$waiting (Could not get lock /var/lib/.*lock.* It is held by process 4242 (apt-get))$" "$scratch/err" ||
     [ "$(tail -n 1 "$scratch/out")" != "install-deps: done" ]; then
    fail "a lock held (${held%%|*}) ended with $status; expected the calls $want"
  fi
done

# The lock stays held: it gives up at the deadline, and nothing is installed.
run "" FAKE_LOCKED="update always"
if [ "$status" != 1 ] || grep -q install "$log" || [ "$(grep -c . "$scratch/err")" != 2 ] ||
   ! head -n 1 "$scratch/err" | grep -q "$waiting" ||
   [ "$(tail -n 1 "$scratch/err")" != "install-deps: another package manager still holds its lock after 3 s; try again once it is done (Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get))" ]; then
  fail "a lock held for good ended with $status"
fi

# Not root: through sudo, which keeps the variables from apt-get, hence env.
run "$scratch/sudo" FAKE_UID=1000
if [ "$status" != 0 ] || [ "$(grep -c '^sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C ' "$log")" != 5 ] ||
   [ "$(grep -v '^sudo ' "$log" | paste -sd'|' | sed 's/ -qq//g; s/ -y --no-install-recommends[^|]*/ .../g')" != "$all" ]; then
  fail "a user with sudo ended with $status"
fi
run "" FAKE_UID=1000
if [ "$status" != 1 ] || [ -s "$log" ] || [ -s "$scratch/out" ] ||
   [ "$(cat "$scratch/err")" != "install-deps: installing packages needs root, and sudo is not installed: run it as root" ]; then
  fail "a user without sudo ended with $status"
fi

# Any other failure ends the run with apt-get's status and words.
run "" FAKE_FAIL=install
if [ "$status" != 100 ] || [ "$(calls)" != "apt-get [noninteractive] update|apt-get [noninteractive] install ..." ] ||
   [ "$(cat "$scratch/err")" != "E: Unable to locate package clang-14" ]; then
  fail "a failed install ended with $status"
fi

[ "$failed" = 0 ] && echo "install-deps-test: waits for the locks, gives up on them, needs root or sudo"
exit "$failed"
