"""Figures for the caller's character set, measured on the real door with
the caller on a socket: start-up to the first menu with CallerCharset CP437
and UTF-8, and with Auto the time from a UTF-8 terminal's answer to the menu
and from the question to the menu for a terminal that does not answer.

    VELNORA_BIN=build/velnora MKBOARD_BIN=build/mkboard \\
        /usr/bin/python3 tests/e2e/measure_charset.py [runs]
"""

import os
import select
import socket
import statistics
import subprocess
import sys
import time
import unittest

from doorterm import DoorTest, dos_text

MENU = b"to send message,"


class Measure(DoorTest):
    runs = 30

    def session(self, charset, answer=None):
        """Starts the door for a telnet caller with the given CallerCharset;
        answer: the cursor report sent back to the probe (None: silent).
        Returns (start, probe seen, answer sent, menu seen) in monotonic
        seconds."""
        cfg = os.path.join(self.door_dir, "DOOR.CFG")
        if not hasattr(self, "_sample"):
            with open(cfg, "rb") as f:
                self._sample = f.read()
        with open(cfg, "wb") as f:
            f.write(self._sample + dos_text("CallerCharset " + charset))
        mine, door_end = socket.socketpair()
        with open(os.path.join(self.door_dir, "DOOR32.SYS"), "wb") as f:
            f.write(dos_text("2", str(door_end.fileno()), "38400", "Bench",
                             "1", "Guest Caller", "GUEST", "30", "45", "1",
                             "1"))
        t0 = time.monotonic()
        proc = subprocess.Popen(
            [self.bin, "-N", "1"], cwd=self.door_dir, env=self.env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, pass_fds=(door_end.fileno(),))
        door_end.close()
        seen, probe_at, answered_at = b"", None, None
        while MENU not in seen:
            ready, _, _ = select.select([mine], [], [], 5)
            if not ready:
                raise AssertionError("no menu: %r" % seen[-200:])
            seen += mine.recv(65536)
            if probe_at is None and b"\x1b[6n" in seen:
                probe_at = time.monotonic()
                if answer:
                    mine.sendall(answer)
                    answered_at = time.monotonic()
        menu_at = time.monotonic()
        mine.sendall(b"q")
        proc.wait(5)
        mine.close()
        return t0, probe_at, answered_at, menu_at

    def test_figures(self):
        def ms(values):
            return "median %.1f ms, max %.1f ms" % (
                statistics.median(values) * 1000, max(values) * 1000)

        for charset in ("CP437", "UTF-8"):
            starts = [m - t0 for t0, _, _, m in
                      (self.session(charset) for _ in range(self.runs))]
            print("\nstart-up to the menu, CallerCharset %s: %s (%d runs)"
                  % (charset, ms(starts), self.runs))
        runs = max(3, self.runs // 3)
        answered = [m - a for _, _, a, m in
                    (self.session("Auto", b"\x1b[5;2R") for _ in range(runs))]
        print("Auto, a UTF-8 terminal: its answer to the menu: %s (%d runs)"
              % (ms(answered), runs))
        silent = [m - p for _, p, _, m in
                  (self.session("Auto") for _ in range(runs))]
        print("Auto, a silent terminal: the question to the menu: %s "
              "(%d runs)" % (ms(silent), runs))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Measure.runs = int(sys.argv.pop(1))
    unittest.main()
