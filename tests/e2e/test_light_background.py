"""A terminal in its own colours: xterm's default is black on white.
Every colour the door leaves the caller's terminal in names its background
as well as its foreground, and the first clear paints the whole screen in
it, so the who's-on, the menu and the caller's chat text read as on a BBS
terminal, never white on white or bold black. The sysop's console is
cleared the same way, so no screen drawn on it later leaves bars of the
terminal's own white between the cells the door wrote."""

import codecs
import fcntl
import os
import re
import signal
import stat
import struct
import termios
import unittest

import pyte

import doorterm
from callerline import Caller
from consoleterm import AlternateScreen, ConsoleDoorTest, RemoteCallerTest

MENU = "to send message,"
ALT_C, ESC = "\x1bc", "\x1b"
SGR = re.compile(rb"\x1b\[([0-9;]*)m")


class LightTerminal(Caller):
    """The caller's end of the socket, a UTF-8 terminal whose clears
    paint every cell (pyte's own leave the cells it has not held yet in
    the terminal's colours, "default" here: white on a light xterm)."""

    def __init__(self, sock):
        super().__init__(sock=sock)
        self.screen = doorterm.PaintingScreen(80, 24)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")()

    def show(self, data):
        self.stream.feed(self.decoder.decode(data))


class LightConsoleScreen(AlternateScreen, doorterm.PaintingScreen):
    """The sysop's xterm, alternate screen and all, whose clears paint
    every cell in the colour in force (the terminal's own, "default", is
    white on a light xterm)."""


class DoorsColours:
    def assertAllCellsNamed(self, view, rows=24):
        for r in range(rows):
            line = view.screen.buffer[r]
            for c in range(80):
                cell = line[c]
                if "default" in (cell.fg, cell.bg):
                    self.fail("row %d column %d %r in the terminal's own "
                              "colours\n%s" % (r + 1, c + 1, cell.data,
                                               view.dump()))


class LightBackground(DoorsColours, RemoteCallerTest):

    def assertResetsNameBothColours(self, data):
        # All but the last: ESC[0m at the end gives the terminal its own
        # colours back for the host.
        for params in [m.group(1) for m in SGR.finditer(data)][:-1]:
            parts = params.split(b";")
            if parts[0] in (b"", b"0"):
                self.assertTrue(
                    any(p.startswith(b"3") for p in parts) and
                    any(p.startswith(b"4") for p in parts),
                    "ESC[%sm leaves a colour to the terminal" %
                    params.decode())

    def test_every_cell_is_in_the_doors_colours(self):
        with open(os.path.join(self.door_dir, "DOOR.CFG"), "ab") as f:
            f.write(doorterm.dos_text("CallerCharset UTF-8"))
        door, plain = self.start_remote(args=("-N", "1"))
        caller = LightTerminal(plain.sock)
        caller.wait_for(MENU)
        door.wait_for(MENU)
        self.pump_both(door, caller)
        self.assertAllCellsNamed(caller)

        door.send(ALT_C)
        caller.wait_for("Chat with the sysop")
        caller.send("Hello there")
        caller.wait_for("Hello there")
        self.pump_both(door, caller)
        row, col = caller.find("Hello there")
        cell = caller.screen.buffer[row - 1][col - 1]
        self.assertEqual((cell.fg, cell.bg, cell.bold),
                         ("white", "black", True), caller.dump())
        self.assertAllCellsNamed(caller)
        door.send(ESC)
        door.wait_gone("Chat with the sysop")
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.pump_both(door, caller)
        self.assertResetsNameBothColours(bytes(caller.wire))
        self.assertEqual(SGR.findall(bytes(caller.wire))[-1], b"0")


class LightConsole(DoorsColours, ConsoleDoorTest):
    """The sysop's console on a light xterm: every screen the door draws
    there, and the ones it clears later, in the door's colours."""

    SCREEN = LightConsoleScreen

    def test_every_console_screen_is_in_the_doors_colours(self):
        shell = os.path.join(self.tmp, "sysop-shell")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\necho in the shell\n")
        os.chmod(shell, stat.S_IRWXU)

        def resize(door):
            door.screen.reset()
            fcntl.ioctl(door.master, termios.TIOCSWINSZ,
                        struct.pack("HHHH", 25, 80, 0, 0))
            door.proc.send_signal(signal.SIGWINCH)

        # what the sysop presses, what the console then shows
        steps = [
            ("", MENU),
            ("v", "search string for guest"),
            ("smith\r", "Viewing Guest Registry for"),
            (" ", MENU),
            ("4", "Enter message to send to"),
            ("\r", MENU),
            (ALT_C, "Chat with the sysop"),
            ("hello", "hello"),
            (ESC, MENU),
            ("\x1bj", MENU),
            (resize, MENU),
        ]
        door = self.start_at_menu(env=self.env(COMSPEC=shell))
        for keys, shown in steps:
            with self.subTest(keys=getattr(keys, "__name__", keys)):
                if callable(keys):
                    keys(door)
                else:
                    door.send(keys)
                door.wait_for(shown)
                door.settle()
                self.assertAllCellsNamed(door, doorterm.ROWS)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


if __name__ == "__main__":
    unittest.main()
