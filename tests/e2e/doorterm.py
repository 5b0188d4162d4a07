"""Runs the real door on a pseudo-terminal and reads it back through pyte.

The door's local console is whatever terminal it was started on; here that
is an 80x25 pseudo-terminal whose output feeds a pyte screen, so the tests
see what a sysop's terminal emulator would show. Rows and columns in this
module count from 1, as the door and its kit count them.

The door and the sample-board tool are VELNORA_BIN and MKBOARD_BIN, or
build/velnora and build/mkboard (binaries.py).
"""

import errno
import fcntl
import os
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pyte
import pyte.graphics

from binaries import binary

COLS, ROWS = 80, 25
DEFAULT_TIMEOUT = 5.0

# PC text colours by number, for readable assertions.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
BRIGHT_BLUE, BRIGHT_GREEN, BRIGHT_CYAN = 9, 10, 11
BRIGHT_RED, BRIGHT_MAGENTA, YELLOW, WHITE = 12, 13, 14, 15

# pyte names the eight ANSI colours; PC numbering orders them differently.
_ANSI_NAME_TO_PC = {
    "black": BLACK, "red": RED, "green": GREEN, "brown": BROWN,
    "blue": BLUE, "magenta": MAGENTA, "cyan": CYAN, "white": GREY,
}
# 256-colour and true-colour codes arrive as hex; accept the xterm palette
# and the VGA one for the first 16 entries.
_VGA = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500",
        "aaaaaa", "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff",
        "ffff55", "ffffff"]
_ANSI_TO_PC_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]
_HEX_TO_PC = {}
for _i, _hex in enumerate(pyte.graphics.FG_BG_256[:16]):
    _HEX_TO_PC[_hex] = _ANSI_TO_PC_ORDER[_i % 8] + (8 if _i >= 8 else 0)
for _i, _hex in enumerate(_VGA):
    _HEX_TO_PC.setdefault(_hex, _i)


def _pc_colour(name, bold, default):
    if name == "default":
        base = default
    elif name in _ANSI_NAME_TO_PC:
        base = _ANSI_NAME_TO_PC[name]
    elif name.lower() in _HEX_TO_PC:
        return _HEX_TO_PC[name.lower()]
    else:
        return None
    return base + 8 if bold and base < 8 else base


class Cell:
    """One screen cell: its character and PC foreground/background."""

    def __init__(self, char):
        fg, bg = char.fg, char.bg
        if char.reverse:
            fg, bg = bg, fg
        # Bold is how a terminal is told "bright foreground"; it does not
        # brighten the background.
        self.char = char.data
        self.fg = _pc_colour(fg, char.bold, GREY)
        self.bg = _pc_colour(bg, False, BLACK)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r)" % (self.char, self.fg, self.bg)


class _AnsweringScreen(pyte.Screen):
    """A pyte screen that answers the terminal's status queries (cursor
    position, device attributes) on the pty, as a real emulator does."""

    def __init__(self, cols, rows, reply):
        super().__init__(cols, rows)
        self._reply = reply

    def write_process_input(self, data):
        self._reply(data.encode())


class PaintingScreen(pyte.Screen):
    """A pyte screen whose clears paint every cell in the colour in force,
    as a terminal's do: pyte's own holds only the cells written so far and
    paints only those, leaving the rest in the terminal's own colours."""

    def erase_in_display(self, how=0, *args, **kwargs):
        for y in range(self.lines):
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = line[x]
        super().erase_in_display(how, *args, **kwargs)


def board_paths(root):
    """The parts of a board that mkboard lays out under root (drive C:)."""
    return {
        "door": os.path.join(root, "DOORS", "VELNORA"),
        "mwork": os.path.join(root, "BBS", "MWORK"),
        "guestreg": os.path.join(root, "BBS", "GUESTREG"),
    }


def mkboard(*args):
    """Runs the sample-board tool; fails the test run when it fails."""
    result = subprocess.run([binary("MKBOARD_BIN"), *args],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("mkboard %s failed (%d): %s" % (
            " ".join(args), result.returncode, result.stderr))
    return result


def faketime(*args, optional=False):
    """The wrapper (DoorTest.start's) that runs the door under faketime
    `args` ("2040-06-01 12:00:00": a clock set there; DoorTest.fast_clock
    for one that runs fast). Without faketime installed the test is
    skipped, or, `optional`, the door runs on the real clock."""
    if shutil.which("faketime"):
        return ["faketime", *args]
    if optional:
        return ()
    raise unittest.SkipTest("faketime is not installed (apt-get install "
                            "faketime)")


def dos_text(*lines):
    """Lines as a DOS text file: CR LF after each."""
    return "".join(line + "\r\n" for line in lines).encode()


class ScreenView:
    """A pyte screen (self.screen) fed from a running door's line, and what
    it shows, for assertions and failure messages.

    Subclasses give read_fd (where the door's output comes from),
    _take(data) (what each read is fed to) and bytes_read(); proc is the
    door's process, where there is one. DUMP_TITLE heads the dump and WHO
    starts a failure's message."""

    DUMP_TITLE = "screen (row: text):"
    WHO = ""
    proc = None
    eof = False  # the line has closed
    exit_seconds = None  # monotonic time the door was seen gone

    # -- reading ----------------------------------------------------------

    def _pump(self, timeout):
        """Waits up to timeout for output and feeds what came to the
        screen. Returns False once the line has closed."""
        if self.eof:
            return False
        ready, _, _ = select.select([self.read_fd], [], [], max(timeout, 0))
        if not ready:
            return True
        try:
            data = os.read(self.read_fd, 65536)
        except OSError as e:
            # Linux reports EIO on a pty once the last holder of the slave
            # is gone; a socket's peer may reset it.
            if e.errno not in (errno.EIO, errno.ECONNRESET):
                raise
            data = b""
        if not data:
            self.eof = True
            return False
        self._take(data)
        return True

    def _drain(self):
        """Feeds the screen what is already waiting, without waiting."""
        while True:
            before = self.bytes_read()
            if not self._pump(0) or self.bytes_read() == before:
                return

    def settle(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Reads until the door has been silent for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = self.bytes_read()
            if not self._pump(quiet) or self.bytes_read() == before:
                return
        raise AssertionError("the door never stopped writing\n" + self.dump())

    def idle(self, seconds):
        """Reads the door's output for `seconds`, pressing nothing."""
        deadline = time.monotonic() + seconds
        while self._pump(deadline - time.monotonic()):
            if time.monotonic() >= deadline:
                return

    def _state(self):
        if self.proc is not None and self.proc.poll() is not None:
            return " (the door exited with code %d)" % self.proc.returncode
        return ""

    def wait_for(self, text, timeout=DEFAULT_TIMEOUT, row=None):
        """Waits until text shows on the screen (on `row` when given) and
        returns its (row, column)."""
        deadline = time.monotonic() + timeout
        while True:
            where = self.find(text, row)
            if where:
                return where
            left = deadline - time.monotonic()
            if left <= 0:
                # A busy machine may have kept this process from reading
                # while the door wrote: what came in time counts.
                self._drain()
                where = self.find(text, row)
                if where:
                    return where
                break
            if not self._pump(min(left, 0.1)) and not self.find(text, row):
                # Nothing more will come once the line has closed.
                break
        place = " on row %d" % row if row else ""
        raise AssertionError("%sexpected %r%s within %.1fs%s\n%s" % (
            self.WHO, text, place, timeout, self._state(), self.dump()))

    def wait_gone(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until text no longer shows anywhere on the screen."""
        deadline = time.monotonic() + timeout
        while self.find(text):
            left = deadline - time.monotonic()
            if left <= 0 or not self._pump(min(left, 0.1)):
                if self.find(text):
                    raise AssertionError("%s%r still shows after %.1fs\n%s" % (
                        self.WHO, text, timeout, self.dump()))
        return True

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the door to end, reading its output meanwhile (until
        the line closes), notes when it was seen gone (exit_seconds), reads
        what is left and returns its exit code."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the door did not exit within %.1fs\n%s"
                                     % (timeout, self.dump()))
            if self.eof or not self._pump(min(left, 0.01)):
                # The line has closed; only the process is left to reap.
                try:
                    self.proc.wait(min(left, 0.01))
                except subprocess.TimeoutExpired:
                    pass
        if self.exit_seconds is None:
            self.exit_seconds = time.monotonic()
        self._read_the_rest()
        return self.proc.returncode

    def _read_the_rest(self):
        """After the door's exit: what it wrote before it went."""
        self.settle(quiet=0.05)

    # -- what the screen shows ----------------------------------------------

    def row(self, n):
        """Row n's text, trailing blanks kept."""
        return self.screen.display[n - 1]

    def rows(self):
        return list(self.screen.display)

    def cell(self, row, col):
        return Cell(self.screen.buffer[row - 1][col - 1])

    def text_at(self, row, col, length):
        return self.row(row)[col - 1:col - 1 + length]

    def find(self, text, row=None):
        """(row, column) of the first place text shows, or None."""
        rows = [row] if row else range(1, len(self.screen.display) + 1)
        for r in rows:
            c = self.row(r).find(text)
            if c >= 0:
                return r, c + 1
        return None

    def dump(self):
        lines = [self.DUMP_TITLE]
        lines += ["%2d|%s|" % (i + 1, line.rstrip().ljust(self.screen.columns))
                  for i, line in enumerate(self.screen.display)]
        return "\n".join(lines)


class Door(ScreenView):
    """The door running on its own pseudo-terminal."""

    def __init__(self, argv, cwd, env, cols=COLS, rows=ROWS, pass_fds=()):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))
        self.screen = _AnsweringScreen(cols, rows, self._write)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()

        def controlling_tty():
            # The pty becomes the door's controlling terminal, as a login
            # line would be.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        try:
            self.proc = subprocess.Popen(
                argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                stderr=slave, start_new_session=True,
                preexec_fn=controlling_tty, close_fds=True, pass_fds=pass_fds)
        finally:
            os.close(slave)

    # -- input and output ------------------------------------------------

    @property
    def read_fd(self):
        return self.master

    def _write(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass  # the door has gone; a late reply does not matter

    def send(self, keys):
        """Types keys (str or bytes) on the door's terminal."""
        if isinstance(keys, str):
            keys = keys.encode()
        os.write(self.master, keys)

    def bytes_read(self):
        return len(self.output)

    def _take(self, data):
        self.output += data
        self.stream.feed(data)

    def _read_the_rest(self):
        # Nothing else holds the pty: it closes once the door has gone.
        while self._pump(0.05):
            pass

    def tty_local_modes(self):
        """The pty's local modes (ICANON, ECHO, ...) as the door left them."""
        return termios.tcgetattr(self.master)[3]

    def close_terminal(self):
        """Closes the door's terminal, as a sysop closes the emulator's
        window: the terminal hangs up."""
        os.close(self.master)
        self.master = -1
        self.eof = True

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.master >= 0:
            os.close(self.master)


class DoorTest(unittest.TestCase):
    """Each test gets its own sample board (drive C:) and at most a few door
    runs on it; a door still running at the end is killed."""

    def setUp(self):
        self.bin = binary("VELNORA_BIN")
        self.tmp = tempfile.mkdtemp(prefix="velnora-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.root = os.path.join(self.tmp, "c")
        mkboard(self.root)
        paths = board_paths(self.root)
        self.door_dir = paths["door"]
        self.mwork = paths["mwork"]
        self.guestreg = paths["guestreg"]
        self.doors = []

    def tearDown(self):
        for door in self.doors:
            door.stop()

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp,
            "TERM": "xterm",
            "LANG": "C.UTF-8",
            "DOOR_DRIVE_C": self.root,
            # faketime comes in by LD_PRELOAD, which a sanitizer build would
            # otherwise refuse.
            "ASAN_OPTIONS": "verify_asan_link_order=0",
        }
        env.update(extra)
        return env

    def fast_clock(self, speedup, optional=False):
        """faketime's wrapper for a door whose clock runs `speedup` times
        fast (or, `optional`, none where it cannot). Under qemu-user (a
        cross build's tests, VELNORA_EMULATOR) the door's poll() waits out
        its timeouts in real time, where faketime would shorten them: its
        time checks come too seldom, so such a test is skipped there."""
        if os.environ.get("VELNORA_EMULATOR"):
            if optional:
                return ()
            self.skipTest("qemu-user waits in real time under faketime")
        return faketime("-f", "+0 x%d" % speedup, optional=optional)

    def start(self, args=("local",), cwd=None, env=None, wrapper=(),
              pass_fds=()):
        """Starts the door (by default `velnora local` in the door's
        directory on the sample board; pass_fds: descriptors it inherits,
        as a board hands over the caller's line)."""
        argv = [*wrapper, self.bin, *args]
        door = Door(argv, cwd or self.door_dir, env or self.env(),
                    pass_fds=pass_fds)
        self.doors.append(door)
        return door

    def start_at_menu(self, **kw):
        door = self.start(**kw)
        door.wait_for("to send message,")
        door.settle()
        return door

    # -- board fixtures ---------------------------------------------------

    def whoson(self, node, name, code):
        mkboard("whoson", os.path.join(self.mwork, "WHOSON.%d" % node),
                name, str(code))

    def board_for_another_host(self):
        """The sample board as the DOS stand-in beside another host: its
        whoson files go (they would keep the DOS board's view) and
        SYSOP.CFG counts eight nodes."""
        for name in os.listdir(self.mwork):
            if name.lower().startswith("whoson."):
                os.remove(os.path.join(self.mwork, name))
        self.write_sysop_cfg(totalnodes="8")

    def write_sysop_cfg(self, **fields):
        """Rewrites SYSOP.CFG from the sample's values, some replaced."""
        values = {
            "bbs": "Quorvale Station", "sysop": "Mara Quill", "number": "1987",
            "level": "255", "pagename": "N", "message_allow": "N",
            "totalnodes": "4", "mwork": r"C:\BBS\MWORK",
            "grdir": r"C:\BBS\GUESTREG",
        }
        values.update(fields)
        with open(os.path.join(self.door_dir, "SYSOP.CFG"), "wb") as f:
            f.write(dos_text(*values.values()))

    def page_file(self, node):
        return os.path.join(self.mwork, "page.00%d" % node)

    def assertScreenRow(self, door, row, expected):
        """Row `row` reads exactly `expected` (trailing blanks ignored)."""
        actual = door.row(row).rstrip()
        if actual != expected.rstrip():
            self.fail("row %d:\n expected %r\n actual   %r\n%s" % (
                row, expected.rstrip(), actual, door.dump()))

    def assertColour(self, door, row, col, fg, bg=BLACK):
        cell = door.cell(row, col)
        if (cell.fg, cell.bg) != (fg, bg):
            self.fail("cell row %d col %d %r: expected fg %d bg %d, got "
                      "fg %r bg %r\n%s" % (row, col, cell.char, fg, bg,
                                           cell.fg, cell.bg, door.dump()))
