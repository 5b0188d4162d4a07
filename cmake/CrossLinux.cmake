# Shared by the cross toolchain files (cmake/toolchain-<arch>.cmake): Debian's
# cross compiler for <triple>, that architecture's libraries from its
# multiarch directory (/usr/lib/<triple>, e.g. libtelnet-dev:arm64), and
# qemu-user to run the tests' programs here.
#
#   velnora_cross(<debian arch> <cmake processor> <triple> <qemu> <C library>)
#
# <C library> is qemu's -L: where the programs' loader and C library are
# found. With the architecture's multiarch libc6 installed (libtelnet-dev:
# arm64 brings it) that is "/": /lib/ld-linux-aarch64.so.1 and
# /lib/aarch64-linux-gnu/libc.so.6 of the same package, as on a board
# machine. The cross sysroot's older loader (/usr/<triple>/lib) would find
# that newer libc.so.6 first, and the two do not go together: a program's
# first thread hangs or crashes.
macro(velnora_cross arch processor triple qemu libc_root)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
  set(CMAKE_C_COMPILER ${triple}-gcc)
  set(CMAKE_CXX_COMPILER ${triple}-g++)
  # The architecture's name in the release tarball and the package.
  set(VELNORA_ARCH ${arch} CACHE STRING "Debian architecture built for")
  # Libraries and headers from the cross sysroot and from the multiarch
  # directories under /usr (only <triple>'s: find_library looks in
  # /usr/lib/<triple>, never in the build machine's own).
  set(CMAKE_FIND_ROOT_PATH /usr/${triple} /)
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  # Every program takes the C++ runtime in, as the door does, so the tests'
  # programs need only the C library too.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
  # Tests run the programs under qemu-user; no binfmt registration is needed.
  # LD_PRELOAD (faketime's, for the tests that speed the clock up) is for
  # qemu itself, which then gives the program the faked clock: the
  # program's own loader would only complain it cannot load an x86 library.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L ${libc_root} -U LD_PRELOAD)
endmacro()
