"""A benchmark, not a test: the door's start to its first menu with 10,
1000 and 10,000 other files in the main work directory, and the time from
the caller's Q (and from a hang-up) to the door's exit with the live rows
on and with door.cfg's LiveNodes No. Each door given is measured in the
same run, one after the other, so an older build's figures stand beside
the new one's:

    /usr/bin/python3 tests/e2e/measure_scan.py [runs] build/velnora \\
        [/path/to/older/velnora ...]

MKBOARD_BIN names the sample-board tool (build/mkboard by default).
"""

import os
import pty
import select
import shutil
import statistics
import sys
import tempfile
import time

from binaries import binary
from doorterm import board_paths, mkboard


def read_until(fd, text, timeout=10):
    seen = b""
    end = time.monotonic() + timeout
    while text not in seen:
        if time.monotonic() > end:
            raise AssertionError("no %r in %r" % (text, seen[-200:]))
        r, _, _ = select.select([fd], [], [], 0.5)
        if r:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                raise AssertionError("pty closed before %r" % text)
    return seen


def start(door, board):
    """The door on a bare pty as a board starts a native door, the caller
    on its standard input and output (door.cfg is read, as it is not in
    local mode): (pid, fd, seconds to the menu)."""
    env = dict(os.environ, DOOR_DRIVE_C=board, TERM="xterm")
    t0 = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(board_paths(board)["door"])
        os.execve(door, [door, "-HANDLE", "0"], env)
    read_until(fd, b"to send message,")
    return pid, fd, time.monotonic() - t0


def drain(fd, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.02)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def board_with(root, files, live):
    shutil.rmtree(root, ignore_errors=True)
    mkboard(root)
    mwork = board_paths(root)["mwork"]
    for i in range(files - len(os.listdir(mwork))):
        open(os.path.join(mwork, "MSG%05d.TXT" % i), "wb").close()
    door_dir = board_paths(root)["door"]
    # The caller described by a custom drop file (local, no serial port).
    lines = ["CustomFileName CALLER.TXT", "CustomFileLine UserName",
             "CustomFileLine ComPort", "CustomFileLine ModemBPS",
             "CustomFileLine MinutesLeft", "CustomFileLine ANSI"]
    if not live:
        lines.append("LiveNodes No")
    with open(os.path.join(door_dir, "DOOR.CFG"), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode())
    with open(os.path.join(door_dir, "CALLER.TXT"), "wb") as f:
        f.write(b"Ada Quill\r\n0\r\n0\r\n45\r\nY\r\n")
    # The directory's last change well in the past, as on a board in use.
    past = time.time() - 3600
    os.utime(mwork, (past, past))


def menu_ms(door, board, runs):
    times = []
    for _ in range(runs):
        pid, fd, took = start(door, board)
        times.append(took)
        os.write(fd, b"q")
        drain(fd, 0.05)
        os.waitpid(pid, 0)
        os.close(fd)
    return statistics.median(times) * 1000


def exit_ms(door, board, runs, hang_up):
    times = []
    for _ in range(runs):
        pid, fd, _ = start(door, board)
        drain(fd, 0.2)  # settled at the menu, the watch armed
        t0 = time.monotonic()
        if hang_up:
            os.close(fd)
        else:
            os.write(fd, b"q")
        os.waitpid(pid, 0)
        times.append(time.monotonic() - t0)
        if not hang_up:
            os.close(fd)
    times.sort()
    return (statistics.median(times) * 1000,
            times[int(len(times) * 0.9) - 1] * 1000)


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0)) if args and args[0].isdigit() else 20
    doors = args or [binary("VELNORA_BIN")]
    tmp = tempfile.mkdtemp(prefix="velnora-scan-")
    board = os.path.join(tmp, "board")
    try:
        for door in doors:
            print("%s (%d runs each):" % (door, runs))
            for files in (10, 1000, 10000):
                board_with(board, files, True)
                print("  start to menu, %5d files in the main work "
                      "directory: median %.2f ms"
                      % (files, menu_ms(door, board, runs)))
            for live in (True, False):
                board_with(board, 10, live)
                for hang_up in (False, True):
                    median, p90 = exit_ms(door, board, runs, hang_up)
                    print("  %-8s to exit, live rows %-3s: median %.2f ms, "
                          "p90 %.2f ms"
                          % ("hang-up" if hang_up else "Q",
                             "on" if live else "off", median, p90))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
