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
were or whole in their new form.

Beside Synchronet and beside WWIV (trees laid out by hosttree) a shorter
session (the who's-on list, a message to node 3, the exit) is run the same
way for each call that reaches the host's files up to the message sent:
the log names each call's path or descriptor, which tells them apart."""

import concurrent.futures
import errno
import os
import re
import shutil
import subprocess
import tempfile
import termios
import unittest

import consoleterm
from binaries import binary
import doorterm
from doorterm import board_paths, dos_text, mkboard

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



def ended_whole(run, what, name):
    """What is wrong with how a run with one call struck left things: the
    terminal given back (cooked, off the alternate screen), and the one call
    struck the one named."""
    wrong = []
    modes = run.door.tty_local_modes()
    if not (modes & termios.ICANON and modes & termios.ECHO):
        wrong.append("%s: the terminal left raw" % what)
    if run.door.screen.on_alternate:
        wrong.append("%s: left on the alternate screen" % what)
    struck = [c for c in run.calls() if c[-1] == "*"]
    if len(struck) != 1 or struck[0][1] != name:
        wrong.append("%s: the call struck was %r" % (what, struck))
    return wrong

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
        self.lay_out()
        env.update(self.board_env())
        if fault:
            env["VELNORA_FAULT"] = fault
        self.fault = fault
        self.door = doorterm.Door([binary], self.door_dir, env)
        self.door.screen = consoleterm.AlternateScreen(
            doorterm.COLS, doorterm.ROWS, self.door._write)
        self.door.stream = doorterm.pyte.ByteStream(self.door.screen)

    def lay_out(self):
        """What the board needs beyond the sample, before the door starts."""

    def board_env(self):
        """What the board puts in the door's environment beyond the
        drive map."""
        return {}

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
            return [c[1] for c in run.calls()], page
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
            wrong += ended_whole(run, what, name)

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


# The who's-on rows the host's tree shows (rows 9 to 16) and the session
# beside a host: a message to node 3, then the menu left.
NODE_ROWS = range(9, 17)
IDLE = "Waiting for a caller"
REFUSED = "can not receive an on-line message."
HOST_SESSION = (
    (MENU_TEXT, "3"),
    ("Enter message to send to", "hello\r"),
    ("Press any key", " "),
    (MENU_TEXT, "q"),
)


class HostRun(Run):
    """One session beside another board's node data (laid out by
    hosttree), the main work directory holding no whoson file, with one
    fault or none. Keeps the who's-on rows each menu showed."""

    kind = None

    def __init__(self, binary, fault=None):
        self.menus = []
        self.written = None
        self.tmp_host = tempfile.mkdtemp(prefix="velnora-fault-host-")
        self.host = os.path.join(self.tmp_host, "host")
        subprocess.run([os.environ["HOSTTREE_BIN"], self.kind, self.host],
                       check=True)
        self.host_before = self.tree()
        super().__init__(binary, fault)

    def lay_out(self):
        for name in os.listdir(self.mwork):
            if name.lower().startswith("whoson."):
                os.remove(os.path.join(self.mwork, name))
        with open(os.path.join(self.door_dir, "SYSOP.CFG"), "wb") as f:
            f.write(dos_text("Quorvale Station", "Mara Quill", "1987", "255",
                             "N", "N", "8", r"C:\BBS\MWORK",
                             r"C:\BBS\GUESTREG"))

    def tree(self):
        """Every file of the host's tree: its path under the tree and its
        bytes."""
        files = {}
        for top, _, names in os.walk(self.host):
            for name in names:
                path = os.path.join(top, name)
                files[os.path.relpath(path, self.host)] = self.read(path)
        return files

    def play(self):
        door = self.door
        for text, keys in HOST_SESSION:
            if door.proc.poll() is not None:
                break
            try:
                door.wait_for(text, timeout=2)
                if text == MENU_TEXT:
                    door.settle(quiet=0.1)
                    self.menus.append([door.row(r).rstrip()
                                       for r in NODE_ROWS])
                elif text == "Press any key":
                    # The message is written; the next scan reads again
                    # what the first one read.
                    self.written = len(self.calls())
            except AssertionError:
                pass
            door.send(keys)
        for _ in range(3):
            try:
                return door.wait_exit(timeout=3)
            except AssertionError:
                door.send(" q")
        return None

    def host_calls(self, calls):
        """The numbers of the calls that reach the host's files: by path,
        or by a descriptor an open of one of them gave."""
        mine, fds = set(), set()
        for c in calls:
            at, name = int(c[0]), c[1]
            what = c[2] if len(c) > 2 and c[2] != "*" else ""
            if name == "open":
                fd = int(c[3][1:])
                if what.startswith(self.host + "/"):
                    mine.add(at)
                    if fd >= 0:
                        fds.add(fd)
                else:
                    fds.discard(fd)
            elif what.startswith(self.host + "/") or what == self.host:
                mine.add(at)
            elif what.startswith("fd=") and int(what[3:]) in fds:
                mine.add(at)
                if name == "close":
                    fds.discard(int(what[3:]))
        return mine

    def close(self):
        super().close()
        shutil.rmtree(self.tmp_host, True)


class SynchronetRun(HostRun):
    kind = "synchronet"

    def board_env(self):
        return {"SBBSCTRL": os.path.join(self.host, "ctrl"),
                "SBBSDATA": os.path.join(self.host, "data")}


class WwivRun(HostRun):
    kind = "wwiv"

    def board_env(self):
        return {"VELNORA_HOST": "wwiv", "VELNORA_HOST_DIR": self.host}


def row_kept(now, then):
    """Whether row `now` is row `then` with what the host could not give
    left out: the name as unknown (the host's user list unread) or no
    activity (its text file unread)."""
    return now == then[:48].rstrip() or \
        now == then[:18] + "%-30s" % "UNKNOWN USER" + then[48:]


# The WWIV message's time stamp differs from run to run, and its sender's
# number is 0 when the host's user list could not be read.
def same_message(a, b):
    stamp = re.compile(rb'"(daten|from_user)":\d+')
    return a is not None and b is not None and \
        stamp.sub(b"", a) == stamp.sub(b"", b)


class EveryHostCallFailing(unittest.TestCase):
    """Beside Synchronet and beside WWIV, each call that reads the host's
    node data or writes the message fails once: the screen shows each node
    as the clean run did or as waiting for a caller, the host's files end
    as they were or with the whole message, and the door ends as it
    should."""

    def setUp(self):
        self.bin = os.environ.get("VELNORA_FAULTS_BIN")
        for var in ("VELNORA_FAULTS_BIN", "MKBOARD_BIN", "HOSTTREE_BIN"):
            if not os.environ.get(var):
                self.skipTest("%s is not set" % var)

    def clean_run(self, kind):
        run = kind(self.bin)
        try:
            code = run.play()
            self.assertEqual(code, 0, run.door.dump())
            self.assertTrue(run.said("Your message has been sent to Node 3"),
                            run.door.dump())
            calls = run.calls()
            after = run.tree()
            self.assertNotEqual(after, run.host_before)
            self.assertEqual(len(run.menus), 2, run.door.dump())
            mine = {at for at in run.host_calls(calls) if at <= run.written}
            return calls, mine, after, run.menus[0]
        finally:
            run.close()

    def faults(self, calls, mine):
        for c in calls:
            at, name = int(c[0]), c[1]
            if at not in mine:
                continue
            yield "%d error %d" % (at, ERRORS[at % len(ERRORS)]), name
            if name in ("read", "pread", "write", "pwrite"):
                yield "%d short" % at, name

    def files_whole(self, before, after, sent):
        """What is wrong with the host's files (empty: nothing): each file
        as it was or as the clean run left it, the message whole or not
        there, and none left over but a message's empty file taken back."""
        wrong = []
        for path in sorted(set(before) | set(after) | set(sent)):
            now = after.get(path)
            if now == before.get(path):
                continue
            if path in sent and (now == sent[path] or
                                 same_message(now, sent[path])):
                continue
            if path not in before and now == b"" and path in sent:
                continue  # a message file the door emptied again
            wrong.append("%s is torn: %r" % (path, now))
        return wrong

    def check(self, kind, fault, name, clean, sent):
        run = kind(self.bin, fault)
        wrong = []
        try:
            code = run.play()
            what = "%s %s (%s)" % (kind.kind, fault, name)
            if code is None:
                return ["%s: the door did not end\n%s" % (what,
                                                          run.door.dump())]
            wrong += ended_whole(run, what, name)
            # Each node as the clean run showed it, or waiting for a
            # caller: never half a record.
            for menu in run.menus:
                for row, (now, then) in enumerate(zip(menu, clean), 1):
                    if now != then and IDLE not in now and \
                            not row_kept(now, then):
                        wrong.append("%s: node %d shows %r" % (what, row, now))
            after = run.tree()
            if name == "unlink":  # the message's file under its own name
                after = {p: b for p, b in after.items()
                         if not os.path.basename(p).startswith("velnora-")}
            wrong += ["%s: %s" % (what, w) for w in
                      self.files_whole(run.host_before, after, sent)]
            delivered = any(p in after and after[p] and
                            after[p] != run.host_before.get(p) for p in sent)
            told = run.said("Your message has been sent to Node 3")
            if delivered != told:
                wrong.append("%s: message %s, but said %s\n%s" % (
                    what, "delivered" if delivered else "not delivered",
                    "sent" if told else "not sent", run.door.dump()))
            if not told and not (run.said(PAGE_FAILED) or run.said(REFUSED)):
                wrong.append("%s: no message and no word of it\n%s" % (
                    what, run.door.dump()))
            if code == 0 and not run.said(GOODBYE):
                wrong.append("%s: exit 0 without the goodbye" % what)
            elif code == 1 and not run.said(DOOR_ERROR):
                wrong.append("%s: exit 1 unexplained" % what)
            elif code not in (0, 1):
                wrong.append("%s: exit code %d" % (what, code))
            return wrong
        finally:
            run.close()

    def each_host_call(self, kind):
        calls, mine, sent, clean = self.clean_run(kind)
        self.assertTrue(mine)
        faults = list(self.faults(calls, mine))
        wrong = []
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for found in pool.map(
                    lambda f: self.check(kind, f[0], f[1], clean, sent),
                    faults):
                wrong.extend(found)
        self.assertEqual(wrong, [], "\n".join(wrong[:20]) +
                         "\n(%d of %d runs went wrong)" % (len(wrong),
                                                           len(faults)))
        return faults

    def test_synchronet(self):
        faults = self.each_host_call(SynchronetRun)
        struck = {name for _, name in faults}
        self.assertTrue({"pread", "pwrite", "lock"} <= struck, struck)

    def test_wwiv(self):
        faults = self.each_host_call(WwivRun)
        struck = {name for _, name in faults}
        self.assertTrue({"pread", "flock", "link", "write"} <= struck, struck)


if __name__ == "__main__":
    unittest.main()
