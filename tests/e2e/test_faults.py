"""A whole session (start from the board's DOOR.SYS, a page to another
node, a look at the guest list, a minute from the sysop, the exit with the
caller's time written back) run once for every file call it makes, with
that one call failing: a full disk, an I/O error, a refusal, or a read or
write that moves half its bytes.

The door is the test build velnora_faults (VELNORA_FAULTS_BIN): the same
door, kit and DOS layer, with the DOS layer's table of host calls counting
each call and striking the one VELNORA_FAULT names. Every run must end by
itself with a clear message and the right exit code, give the terminal
back as it was, and leave the drop file and the page file either as they
were or whole in their new form."""

import concurrent.futures
import errno
import os
import shutil
import tempfile
import termios
import unittest

import consoleterm
from binaries import binary
import doorterm
from doorterm import board_paths, mkboard

MENU_TEXT = "to send message,"
PAGE_SENT = "Your message has been sent to Node 4"
PAGE_FAILED = "Cannot open file for output"
GOODBYE = "Returning you to"
# The door's own word when a work file it needs cannot be had (exit 1).
DOOR_ERROR = "An error has occured!!"
WRITE_BACK_NOTICES = ("Could not write the caller's time back to",
                      "changed while the door ran")
WORKERS = 4
# Calls that put something on disk: each of these is struck with every
# error; the others with one error each, in turn.
WRITING_CALLS = {"open", "write", "ftruncate", "fsync", "close", "fchown",
                 "fchmod", "rename", "unlink"}
ERRORS = (errno.ENOSPC, errno.EIO, errno.EACCES)
# The session: what to wait for (None: nothing) and the keys then.
SESSION = (
    (MENU_TEXT, "4"),
    ("Enter message to send to", "hello\r"),
    ("Press any key", " "),
    (MENU_TEXT, "V"),
    (None, "ada\r"),
    (None, " "),
    (MENU_TEXT, "\x1b[A"),  # Up: the sysop gives a minute
    ("Time left:   31 min", "q"),
)


class Run:
    """One session on its own sample board, with one fault or none."""

    def __init__(self, binary, fault=None):
        self.tmp = tempfile.mkdtemp(prefix="velnora-fault-")
        self.root = os.path.join(self.tmp, "c")
        mkboard(self.root)
        paths = board_paths(self.root)
        self.door_dir, self.mwork = paths["door"], paths["mwork"]
        mkboard("dropfile", "DOOR.SYS", self.door_dir, "30", "2")
        self.drop_path = os.path.join(self.door_dir, "DOOR.SYS")
        self.drop_before = self.read(self.drop_path)
        self.log = os.path.join(self.tmp, "calls.log")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp, "TERM": "xterm", "LANG": "C.UTF-8",
            "DOOR_DRIVE_C": self.root, "VELNORA_FAULT_LOG": self.log,
            "ASAN_OPTIONS": "verify_asan_link_order=0",
        }
        if fault:
            env["VELNORA_FAULT"] = fault
        self.fault = fault
        self.door = doorterm.Door([binary], self.door_dir, env)
        self.door.screen = consoleterm.AlternateScreen(
            doorterm.COLS, doorterm.ROWS, self.door._write)
        self.door.stream = doorterm.pyte.ByteStream(self.door.screen)

    @staticmethod
    def read(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def play(self):
        """Types the session; a step whose text never comes (the fault
        changed the way) is typed anyway. Returns the exit code, or None
        when the door would not end."""
        door = self.door
        for text, keys in SESSION:
            if door.proc.poll() is not None:
                break
            if text:
                try:
                    door.wait_for(text, timeout=2)
                except AssertionError:
                    pass
            else:
                door.settle(quiet=0.2)
            door.send(keys)
        for _ in range(3):
            try:
                return door.wait_exit(timeout=3)
            except AssertionError:
                door.send(" q")  # a prompt the fault left, then the menu
        return None

    def said(self, text):
        return text.encode() in bytes(self.door.output)

    def calls(self):
        with open(self.log) as f:
            return [line.split() for line in f]

    def page(self):
        names = [n for n in os.listdir(self.mwork) if n.lower() == "page.004"]
        if not names:
            return None
        return self.read(os.path.join(self.mwork, names[0]))

    def beside(self):
        """Files left beside the drop file or the page file."""
        return [n for d in (self.door_dir, self.mwork)
                for n in os.listdir(d) if n.startswith(".")]

    def close(self):
        self.door.stop()
        shutil.rmtree(self.tmp, True)


def time_taken(before, after):
    """Whether `after` is `before` with only the seconds and minutes left
    (lines 18 and 19) changed, to numbers."""
    b, a = before.split(b"\r\n"), after.split(b"\r\n")
    if len(a) != len(b) or a[:17] != b[:17] or a[19:] != b[19:]:
        return False
    return all(x.lstrip(b"-").isdigit() for x in a[17:19])


class EveryFileCallFailing(unittest.TestCase):
    def setUp(self):
        self.bin = binary("VELNORA_FAULTS_BIN")
        binary("MKBOARD_BIN")

    def clean_run(self):
        run = Run(self.bin)
        try:
            code = run.play()
            self.assertEqual(code, 0, run.door.dump())
            self.assertTrue(run.said(PAGE_SENT), run.door.dump())
            page, drop = run.page(), run.read(run.drop_path)
            self.assertIsNotNone(page)
            self.assertTrue(time_taken(run.drop_before, drop), drop)
            self.assertNotEqual(drop, run.drop_before)
            return [name for _, name in run.calls()], page
        finally:
            run.close()

    def faults(self, names):
        for at, name in enumerate(names, 1):
            if name in WRITING_CALLS:
                for e in ERRORS:
                    yield "%d error %d" % (at, e), name
            else:
                yield "%d error %d" % (at, ERRORS[at % len(ERRORS)]), name
            if name in ("read", "write"):
                yield "%d short" % at, name

    def check(self, fault, name, page_then):
        """One faulted run; a list of what went wrong (empty: none)."""
        run = Run(self.bin, fault)
        wrong = []
        try:
            code = run.play()
            what = "%s (%s)" % (fault, name)
            if code is None:
                return ["%s: the door did not end\n%s" % (what,
                                                          run.door.dump())]
            modes = run.door.tty_local_modes()
            if not (modes & termios.ICANON and modes & termios.ECHO):
                wrong.append("%s: the terminal left raw" % what)
            if run.door.screen.on_alternate:
                wrong.append("%s: left on the alternate screen" % what)
            struck = [c for c in run.calls() if c[-1] == "*"]
            if len(struck) != 1 or struck[0][1] != name:
                wrong.append("%s: the call struck was %r" % (what, struck))

            started = run.said(MENU_TEXT)
            drop = run.read(run.drop_path)
            page = run.page()
            # The drop file: the board's own, or the new one whole; the
            # page: none, or the whole line.
            if drop != run.drop_before and not time_taken(run.drop_before,
                                                          drop or b""):
                wrong.append("%s: the drop file is torn: %r" % (what, drop))
            if page is not None and page != page_then:
                wrong.append("%s: the page is torn: %r" % (what, page))
            # What the caller and the sysop are told.
            if code not in (0, 1):
                wrong.append("%s: exit code %d" % (what, code))
            if not started:
                if code == 0 and not run.said("Unable to read door "
                                              "information (drop) file."):
                    if not run.said(DOOR_ERROR):
                        wrong.append("%s: ended at start-up unexplained\n%s"
                                     % (what, run.door.dump()))
            else:
                if page is None and not run.said(PAGE_FAILED):
                    wrong.append("%s: no page and no word of it\n%s" % (
                        what, run.door.dump()))
                if page is not None and not run.said(PAGE_SENT):
                    wrong.append("%s: a page written but not said" % what)
                if code == 0:
                    if not run.said(GOODBYE):
                        wrong.append("%s: exit 0 without the goodbye\n%s" % (
                            what, run.door.dump()))
                    if drop == run.drop_before and not any(
                            run.said(n) for n in WRITE_BACK_NOTICES):
                        wrong.append("%s: the caller's time lost unsaid\n%s"
                                     % (what, run.door.dump()))
                elif code == 1:
                    if not run.said(DOOR_ERROR):
                        wrong.append("%s: exit 1 unexplained\n%s" % (
                            what, run.door.dump()))
                else:
                    wrong.append("%s: exit code %d" % (what, code))
            if drop != run.drop_before and not (run.said(GOODBYE) or
                                                run.said(DOOR_ERROR)):
                wrong.append("%s: time written back without an exit" % what)
            left = run.beside()
            if left and name != "unlink":
                wrong.append("%s: files left beside: %r" % (what, left))
            return wrong
        finally:
            run.close()

    def test_a_session_survives_each_of_its_file_calls_failing(self):
        names, page = self.clean_run()
        self.assertIn("rename", names)  # the page and the drop file
        faults = list(self.faults(names))
        wrong = []
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for found in pool.map(lambda f: self.check(f[0], f[1], page),
                                  faults):
                wrong.extend(found)
        self.assertEqual(wrong, [], "\n".join(wrong[:20]) +
                         "\n(%d of %d runs went wrong)" % (len(wrong),
                                                           len(faults)))


if __name__ == "__main__":
    unittest.main()
