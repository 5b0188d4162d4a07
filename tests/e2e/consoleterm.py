"""The sysop's terminal as a real emulator keeps it: an alternate screen.

pyte draws every byte on one screen. Terminal emulators (xterm and the
rest) keep a second one that ESC[?1049h switches to and ESC[?1049l leaves,
putting the normal screen and its cursor back: what a program drew there is
gone when it leaves. These tests need that difference, to see what stays
on the sysop's terminal after the door ends.
"""

import copy

import pyte

import doorterm

ALT_SCREEN = 1049


class AlternateScreen(doorterm._AnsweringScreen):
    """A pyte screen with xterm's alternate screen (mode 1049) and a note
    of the private modes in force (bracketed paste is 2004)."""

    def __init__(self, cols, rows, reply):
        super().__init__(cols, rows, reply)
        self.on_alternate = False
        self.private_modes = set()
        self._saved = None

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private"):
            self.private_modes.update(modes)
            if ALT_SCREEN in modes and not self.on_alternate:
                self._saved = (copy.deepcopy(self.buffer),
                               copy.copy(self.cursor))
                self.on_alternate = True
                self.erase_in_display(2)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private"):
            self.private_modes.difference_update(modes)
            if ALT_SCREEN in modes and self.on_alternate:
                buffer, cursor = self._saved
                self.buffer.clear()
                self.buffer.update(buffer)
                self.cursor = cursor
                self.dirty.update(range(self.lines))
                self.on_alternate = False
        super().reset_mode(*modes, **kwargs)


class ConsoleDoorTest(doorterm.DoorTest):
    """DoorTest whose doors are read through AlternateScreen (or the
    class's SCREEN, one built on it)."""

    SCREEN = AlternateScreen

    def start(self, *args, **kw):
        door = super().start(*args, **kw)
        # Nothing has been read from the door yet: swapping the screen
        # here loses no output.
        door.screen = self.SCREEN(doorterm.COLS, doorterm.ROWS, door._write)
        door.stream = pyte.ByteStream(door.screen)
        return door

    def assertRawModeOff(self, door):
        import termios
        modes = door.tty_local_modes()
        self.assertTrue(modes & termios.ICANON, "canonical mode")
        self.assertTrue(modes & termios.ECHO, "echo")
        self.assertTrue(modes & termios.ISIG, "signals from the keyboard")

    def assertNormalScreen(self, door):
        self.assertFalse(door.screen.on_alternate,
                         "left on the alternate screen\n" + door.dump())
        self.assertNotIn(2004, door.screen.private_modes,
                         "bracketed paste left on")


# -- a remote caller beside the console ------------------------------------

import os
import socket
import sys
import time

from callerline import Caller

# Runs the door with the caller's socket on descriptor 3, as a board hands
# it over: connects to the test's listening socket, moves the connection to
# descriptor 3 and becomes the door.
_HAND_OVER = (
    "import os, socket, sys\n"
    "s = socket.socket(socket.AF_UNIX)\n"
    "s.connect(sys.argv[1])\n"
    "if s.fileno() == 3:\n"
    "    os.set_inheritable(3, True)\n"
    "else:\n"
    "    os.dup2(s.fileno(), 3)\n"
    "os.execv(sys.argv[2], sys.argv[2:])\n")


def door32_sys(handle, name="Ada Lovelace", minutes=60, node=1):
    """A DOOR32.SYS naming a telnet caller on descriptor `handle`."""
    return doorterm.dos_text(
        "2", str(handle), "38400", "Test Board 1.0", "7", name, "Ada", "30",
        str(minutes), "1", str(node))


class RemoteCallerTest(ConsoleDoorTest):
    """The door as a board starts it for a telnet caller: a DOOR32.SYS in
    its directory, the caller's socket on descriptor 3, and the sysop's
    console on the door's terminal."""

    def start_remote(self, env=None, args=(), under=()):
        """`under`: a program the door runs under (a shell, say), in front
        of the hand-over."""
        with open(os.path.join(self.door_dir, "DOOR32.SYS"), "wb") as f:
            f.write(door32_sys(3))
        path = os.path.join(self.tmp, "caller.sock")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(1)
        listener.settimeout(doorterm.DEFAULT_TIMEOUT)
        door = self.start(args=args, env=env,
                          wrapper=[*under, sys.executable, "-c", _HAND_OVER,
                                   path])
        sock, _ = listener.accept()
        listener.close()
        caller = Caller(sock=sock)
        self.addCleanup(caller.close)
        return door, caller

    def pump_both(self, door, caller, seconds=0.3):
        """Reads both ends until each has been quiet for a while."""
        deadline = time.monotonic() + doorterm.DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            before = (len(door.output), caller.bytes_read())
            door._pump(0.05)
            caller.pump(0.05)
            if (len(door.output), caller.bytes_read()) == before:
                quiet_until = time.monotonic() + seconds
                while time.monotonic() < quiet_until:
                    door._pump(0.02)
                    caller.pump(0.02)
                if (len(door.output), caller.bytes_read()) == before:
                    return
