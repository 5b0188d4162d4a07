#!/bin/sh
# Makes sure what a make target needs is on this machine, before CMake
# configures (it looks for GoogleTest and python3 then). Each word names a
# set; several may be given:
#   install-deps.sh build | test | deb | cross-arm64 | cross-armhf | cross-s390x
# `build` the packages the door's build needs, `test` those and the tests'
# too, `deb` what makes and checks the Debian package, cross-<arch> Debian's
# cross compiler, qemu-user to run what it builds, and that architecture's
# static libtelnet and zlib. As root it installs every one that is missing
# with apt-get; otherwise it names them all in one message, with the line
# that installs them, and fails.
set -e
[ $# -gt 0 ] || set -- build
wants() { # wants <set>: true when that set was asked for
    for w in $words; do [ "$w" = "$1" ] && return 0; done
    return 1
}
words="$*"
triple="" qemu="" arch=""
for w in $words; do
    case $w in
    build | test | deb) ;;
    cross-arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64 ;;
    cross-armhf) triple=arm-linux-gnueabihf qemu=qemu-arm ;;
    cross-s390x) triple=s390x-linux-gnu qemu=qemu-s390x ;;
    cross-*) echo "install-deps.sh: no cross build for ${w#cross-} (arm64, armhf, s390x)" >&2; exit 2 ;;
    *) echo "install-deps.sh: no set of packages named $w" >&2; exit 2 ;;
    esac
    case $w in cross-*) arch=${w#cross-} ;; esac
done

need() { # need <package> <test command...>
    pkg=$1; shift
    "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}

check() {
    missing=""
    foreign=""
    need cmake command -v cmake
    need g++ command -v g++
    need make command -v make
    need libtelnet-dev test -f /usr/include/libtelnet.h
    # The door links libtelnet and zlib from their static archives.
    need zlib1g-dev test -f /usr/include/zlib.h
    if [ -n "$triple" ]; then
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
    if wants deb; then
        need lintian command -v lintian
        need debootstrap command -v debootstrap
    fi
    if wants test; then
        need libgtest-dev test -f /usr/include/gtest/gtest.h
        need python3 test -x /usr/bin/python3
        need python3-pyte /usr/bin/python3 -c 'import pyte'
        need faketime command -v faketime
        need inetutils-telnet command -v telnet
        need man-db command -v man
        # Two FUSE mounts of one board, as two machines share it.
        need bindfs command -v bindfs
    fi
}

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

check
[ -z "$missing" ] && [ -z "$foreign" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    if [ -n "$foreign" ]; then
        echo "installing: libtelnet-dev:s390x zlib1g-dev:s390x under /var/cache/velnora-cross/s390x" >&2
        s390x_libs
    fi
    if [ -n "$missing" ]; then
        # Another architecture's packages: dpkg is told of it first.
        for pkg in $missing; do
            case $pkg in *:*)
                dpkg --print-foreign-architectures | grep -qx "${pkg#*:}" ||
                    { dpkg --add-architecture "${pkg#*:}" && apt-get update -q >/dev/null; } ;;
            esac
        done
        echo "installing:$missing" >&2
        export DEBIAN_FRONTEND=noninteractive
        # A machine whose package lists are old or were never fetched gets
        # them fetched once, then the install is tried again.
        apt-get install -y -q $missing >/dev/null ||
            { apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; }
    fi
    check
    [ -z "$missing" ] && [ -z "$foreign" ] && exit 0
    echo "still missing after apt-get install:$missing${foreign:+ libtelnet-dev:s390x zlib1g-dev:s390x}" >&2
    exit 1
fi

whom="The build needs"
wants test && whom="The build and the tests need"
echo "$whom packages this machine does not have:$missing${foreign:+ libtelnet-dev:s390x zlib1g-dev:s390x}" >&2
echo "install them as root (or run the same make command as root, which does it):" >&2
[ -n "$arch" ] && [ "$arch" != s390x ] &&
    echo "    dpkg --add-architecture $arch && apt-get update" >&2
[ -n "$missing" ] && echo "    apt-get install$missing" >&2
[ -n "$foreign" ] && echo "    tools/install-deps.sh cross-s390x   (unpacks s390x's libtelnet and zlib apart)" >&2
wants test &&
    echo "(GoogleTest runs the unit tests; python3-pyte is the terminal emulator the end-to-end tests read the door's screen through, faketime speeds up the door's clock for the inactivity test, telnet is the real client of the telnet test, man shows the installed manual page, bindfs mounts one board twice as two machines would share it)" >&2
exit 1
