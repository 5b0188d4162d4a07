"""Figures for the caller's line, measured on the real door: hang-up to
exit on each kind of line (at the menu, in a line input, and while the
caller has stopped reading), and the door's wake-ups while it idles at the
menu with a remote caller (strace counts its poll calls).

    VELNORA_BIN=build/velnora MKBOARD_BIN=build/mkboard \\
        /usr/bin/python3 tests/e2e/measure_line.py [runs] [idle-seconds]
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
import unittest

from test_line_hangup import HangUp

KINDS = ("socket", "serial", "stdio pty", "stdio pipes")


class Measure(HangUp):
    runs = 5
    idle_seconds = 20

    def test_figures(self):
        places = (self.at_menu, self.in_line_input, self.stopped_reading)
        print("\nhang-up to exit, seconds (median / worst of %d):" % self.runs)
        for kind in KINDS:
            for place in places:
                times = []
                for _ in range(self.runs):
                    caller = self.start_caller(
                        kind, small_buffer=place == self.stopped_reading)
                    caller.wait_for("to send message,")
                    caller.settle()
                    place(caller)
                    gone = caller.hang_up()
                    self.assertEqual(caller.wait_exit(timeout=5), 1)
                    times.append(caller.exit_seconds - gone)
                    caller.stop()
                print("  %-12s %-16s %.4f / %.4f" % (
                    kind, place.__name__, statistics.median(times),
                    max(times)))

        if not shutil.which("strace"):
            print("strace is not installed: no wake-up count")
            return
        print("wake-ups idling at the menu for %d s:" % self.idle_seconds)
        for kind in ("socket", "serial", "stdio pty"):
            caller = self.start_caller(kind)
            caller.wait_for("to send message,")
            caller.settle()
            log = os.path.join(self.tmp, "strace.log")
            tracer = subprocess.Popen(
                ["strace", "-f", "-e", "trace=poll,ppoll", "-o", log, "-p",
                 str(caller.proc.pid)], stderr=subprocess.DEVNULL)
            time.sleep(self.idle_seconds)
            tracer.terminate()
            tracer.wait()
            with open(log) as f:
                polls = sum(1 for line in f if "poll(" in line)
            print("  %-12s %d poll calls (%.2f a second)" % (
                kind, polls, polls / self.idle_seconds))
            caller.stop()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Measure.runs = int(sys.argv.pop(1))
    if len(sys.argv) > 1:
        Measure.idle_seconds = int(sys.argv.pop(1))
    unittest.main(argv=[sys.argv[0], "Measure.test_figures"])
