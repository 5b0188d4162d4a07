"""Figures for a telnet caller who types and never reads: the door's time to
exit and the bytes queued for the caller (the door's unsent send queue and
the caller's unread receive queue, both in the kernel), over a TCP
connection on the loopback. The caller types "1", Enter every 50 ms; its
receive buffer is fixed, as a remote client's window stays while it reads
nothing.

    VELNORA_BIN=build/velnora MKBOARD_BIN=build/mkboard \\
        /usr/bin/python3 tests/e2e/measure_stall.py [idle-limit] [give-up] \\
        [caller's receive buffer, 0 for the kernel's own; 65536]
"""

import fcntl
import os
import socket
import struct
import subprocess
import sys
import termios
import time
import unittest

from callerline import LineTest, tcp_pair


def queued(sock_fd, request):
    return struct.unpack("i", fcntl.ioctl(sock_fd, request, b"\0" * 4))[0]


class Measure(LineTest):
    idle_limit = 10
    give_up = 60
    window = 65536  # the caller's receive buffer; 0: the kernel's own

    def test_figures(self):
        self.custom_drop()
        with open(os.path.join(self.door_dir, "door.cfg"), "ab") as f:
            f.write(b"InactivityTimeout %d\r\n" % self.idle_limit)
        door_end, caller_end = tcp_pair(self.window or None)
        fd = door_end.fileno()
        proc = self._popen(["-HANDLE", str(fd)], subprocess.DEVNULL,
                           subprocess.DEVNULL, pass_fds=(fd,))
        time.sleep(1.0)
        caller_end.setblocking(False)
        started = time.monotonic()
        most = 0
        while proc.poll() is None and time.monotonic() - started < self.give_up:
            try:
                caller_end.send(b"1\r")
            except BlockingIOError:
                pass
            out = queued(fd, termios.TIOCOUTQ)
            unread = queued(caller_end.fileno(), termios.FIONREAD)
            most = max(most, out + unread)
            self.parts = (out, unread)
            time.sleep(0.05)
        took = time.monotonic() - started
        code = proc.poll()
        if code is None:
            proc.kill()
            proc.wait()
        print("\nInactivityTimeout %d: %s after %.1f s; at most %d bytes "
              "queued (door's send queue + caller's receive queue)"
              % (self.idle_limit,
                 "still running" if code is None else "exit %d" % code,
                 took, most))
        print("at the end: %d unsent by the door, %d unread by the caller"
              % self.parts)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Measure.idle_limit = int(sys.argv.pop(1))
    if len(sys.argv) > 1:
        Measure.give_up = int(sys.argv.pop(1))
    if len(sys.argv) > 1:
        Measure.window = int(sys.argv.pop(1))
    unittest.main()
