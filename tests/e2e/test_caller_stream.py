"""The caller's side of a socket, read by a terminal emulator: screens drawn
from a clear over what was there before show exactly what the door drew,
in colour, with blanks jumped rather than sent; plain text carries no
codes."""

import os
import socket
import subprocess
import unittest

import pyte

from callerline import Caller
from doorterm import (BLACK, BLUE, BRIGHT_BLUE, BRIGHT_CYAN, BRIGHT_MAGENTA,
                      GREY, RED, WHITE, YELLOW, DoorTest, PaintingScreen)

MENU_TEXT = "to send message,"


class SocketCaller(Caller):
    """The door started by a DOOR32.SYS naming a socket; this end of the
    socket is the caller's telnet client, feeding a 80x24 pyte screen that
    paints every cell it clears."""

    def __init__(self, test, emulation):
        sock, door_end = socket.socketpair()
        drop = os.path.join(test.door_dir, "DOOR32.SYS")
        lines = ["2", str(door_end.fileno()), "38400", "Test BBS", "1",
                 "Guest Caller", "GUEST", "30", "45", str(emulation), "1"]
        with open(drop, "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        proc = subprocess.Popen(
            [test.bin, "-DROPFILE", drop], cwd=test.door_dir, env=test.env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, pass_fds=(door_end.fileno(),))
        door_end.close()
        super().__init__(proc, sock=sock)
        self.screen = PaintingScreen(80, 24)
        self.stream = pyte.ByteStream(self.screen)
        test.addCleanup(self.stop)

    def stop(self):
        self.sock.close()
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stderr.close()

    def show(self, data):
        self.stream.feed(data)

    def cells(self):
        """What shows: a blank shows only its background."""
        return [[(c.data, c.bg) if c.data == " " else
                 (c.data, c.fg, c.bg, c.bold) for c in
                 (self.screen.buffer[r][x] for x in range(80))]
                for r in range(24)]


class CallerStream(DoorTest):
    def test_screens_drawn_over_others_show_what_the_door_drew(self):
        caller = SocketCaller(self, emulation=1)
        caller.wait_for(MENU_TEXT)
        caller.settle()
        first = caller.cells()
        first_bytes = len(caller.wire)
        for row, text in ((2, " " * 34 + "Quorvale's"),
                          (4, " " * 33 + "Velnora 1.0"),
                          (10, "           2      JOHN SMITH" + " " * 22 +
                           "Entering A message")):
            self.assertEqual(caller.screen.display[row - 1].rstrip(), text,
                             caller.dump())
        for row, col, fg in ((2, 35, BRIGHT_BLUE), (4, 34, BRIGHT_CYAN),
                             (10, 12, GREY), (10, 19, YELLOW),
                             (10, 51, BRIGHT_MAGENTA), (8, 11, RED)):
            cell = caller.cell(row, col)
            self.assertEqual((cell.fg, cell.bg), (fg, BLACK),
                             "row %d col %d\n%s" % (row, col, caller.dump()))

        # A message: its screen is drawn over the menu, the menu over it.
        caller.send(b"4")
        caller.wait_for("Enter message to send to ELLA VANCE:")
        caller.send(b"lunch\r")
        caller.wait_for("Your message has been sent to Node 4")
        caller.settle()
        self.assertNotIn(MENU_TEXT, "\n".join(caller.screen.display))
        caller.send(b" ")
        caller.wait_for(MENU_TEXT)
        caller.settle()
        self.assertEqual(caller.cells(), first, caller.dump())
        # The first frame jumped blanks: a peer that sends each one sends
        # a quarter more.
        self.assertLess(first_bytes, 600)

        # The guest viewer's bar and columns, then the menu again.
        caller.send(b"V")
        caller.wait_for("Enter node # or search string")
        caller.send(b"4\r")
        caller.wait_for("Viewing Guest Registry for Ella Vance")
        caller.settle()
        bar = caller.screen.display[0]
        self.assertEqual(bar, " " * 19 + "Viewing Guest Registry for Ella "
                         "Vance" + " " * 24)
        for col in (1, 19, 20, 80):
            cell = caller.cell(1, col)
            self.assertEqual((cell.fg, cell.bg), (WHITE, BLUE),
                             "column %d\n%s" % (col, caller.dump()))
        self.assertTrue(caller.screen.display[1].startswith("Handle: Ellie"),
                        caller.dump())
        self.assertIn("Age: 33", caller.screen.display[1])
        self.assertEqual(caller.cell(3, 1).fg, BLUE)
        caller.send(b" ")
        caller.wait_for(MENU_TEXT)
        caller.settle()
        self.assertEqual(caller.cells(), first, caller.dump())

        caller.send(b"Q")
        self.assertEqual(caller.proc.wait(5), 0)

    def test_plain_text_carries_no_codes(self):
        caller = SocketCaller(self, emulation=0)
        caller.wait_for(MENU_TEXT)
        caller.settle()
        raw = bytes(caller.wire)
        self.assertNotIn(b"\x1b", raw)
        self.assertNotIn(b"\x16", raw)
        self.assertIn(b"Quorvale's\n\r\n\rVelnora 1.0\n\r\n\r\n\r", raw)
        self.assertIn(b"           2      JOHN SMITH" + b" " * 22 +
                      b"Entering A message\n\r", raw)
        caller.send(b"Q")
        self.assertEqual(caller.proc.wait(5), 0)


if __name__ == "__main__":
    unittest.main()
