#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the asset generators need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: updating the package lists"
$SUDO apt-get update -qq
echo "install-deps: installing the build, test and asset-tool packages (a few minutes on a fresh machine)"
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  libspdlog-dev libfmt-dev rapidjson-dev libboost-dev libboost-system-dev \
  libdrm-dev libpng-dev zlib1g-dev libcap-dev \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  gettext locales \
  util-linux procps passwd psmisc python3 clang valgrind \
  clang-14 libclang-rt-14-dev python3-clang-14 >/dev/null
# The armhf cross build and its emulated test run.
"$(dirname "$0")/install-armhf-deps.sh"
echo "install-deps: done"
