# 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# or `make dist ARCH=arm64` (tools/install-deps.sh cross-arm64 installs the
# compiler, qemu-user and libtelnet-dev:arm64).
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
velnora_cross(arm64 aarch64 aarch64-linux-gnu qemu-aarch64 /)
