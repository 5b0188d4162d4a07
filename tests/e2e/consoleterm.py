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
    """DoorTest whose doors are read through AlternateScreen."""

    def start(self, *args, **kw):
        door = super().start(*args, **kw)
        # Nothing has been read from the door yet: swapping the screen
        # here loses no output.
        door.screen = AlternateScreen(doorterm.COLS, doorterm.ROWS,
                                      door._write)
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
