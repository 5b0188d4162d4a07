# IBM Z (Debian s390x), a big-endian machine: only the unit tests are built
# for it (`make test ARCH=s390x`), to check that the readers of the hosts'
# little-endian files do not depend on the build machine's byte order.
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
# No multiarch C library for s390x (see tools/install-deps.sh): the cross
# sysroot's own.
velnora_cross(s390x s390x s390x-linux-gnu qemu-s390x /usr/s390x-linux-gnu)
# libtelnet and zlib for s390x, unpacked there by tools/install-deps.sh.
list(APPEND CMAKE_FIND_ROOT_PATH /var/cache/velnora-cross/s390x)
