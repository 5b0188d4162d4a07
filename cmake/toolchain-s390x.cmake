# IBM Z (Debian s390x), a big-endian machine, for its tests only
# (`make unit-test ARCH=s390x`): the readers and writers of the hosts'
# little-endian files must not depend on the machine's byte order.
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
# No multiarch C library for s390x (see tools/install-deps.sh): the cross
# sysroot's own.
velnora_cross(s390x s390x s390x-linux-gnu qemu-s390x /usr/s390x-linux-gnu)
# libtelnet and zlib for s390x, unpacked there by tools/install-deps.sh.
list(APPEND CMAKE_FIND_ROOT_PATH /var/cache/velnora-cross/s390x)
