#!/bin/sh
# Makes sure what the build (or the tests) need is on this machine. As root
# it installs what is missing with apt-get; otherwise it says what to install.
#   install-deps.sh build | test | deb | cross-arm64 | cross-armhf | cross-s390x
# cross-<arch>: Debian's cross compiler, qemu-user to run what it builds, and
# that architecture's static libtelnet and zlib.
set -e
what=${1:-build}

missing=""
need() { # need <package> <test command...>
    pkg=$1; shift
    "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}

need cmake command -v cmake
need g++ command -v g++
need make command -v make
need libtelnet-dev test -f /usr/include/libtelnet.h
# The door links libtelnet and zlib from their static archives.
need zlib1g-dev test -f /usr/include/zlib.h
case $what in
cross-arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64 ;;
cross-armhf) triple=arm-linux-gnueabihf qemu=qemu-arm ;;
cross-s390x) triple=s390x-linux-gnu qemu=qemu-s390x ;;
cross-*) echo "install-deps.sh: no cross build for ${what#cross-} (arm64, armhf, s390x)" >&2; exit 2 ;;
esac
foreign=""
if [ -n "${triple:-}" ]; then
    arch=${what#cross-}
    need g++-$triple command -v $triple-g++
    need qemu-user command -v $qemu
    # The cross builds compile GoogleTest from Debian's source of it.
    need googletest test -f /usr/src/googletest/CMakeLists.txt
    if [ "$arch" = s390x ]; then
        # s390x's libraries come unpacked into a directory of their own
        # (below): multiarch needs the same C library version for every
        # architecture, and the Debian security mirror here serves none
        # for s390x, so libc6:s390x cannot stand beside the updated libc6.
        test -f /var/cache/velnora-cross/s390x/usr/lib/$triple/libtelnet.a || foreign=s390x
    else
        # Debian's multiarch packages of the architecture (dpkg
        # --add-architecture), beside this machine's own.
        for pkg in libtelnet-dev zlib1g-dev; do
            dpkg -s $pkg:$arch >/dev/null 2>&1 || missing="$missing $pkg:$arch"
        done
    fi
fi
if [ "$what" = deb ]; then
    need lintian command -v lintian
    need debootstrap command -v debootstrap
fi
if [ "$what" = test ]; then
    need libgtest-dev test -f /usr/include/gtest/gtest.h
    need python3 test -x /usr/bin/python3
    need python3-pyte /usr/bin/python3 -c 'import pyte'
    need faketime command -v faketime
    need inetutils-telnet command -v telnet
    need man-db command -v man
fi

# libtelnet-dev and zlib1g-dev for s390x, unpacked under
# /var/cache/velnora-cross/s390x (apt-get download with a package list of
# its own; this machine's dpkg is not told of s390x).
s390x_libs() {
    dir=/var/cache/velnora-cross/s390x-apt
    mkdir -p $dir/lists/partial $dir/cache/archives/partial $dir/debs
    set -- -q -o APT::Architectures::=s390x -o APT::Architecture=s390x \
        -o Dir::State::Lists=$dir/lists -o Dir::Cache=$dir/cache \
        -o Dir::State::Status=/dev/null
    apt-get "$@" update >/dev/null
    (cd $dir/debs && rm -f ./*.deb && apt-get "$@" download libtelnet-dev libtelnet2 zlib1g-dev >/dev/null 2>&1)
    for deb in $dir/debs/*.deb; do dpkg-deb -x "$deb" /var/cache/velnora-cross/s390x; done
}

[ -z "$missing" ] && [ -z "$foreign" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    if [ -n "$foreign" ]; then
        echo "installing: libtelnet-dev:s390x zlib1g-dev:s390x under /var/cache/velnora-cross/s390x" >&2
        s390x_libs
    fi
    [ -z "$missing" ] && exit 0
    # Another architecture's packages: dpkg is told of it first.
    for pkg in $missing; do
        case $pkg in *:*)
            dpkg --print-foreign-architectures | grep -qx "${pkg#*:}" ||
                { dpkg --add-architecture "${pkg#*:}" && apt-get update -q >/dev/null; } ;;
        esac
    done
    echo "installing:$missing" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null ||
        { apt-get update -q >/dev/null &&
          DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null; }
    exit 0
fi

echo "missing:$missing${foreign:+ libtelnet-dev:s390x zlib1g-dev:s390x}" >&2
echo "install them first, e.g.: sudo $0 $what (or sudo apt-get install$missing, after sudo dpkg --add-architecture for any :<arch>)" >&2
[ "$what" = test ] &&
    echo "(GoogleTest runs the unit tests; python3-pyte is the terminal emulator the end-to-end tests read the door's screen through, faketime speeds up the door's clock for the inactivity test, telnet is the real client of the telnet test, man shows the installed manual page)" >&2
exit 1
