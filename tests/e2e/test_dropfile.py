"""A door started by a board: no arguments, the board's drop file in the
directory it starts in. The caller, node and time come from the file, the
time runs out as the file says, and the time left goes back into it."""

import os
import shutil
import time
import unittest

from doorterm import DoorTest, mkboard

SPEEDUP = 12  # a loaded machine may wake the door late: keep a minute 5 s long
EVERY_MINUTE = 6  # a minute 10 s long, for a test that sees every warning
# Seconds a busy machine may add before the door's output is read.
BUSY = 15
MENU_TEXT = "to send message,"
TIME_UP = "Your time is used up: returning you to the BBS."


# Seconds a caller stays at the menu before quitting.
STAY = 2


class Stopwatch:
    """The wall-clock time a door ran (from before it started to after it
    ended): the seconds its clock can have charged the caller."""

    def __enter__(self):
        self.started = time.monotonic()
        return self

    def __exit__(self, *exc):
        self.seconds = time.monotonic() - self.started

    def check_charged(self, test, had, left):
        """`left` (seconds written back from `had`) is less at least the
        STAY seconds the caller stayed and at most the time the door ran,
        rounded to a second."""
        test.assertTrue(had - self.seconds - 1 <= left <= had - STAY,
                        "%d seconds left of %d after %.1f s" %
                        (left, had, self.seconds))


def time_lines(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    return lines[17], lines[18]  # seconds and minutes left


class StartedByABoard(DoorTest):
    def drop_file(self, name, minutes, node):
        mkboard("dropfile", name, self.door_dir, str(minutes), str(node))
        path = os.path.join(self.door_dir, name)
        with open(path, "rb") as f:
            return path, f.read()

    def run_out_of_time(self, door, minutes, speedup=SPEEDUP):
        """Waits for each warning down to the last minute, then the exit:
        each within a minute of the door's clock and a busy machine's
        delay."""
        window = 60 / speedup + BUSY
        for m in range(minutes, 0, -1):
            door.wait_for("You have %d minute%s left." %
                          (m, "" if m == 1 else "s"), timeout=window)
            # Any key counts as input, so the inactivity watch never
            # fires first; the menu ignores this one.
            door.send("x")
        door.wait_for(TIME_UP, timeout=window)
        return door.wait_exit()

    def test_door_sys_caller_time_and_write_back(self):
        path, before = self.drop_file("DOOR.SYS", 3, 2)
        # Each minute warned of: a door kept from running for a whole
        # minute of its clock warns of the minute it wakes in, so here a
        # minute is 10 s, which no busy machine has held the door for.
        door = self.start(args=(),
                          wrapper=self.fast_clock(EVERY_MINUTE))
        door.wait_for(MENU_TEXT)
        door.wait_for("Time left:", row=24)
        door.settle()
        row = door.row(24)
        for text in ("Mara Quill of Lantern Quay", "Node 2", "Local ANSI", "Sec 255",
                     "Time left:    3 min"):
            self.assertIn(text, row, door.dump())
        self.assertEqual(self.run_out_of_time(door, 3, EVERY_MINUTE), 3,
                         door.dump())

        with open(path, "rb") as f:
            after = f.read()
        self.assertEqual(time_lines(path), (b"0", b"0"))
        # Every other line as the board wrote it.
        want = before.split(b"\r\n")
        want[17:19] = [b"0", b"0"]
        self.assertEqual(after, b"\r\n".join(want))

    def test_quitting_at_once_charges_only_the_seconds_spent(self):
        path, before = self.drop_file("door.sys", 60, 1)
        with Stopwatch() as ran:
            door = self.start(args=())
            door.wait_for(MENU_TEXT)
            # The caller stays a moment: at least that much is charged, and
            # no more than the door ran.
            door.idle(STAY)
            door.send("q")
            self.assertEqual(door.wait_exit(), 0, door.dump())
        with open(path, "rb") as f:
            after = f.read().split(b"\r\n")
        want = before.split(b"\r\n")
        ran.check_charged(self, 3600, int(after[17]))
        after[17] = want[17]
        self.assertEqual(after, want)

    def test_door32_sys_on_standard_input_and_output(self):
        # Comm type 0: the caller is on this terminal, whichever way the kit
        # draws it; only the caller's screen is checked.
        self.drop_file("DOOR32.SYS", 2, 3)
        door = self.start(args=(),
                          wrapper=self.fast_clock(SPEEDUP))
        door.wait_for(MENU_TEXT)
        door.wait_for("Velnora 1.0")
        self.assertEqual(self.run_out_of_time(door, 2), 3, door.dump())


class LongDropFilePaths(DoorTest):
    """Host paths are long: the drop-file place is taken whole, never cut
    to a shorter path that may be another node's directory."""

    def node_dirs(self, length):
        """.../node1 and .../node10, the latter `length` characters long,
        each with a DOOR.SYS of its own (node 1's caller has 45 minutes,
        node 10's 20)."""
        base = os.path.join(self.tmp, "boards")
        pad = length - len(os.path.join(base, "node10")) - 1
        base = os.path.join(base, "b" * pad)
        node1, node10 = os.path.join(base, "node1"), os.path.join(base, "node10")
        self.assertEqual(len(node10), length)
        files = {}
        for path, minutes, node in ((node1, 45, 1), (node10, 20, 10)):
            os.makedirs(path)
            mkboard("dropfile", "DOOR.SYS", path, str(minutes), str(node))
            with open(os.path.join(path, "DOOR.SYS"), "rb") as f:
                files[path] = f.read()
        return node1, node10, files

    def test_node_10_reads_its_own_drop_file(self):
        for length in (60, 61, 200):
            with self.subTest(length=length):
                node1, node10, before = self.node_dirs(length)
                door = self.start(args=("-DROPFILE", node10, "-N", "10"))
                door.wait_for(MENU_TEXT)
                door.wait_for("Time left:", row=24)
                door.settle()
                self.assertIn("Time left:   20 min", door.row(24), door.dump())
                self.assertIn("Node 10", door.row(24), door.dump())
                door.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                # Node 1's file is as its board wrote it; node 10's got
                # its caller's time back.
                with open(os.path.join(node1, "DOOR.SYS"), "rb") as f:
                    self.assertEqual(f.read(), before[node1])
                seconds = int(time_lines(os.path.join(node10, "DOOR.SYS"))[0])
                self.assertTrue(1200 - 30 <= seconds <= 1200, seconds)
                shutil.rmtree(os.path.join(self.tmp, "boards"))

    def test_a_path_too_long_to_hold_is_a_start_up_failure(self):
        node1, node10, before = self.node_dirs(60)
        too_long = node10 + "/" + "x" * 4100
        door = self.start(args=("-N", "10", "-dropfile", too_long))
        door.wait_for("Value too long for option: -dropfile")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertIsNone(door.find(MENU_TEXT), door.dump())
        for path in (node1, node10):
            with open(os.path.join(path, "DOOR.SYS"), "rb") as f:
                self.assertEqual(f.read(), before[path])


def lines_of(data):
    return data.split(b"\r\n")


def on_screen(door):
    """The screen's rows run together, so that a line the terminal wrapped
    reads as one."""
    return "".join(door.rows())


CHANGED = "changed while the door ran"


class WriteBackOnARealBoard(DoorTest):
    """What the door leaves in the board's drop files when the board, its
    users and its other programs have been at them too."""

    def drop_file(self, name, minutes=60, node=1, where=None):
        where = where or self.door_dir
        mkboard("dropfile", name, where, str(minutes), str(node))
        path = os.path.join(where, name)
        with open(path, "rb") as f:
            return path, f.read()

    def quit_door(self, args=(), wrapper=(), linger=0):
        door = self.start(args=args, wrapper=wrapper)
        door.wait_for(MENU_TEXT)
        if linger:
            door.idle(linger)
        return door

    def test_a_file_the_board_changed_is_left_as_it_is(self):
        def next_caller(path):
            # The node's next session: the board writes its caller over the
            # file in place.
            with open(path, "r+b") as f:
                data = f.read().replace(b"Mara Quill", b"Wren Ashby", 1)
                f.seek(0)
                f.write(data)
                f.truncate()

        def replaced(path):
            with open(path + ".new", "wb") as f:
                with open(path, "rb") as old:
                    f.write(old.read())
            os.rename(path + ".new", path)

        cases = [
            ("rewritten for the next caller", next_caller),
            ("replaced by a copy", replaced),
            ("deleted", os.remove),
        ]
        for what, board in cases:
            with self.subTest(what):
                path, _ = self.drop_file("DOOR.SYS")
                door = self.quit_door()
                board(path)
                want = None
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        want = f.read()
                door.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                if want is None:
                    self.assertFalse(os.path.exists(path))
                else:
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), want)
                self.assertIn(CHANGED, on_screen(door), door.dump())
                self.assertEqual(sorted(os.listdir(self.door_dir)),
                                 sorted(n for n in self.board_files
                                        if n != "DOOR.SYS" or want))
                if os.path.exists(path):
                    os.remove(path)

    def setUp(self):
        super().setUp()
        self.board_files = os.listdir(self.door_dir) + ["DOOR.SYS"]

    def test_seconds_above_32767_come_back_less_the_time_spent(self):
        path, before = self.drop_file("DOOR.SYS", 600)
        # 600 minutes, and the seconds to match, past what 16 bits hold.
        lines = lines_of(before)
        lines[17] = b"36000"
        before = b"\r\n".join(lines)
        with open(path, "wb") as f:
            f.write(before)
        with Stopwatch() as ran:
            door = self.quit_door(linger=STAY)
            door.send("q")
            self.assertEqual(door.wait_exit(), 0, door.dump())
        with open(path, "rb") as f:
            after = lines_of(f.read())
        ran.check_charged(self, 36000, int(after[17]))
        want = lines_of(before)
        after[17] = want[17]
        self.assertEqual(after[:18] + after[19:], want[:18] + want[19:])

    def test_owner_mode_and_a_symbolic_link_are_kept(self):
        # The board's user alone, its group reading too (a board run by
        # several programs of one group), everyone reading. Only root may
        # hand the file to another user: as any other the file is the
        # tester's own, and the link and mode are checked all the same.
        owner = (1234, 5678) if os.geteuid() == 0 else (os.geteuid(),
                                                        os.getegid())
        for mode in (0o600, 0o640, 0o664):
            with self.subTest(mode=oct(mode)):
                store = os.path.join(self.tmp, "nodes", oct(mode))
                os.makedirs(store)
                target, before = self.drop_file("DOOR.SYS", 60, 1,
                                                where=store)
                os.chown(target, *owner)
                os.chmod(target, mode)
                link = os.path.join(self.door_dir, "DOOR.SYS")
                os.symlink(target, link)
                try:
                    door = self.quit_door(
                        wrapper=self.fast_clock(SPEEDUP, optional=True),
                        linger=3)
                    door.send("q")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                    self.assertNotIn(CHANGED, on_screen(door), door.dump())
                    self.assertTrue(os.path.islink(link),
                                    "the link became a file")
                    self.assertEqual(os.readlink(link), target)
                    st = os.stat(target)
                    self.assertEqual(
                        (st.st_uid, st.st_gid, st.st_mode & 0o7777),
                        (*owner, mode))
                    with open(target, "rb") as f:
                        after = lines_of(f.read())
                    self.assertLess(int(after[17]), 3600)
                    self.assertEqual(os.listdir(store), ["DOOR.SYS"])
                finally:
                    os.remove(link)


class BesideDoor32(DoorTest):
    """A board that writes DOOR32.SYS and an older drop file beside it, as
    WWIV does: the older one gets the caller's time back when it is the
    same caller's."""

    def test_the_same_callers_file_gets_the_time_back(self):
        for name in ("DOOR32.SYS", "CHAIN.TXT", "DOOR.SYS"):
            mkboard("dropfile", name, self.door_dir, "60", "1")
        chain = os.path.join(self.door_dir, "CHAIN.TXT")
        doorsys = os.path.join(self.door_dir, "DOOR.SYS")
        # DOOR.SYS is another caller's, left from an earlier session.
        with open(doorsys, "rb") as f:
            other = f.read().replace(b"Mara Quill", b"Wren Ashby").replace(
                b"\r\nSysop\r\n", b"\r\nWren\r\n")
        with open(doorsys, "wb") as f:
            f.write(other)
        with open(chain, "rb") as f:
            before = lines_of(f.read())
        self.assertEqual(before[15], b"3600.00")

        door = self.start(args=(),
                          wrapper=self.fast_clock(SPEEDUP))
        door.wait_for(MENU_TEXT)
        door.idle(3)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertNotIn(CHANGED, on_screen(door), door.dump())

        with open(chain, "rb") as f:
            after = lines_of(f.read())
        # Some 36 seconds of the door's clock have gone.
        self.assertTrue(3600 - 180 <= float(after[15]) <= 3600 - 20,
                        after[15])
        after[15] = before[15]
        self.assertEqual(after, before)
        with open(doorsys, "rb") as f:
            self.assertEqual(f.read(), other)


class NoDropFile(DoorTest):
    def test_start_up_failure(self):
        door = self.start(args=())
        self.assertEqual(door.wait_exit(), 0, door.dump())
        door.wait_for("Unable to read door information (drop) file.")
        self.assertIsNone(door.find(MENU_TEXT), door.dump())
        # Standard error may be the caller's line here: the places, the
        # sysop's directories, are not said on it.
        self.assertIsNone(door.find("No drop file"), door.dump())

    def test_standard_error_names_the_places_looked(self):
        errors = os.path.join(self.tmp, "stderr")
        node1 = os.path.join(self.root, "NODE1")
        os.makedirs(node1)
        door = self.start(
            args=("-N", "1", "-DROPFILE", r"C:\NODE1"), cwd=self.door_dir,
            env=self.env(RA="/nowhere", BBS=self.tmp),
            wrapper=("sh", "-c", 'exec "$@" 2>"%s"' % errors, "sh"))
        self.assertEqual(door.wait_exit(), 0, door.dump())
        with open(errors) as f:
            said = f.read().splitlines()
        self.assertEqual(said[-2], "Unable to read door information (drop) "
                         "file.")
        self.assertEqual(
            said[-1], "No drop file that can be read (BBSDEV.DRP, "
            "DOOR32.SYS, EXITINFO.BBS, DORINFO<n>.DEF, CHAIN.TXT, "
            "SFDOORS.DAT, DOOR.SYS, CALLINFO.BBS) in the drop-file location "
            "C:\\NODE1 (%s); the current directory (%s); RA=/nowhere (no "
            "such directory or drop file name); BBS=%s." % (
                node1, os.path.realpath(self.door_dir), self.tmp))


if __name__ == "__main__":
    unittest.main()
