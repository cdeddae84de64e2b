#!/usr/bin/env bash
# Installs the armhf cross toolchain, the armhf builds of the libraries the tree links, and the
# user-mode emulator that runs the armhf tests on another host.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: adding the armhf architecture, its cross toolchain, libraries and emulator (a few minutes more)"
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
fi
$SUDO apt-get update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
  crossbuild-essential-armhf pkgconf:armhf qemu-user-static \
  libspdlog-dev:armhf libfmt-dev:armhf libboost-dev:armhf libboost-system-dev:armhf \
  libdrm-dev:armhf libpng-dev:armhf zlib1g-dev:armhf libcap-dev:armhf \
  libgtest-dev:armhf libgmock-dev:armhf >/dev/null
