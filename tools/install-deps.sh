#!/bin/sh
# Makes sure what a make target needs is on this machine, before CMake
# configures (it looks for GoogleTest and python3 then): `build` the
# packages the door's build needs, `test` those and the tests' too. As root
# it installs every one that is missing with apt-get; otherwise it names
# them all in one message, with the line that installs them, and fails.
set -e
what=${1:-build}

missing=""
need() { # need <package> <test command...>
    pkg=$1; shift
    "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}

check() {
    missing=""
    need cmake command -v cmake
    need g++ command -v g++
    need make command -v make
    need libtelnet-dev test -f /usr/include/libtelnet.h
    # The door links libtelnet and zlib from their static archives.
    need zlib1g-dev test -f /usr/include/zlib.h
    if [ "$what" = test ]; then
        need libgtest-dev test -f /usr/include/gtest/gtest.h
        need python3 test -x /usr/bin/python3
        need python3-pyte /usr/bin/python3 -c 'import pyte'
        need faketime command -v faketime
        need inetutils-telnet command -v telnet
        need man-db command -v man
    fi
}

check
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    # A machine whose package lists are old or were never fetched gets them
    # fetched once, then the install is tried again.
    apt-get install -y -q $missing >/dev/null ||
        { apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; }
    check
    [ -z "$missing" ] && exit 0
    echo "still missing after apt-get install:$missing" >&2
    exit 1
fi

whom="The build needs"
[ "$what" = test ] && whom="The build and the tests need"
echo "$whom packages this machine does not have:$missing" >&2
echo "install them as root (or run the same make command as root, which does it):" >&2
echo "    apt-get install$missing" >&2
[ "$what" = test ] &&
    echo "(GoogleTest runs the unit tests; python3-pyte is the terminal emulator the end-to-end tests read the door's screen through, faketime speeds up the door's clock for the inactivity test, telnet is the real client of the telnet test, man shows the installed manual page)" >&2
exit 1
