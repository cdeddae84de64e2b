#!/usr/bin/env bash
# Installs the armhf cross toolchain, the armhf builds of the libraries the tree links, and the
# user-mode emulator that runs the armhf tests on another host (run by tools/install-deps.sh).
#
#   tools/install-armhf-deps.sh
#
# As root, or through sudo; waits for the locks of another package manager as
# tools/install-deps.sh does (QVN_APT_LOCK_WAIT).
#
# Exit status: 0 when everything is installed; 1 when a step failed, the locks stayed held, or
# neither root nor sudo is at hand (one line says so); 2 for a wrong call.
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
# shellcheck source=tools/common.sh
. "$tools/common.sh"
case "${1:-}" in
  -h|--help) qvn_usage "$0"; exit 0 ;;
esac
if [ $# -gt 0 ]; then echo "install-armhf-deps: unknown argument $1 (see --help)" >&2; exit 2; fi
qvn_apt_init install-deps || exit $?

echo "install-deps: adding the armhf architecture, its cross toolchain, libraries and emulator (a few minutes more)"
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  qvn_apt dpkg --add-architecture armhf
fi
qvn_apt apt-get update -qq
qvn_apt apt-get install -y -qq --no-install-recommends \
  crossbuild-essential-armhf pkgconf:armhf qemu-user-static \
  libspdlog-dev:armhf libfmt-dev:armhf libboost-dev:armhf libboost-system-dev:armhf \
  libdrm-dev:armhf libpng-dev:armhf zlib1g-dev:armhf libcap-dev:armhf \
  libgtest-dev:armhf libgmock-dev:armhf >/dev/null
