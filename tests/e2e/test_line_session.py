"""A caller's session on each kind of line a board hands the door: the
who's-on screen in colour on the caller's terminal, and a message typed on
the caller's keys that lands in the page file."""

import os
import signal
import termios
import unittest

from callerline import DO, ECHO, IAC, NAWS, SB, SE, TTYPE, WILL, LineTest
from doorterm import BRIGHT_MAGENTA, GREY, RED, WHITE, YELLOW

MENU_TEXT = "to send message,"
SENT = "Your message has been sent to Node 3"

# A telnet client's late answers and a window-size report, as they arrive
# in the middle of typing, and a 0xFF typed as IAC IAC.
TELNET_NOISE = bytes([IAC, DO, ECHO, IAC, WILL, NAWS,
                      IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE])


class Session(LineTest):
    def start_caller(self, kind):
        if kind == "socket":
            self.custom_drop()
            return self.on_socket()
        if kind == "serial":
            self.custom_drop(com_port=1, bps=38400)
            return self.on_serial()
        self.custom_drop()
        return self.on_stdio(args=("-HANDLE", "0"), pty=kind == "stdio pty")

    def session(self, kind):
        """The who's-on screen in colour, then a message from the caller's
        keys into the page file, then Q."""
        self.whoson(1, b"J\xffRN", 1)  # CP437 0xFF in a name
        caller = self.start_caller(kind)
        caller.wait_for(MENU_TEXT)
        caller.settle()
        self.assertEqual(caller.find("Node    Name"), (7, 11),
                         caller.dump())
        self.assertColour(caller, 7, 11, WHITE)
        self.assertColour(caller, 8, 11, RED)
        self.assertColour(caller, 10, 12, GREY)
        self.assertColour(caller, 10, 19, YELLOW)
        self.assertColour(caller, 10, 51, BRIGHT_MAGENTA)
        self.assertEqual(caller.row(9)[18:22], "J\xa0RN",
                         caller.dump())
        # The caller's screen, not the sysop's console with its status line.
        self.assertIsNone(caller.find("Time left"), caller.dump())

        caller.send("3")
        caller.wait_for("Enter message to send to")
        if kind == "socket":
            caller.send(b"he" + TELNET_NOISE + b"llo\xff\xff!\r\0")
        else:
            caller.send(b"hello!\r")
        caller.wait_for(SENT)
        caller.settle()
        # A NUL taken as a key would have ended this screen.
        self.assertTrue(caller.find("Press any key"), caller.dump())
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Ada Quill: hello!\r\n\r")
        caller.send(" ")
        caller.wait_for(MENU_TEXT)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0, self.stderr())

        if kind == "socket":
            self.assertIn(b"J\xff\xffRN", caller.wire)
            self.assertEqual(caller.telnet.commands, [],
                             "the door answered a negotiation")
        # The caller's line carries the door's screen and nothing
        # for the sysop.
        self.assertEqual(self.stderr(), "")

    def test_telnet_socket(self):
        self.session("socket")

    def test_pty_as_serial_port(self):
        self.session("serial")

    def test_stdio_terminal(self):
        self.session("stdio pty")

    def test_stdio_pipes(self):
        self.session("stdio pipes")

    def test_a_subnegotiation_too_long_to_hold_types_nothing(self):
        # A terminal type of 18 000 bytes full of the menu's keys: Q quits,
        # 2 pages node 2.
        caller = self.start_caller("socket")
        caller.wait_for(MENU_TEXT)
        caller.settle()
        caller.send(bytes([IAC, SB, TTYPE, 0]) + b"Q2\r" * 6000 +
                    bytes([IAC, SE]) + b"3")
        caller.wait_for("Enter message to send to")
        self.assertIsNone(caller.proc.poll(), caller.dump())
        caller.send(b"hi\r")
        caller.wait_for(SENT)
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Ada Quill: hi\r\n\r")
        caller.send(" ")
        caller.wait_for(MENU_TEXT)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0, self.stderr())

    def test_a_crash_gives_the_callers_terminal_back(self):
        caller = self.start_caller("stdio pty")
        caller.wait_for(MENU_TEXT)
        raw = termios.tcgetattr(caller.read_fd)[3]
        self.assertFalse(raw & termios.ECHO, "raw while the door runs")
        caller.proc.send_signal(signal.SIGSEGV)
        caller.wait_exit()
        modes = termios.tcgetattr(caller.read_fd)[3]
        self.assertTrue(modes & termios.ICANON, "canonical mode")
        self.assertTrue(modes & termios.ECHO, "echo")

    def assertColour(self, caller, row, col, fg, bg=0):
        cell = caller.cell(row, col)
        if (cell.fg, cell.bg) != (fg, bg):
            self.fail("row %d col %d %r: expected fg %d bg %d, got %r %r\n%s"
                      % (row, col, cell.char, fg, bg, cell.fg, cell.bg,
                         caller.dump()))


if __name__ == "__main__":
    unittest.main()
