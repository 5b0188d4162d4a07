"""Figures for the closing notes of a change, measured on the real door:
start-up to the first menu, CPU used while the door idles at the menu, and
bytes sent to the terminal by a menu redraw.

    VELNORA_BIN=build/velnora MKBOARD_BIN=build/mkboard \
        /usr/bin/python3 tests/e2e/measure.py [idle-seconds]
"""

import os
import pty
import select
import statistics
import sys
import time
import unittest

from doorterm import DoorTest


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


class Measure(DoorTest):
    idle_seconds = 60

    def start_up_seconds(self):
        """From fork to the first frame's status line on a bare pty (no
        terminal emulator in the way)."""
        t0 = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.door_dir)
            os.execve(self.bin, [self.bin, "local"], self.env())
        seen = b""
        while b"Drop to BBS" not in seen:
            select.select([fd], [], [], 5)
            seen += os.read(fd, 65536)
        took = time.monotonic() - t0
        os.write(fd, b"q")
        os.waitpid(pid, 0)
        os.close(fd)
        return took

    def test_figures(self):
        starts = [self.start_up_seconds() for _ in range(30)]
        print("\nstart-up to first menu: median %.1f ms, max %.1f ms (30 runs)"
              % (statistics.median(starts) * 1000, max(starts) * 1000))

        door = self.start_at_menu()
        first = len(door.output)
        # An empty message line: the prompt shows below the menu, then the
        # menu comes back, drawn again in full by the door.
        door.send("3")
        door.wait_for("Enter message to send to")
        door.settle()
        before = len(door.output)
        door.send("\r")
        door.wait_gone("Enter message to send to")
        door.settle()
        print("first frame: %d bytes; prompt below the menu: %d bytes; menu "
              "redraw after it: %d bytes"
              % (first, before - first, len(door.output) - before))

        before = len(door.output)
        cpu0, t0 = cpu_seconds(door.proc.pid), time.monotonic()
        door.idle(self.idle_seconds)
        cpu1, t1 = cpu_seconds(door.proc.pid), time.monotonic()
        print("idle at the menu: %.2f s CPU over %.0f s; %d bytes sent "
              "meanwhile" % (cpu1 - cpu0, t1 - t0, len(door.output) - before))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Measure.idle_seconds = float(sys.argv.pop(1))
    unittest.main()
