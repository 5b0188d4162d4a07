"""Carrier loss on each kind of line: the door ends with exit code 1 within
a second, whether it waits at the menu, sits in a line input, or is writing
to a caller who has stopped reading."""

import os
import time
import unittest

from callerline import LineTest

MENU_TEXT = "to send message,"
WITHIN = 1.0  # seconds from hang-up to exit


class HangUp(LineTest):
    def start_caller(self, kind, small_buffer=False):
        if kind == "socket":
            self.custom_drop()
            return self.on_socket(small_buffer=small_buffer)
        if kind == "serial":
            self.custom_drop(com_port=1, bps=38400)
            return self.on_serial()
        self.custom_drop()
        return self.on_stdio(args=("-HANDLE", "0"), pty=kind == "stdio pty")

    def at_menu(self, caller):
        pass

    def in_line_input(self, caller):
        caller.send("3")
        caller.wait_for("Enter message to send to")
        caller.send("half a mess")
        caller.wait_for("half a mess")

    def stopped_reading(self, caller):
        # Node 5 is past the board's last node: each "5 " draws a refusal
        # and the whole menu again, far more than the line holds, and the
        # caller reads none of it. The Q after them would end the door at
        # once if it were not stuck writing.
        caller.send("5 " * 300 + "Q")
        time.sleep(1.0)
        self.assertIsNone(caller.proc.poll(),
                          "the door got through every screen unread")

    def test_exit_1_within_a_second(self):
        places = (self.at_menu, self.in_line_input, self.stopped_reading)
        for kind in ("socket", "serial", "stdio pty", "stdio pipes"):
            for place in places:
                with self.subTest(line=kind, doing=place.__name__):
                    caller = self.start_caller(
                        kind, small_buffer=place == self.stopped_reading)
                    caller.wait_for(MENU_TEXT)
                    caller.settle()
                    place(caller)
                    gone = caller.hang_up()
                    code = caller.wait_exit(timeout=5)
                    took = caller.exit_seconds - gone
                    self.assertEqual(code, 1, self.stderr())
                    self.assertLess(took, WITHIN)
                    caller.stop()


if __name__ == "__main__":
    unittest.main()
