"""Figures for the who's-on rows that follow the board, measured on the real
door with a socket caller at the menu: delay from a whoson file rewritten
(and a Synchronet node.dab record) to the row on the caller's screen, the
bytes each update sends, and the door's wake-ups while it idles (poll calls
under strace, and context switches) and while a board rewrites a node file
every 5 ms with nothing shown changing.

    VELNORA_BIN=build/velnora MKBOARD_BIN=build/mkboard \\
    HOSTTREE_BIN=build/hosttree \\
        /usr/bin/python3 tests/e2e/measure_live.py [runs] [idle-seconds]
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
import unittest

from test_hostdata import hosttree, node_row, sbbs_record
from test_live_nodes import LiveBase, wakeups

NAMES = ("Ann Archer", "Bob Byte")


class Measure(LiveBase):
    runs = 20
    idle_seconds = 20

    def updates(self, caller, change, row, rows):
        times, sizes = [], []
        for i in range(self.runs):
            name, where = rows[i % 2]
            sent = caller.bytes_read()
            t0 = time.monotonic()
            change(i)
            caller.wait_for(node_row(row - 8, name, where), timeout=3,
                            row=row)
            times.append(time.monotonic() - t0)
            caller.settle(quiet=0.6)
            sizes.append(caller.bytes_read() - sent)
            time.sleep(0.6)  # past the interval: each change a fresh one
        return times, sizes

    def report(self, what, times, sizes):
        print("  %-28s delay median %.3f s, worst %.3f s; bytes %d to %d"
              % (what, statistics.median(times), max(times), min(sizes),
                 max(sizes)))

    def test_figures(self):
        print("\n%d changes each:" % self.runs)
        caller = self.begin()
        times, sizes = self.updates(
            caller, lambda i: self.rewrite(3, NAMES[i % 2], 0), 11,
            [(n, "Looking Around") for n in NAMES])
        self.report("whoson.3 rewritten", times, sizes)

        # A change right after one was drawn waits for the interval.
        late = []
        for i in range(self.runs // 2):
            self.rewrite(3, "Cy Change", 4)
            caller.wait_for(node_row(3, "Cy Change", "In A Door"), row=11)
            t0 = time.monotonic()
            self.rewrite(3, NAMES[i % 2], 0)
            caller.wait_for(node_row(3, NAMES[i % 2], "Looking Around"),
                            timeout=3, row=11)
            late.append(time.monotonic() - t0)
            time.sleep(0.6)
        print("  %-28s delay median %.3f s, worst %.3f s"
              % ("a second change at once", statistics.median(late),
                 max(late)))

        pid = caller.proc.pid
        time.sleep(0.5)
        first = wakeups(pid)
        polls = None
        if shutil.which("strace"):
            log = os.path.join(self.tmp, "strace.log")
            tracer = subprocess.Popen(
                ["strace", "-f", "-e", "trace=poll,ppoll", "-o", log, "-p",
                 str(pid)], stderr=subprocess.DEVNULL)
            time.sleep(self.idle_seconds)
            tracer.terminate()
            tracer.wait()
            with open(log) as f:
                polls = sum(1 for line in f if "poll(" in line)
        else:
            time.sleep(self.idle_seconds)
        print("  idle %d s: %s poll calls, %d context switches"
              % (self.idle_seconds, "?" if polls is None else polls,
                 wakeups(pid) - first))

        path = os.path.join(self.mwork, "WHOSON.1")
        with open(path, "rb") as f:
            same = f.read()
        sent = caller.bytes_read()
        first = wakeups(pid)
        t0 = time.monotonic()
        writes = 0
        while time.monotonic() - t0 < 10:
            with open(path, "r+b") as f:
                f.write(same)
            writes += 1
            time.sleep(0.005)
        caller.settle(quiet=0.6)
        print("  %d rewrites in 10 s, nothing shown changing: %d context "
              "switches, %d bytes sent" % (writes, wakeups(pid) - first,
                                           caller.bytes_read() - sent))
        caller.send("Q")
        caller.wait_exit()


class MeasureSynchronet(Measure):
    def setUp(self):
        super().setUp()
        self.host = os.path.join(self.tmp, "host")
        self.board_for_another_host()
        hosttree("synchronet", self.host)

    def test_figures(self):
        caller = self.begin(env={
            "SBBSCTRL": os.path.join(self.host, "ctrl"),
            "SBBSDATA": os.path.join(self.host, "data")})
        dab = os.path.join(self.host, "ctrl", "node.dab")

        def change(i):
            fd = os.open(dab, os.O_RDWR)
            try:
                os.pwrite(fd, sbbs_record(3, (11, 0)[i % 2], 2, 0), 0)
            finally:
                os.close(fd)

        times, sizes = self.updates(
            caller, change, 9,
            [("Bob Byte", "Transferring Files"),
             ("Bob Byte", "Looking Around")])
        self.report("node.dab record changed", times, sizes)
        caller.send("Q")
        caller.wait_exit()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Measure.runs = int(sys.argv.pop(1))
    if len(sys.argv) > 1:
        Measure.idle_seconds = int(sys.argv.pop(1))
    unittest.main(argv=[sys.argv[0], "Measure.test_figures",
                        "MeasureSynchronet.test_figures"])
