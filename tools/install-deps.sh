#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the asset generators need, then those of
# the armhf cross build and its emulated test run (tools/install-armhf-deps.sh).
#
#   tools/install-deps.sh
#
# The package manager runs as root: directly as root, otherwise through sudo. While another
# package manager holds its locks (a fresh machine updates itself at boot), each step waits for
# them, saying so in one line, up to QVN_APT_LOCK_WAIT seconds in all (default 600).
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
if [ $# -gt 0 ]; then echo "install-deps: unknown argument $1 (see --help)" >&2; exit 2; fi
qvn_apt_init install-deps || exit $?

echo "install-deps: updating the package lists"
qvn_apt apt-get update -qq
echo "install-deps: installing the build, test and asset-tool packages (a few minutes on a fresh machine)"
qvn_apt apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  libspdlog-dev libfmt-dev rapidjson-dev libboost-dev libboost-system-dev \
  libdrm-dev libpng-dev zlib1g-dev libcap-dev \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  gettext locales \
  util-linux procps passwd psmisc python3 clang valgrind \
  clang-14 libclang-rt-14-dev python3-clang-14 >/dev/null
"$tools/install-armhf-deps.sh"
echo "install-deps: done"
