#!/bin/sh
# Makes sure what the build (or the tests) need is on this machine. As root
# it installs what is missing with apt-get; otherwise it says what to install.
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
if [ "$what" = test ]; then
    need libgtest-dev test -f /usr/include/gtest/gtest.h
    need python3 test -x /usr/bin/python3
    need python3-pyte /usr/bin/python3 -c 'import pyte'
    need faketime command -v faketime
    need inetutils-telnet command -v telnet
    need man-db command -v man
fi

[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null ||
        { apt-get update -q >/dev/null &&
          DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null; }
    exit 0
fi

echo "missing:$missing" >&2
echo "install them first, e.g.: sudo apt-get install$missing" >&2
[ "$what" = test ] &&
    echo "(GoogleTest runs the unit tests; python3-pyte is the terminal emulator the end-to-end tests read the door's screen through, faketime speeds up the door's clock for the inactivity test, telnet is the real client of the telnet test, man shows the installed manual page)" >&2
exit 1
