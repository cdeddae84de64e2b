# Cross build for the controller's 32-bit ARM hard-float target on a Debian host with the armhf
# multiarch libraries installed (tools/install-armhf-deps.sh). The tests run under user-mode qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "pkg-config for armhf")

# GCC notes the parameter-passing change of GCC 7 on every std::pair/variant argument; nothing in
# this tree crosses that ABI boundary.
#
# 64-bit time_t and off_t (glibc 2.34 or later): the stations run past 2038-01-19 03:14:07 UTC,
# where a 32-bit time_t ends.
# None of the prebuilt libraries the programs link takes or returns a type whose layout this
# changes (see docs/ARCHITECTURE.md, "Time past 2038"); wall time is still never read through them.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")

# Multiarch: the armhf libraries live beside the host's under /usr, so search the host paths for
# libraries and headers (CMAKE_LIBRARY_ARCHITECTURE picks the armhf lib dir) and for programs.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The static emulator runs the armhf programs with the multiarch loader. QEMU_LD_PREFIX must stay
# unset (the loader path is already right), and the dynamic qemu-arm would take the armhf
# LD_PRELOAD of a test for itself.
find_program(QVN_QEMU_ARM qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QVN_QEMU_ARM})
