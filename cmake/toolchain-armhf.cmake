# 32-bit ARM, hard float (Raspberry Pi OS 32-bit, Debian armhf):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# or `make dist ARCH=armhf`.
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
velnora_cross(armhf armv7l arm-linux-gnueabihf qemu-arm /)
# Debian 12's armhf C library keeps a 32-bit time_t unless asked: the
# top-level CMakeLists.txt asks for the 64-bit one on every build.
