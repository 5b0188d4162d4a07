"""Bad boards: files that never end or never answer, the directory the door
is started in, a page file that is a link, and what the sysop is told about
a sysop.cfg that cannot be read."""

import os
import shutil
import signal
import termios
import time
import unittest

from doorterm import DoorTest, dos_text, mkboard

MENU_TEXT = "to send message,"
PROMPT = "Enter node # or search string for guest that you would like to view:"
NO_DRIVE = "Could not find drive for node 1!!!"
NODE1_IDLE = "1      Waiting for a caller"

# What stands in a file's place, and the signal that then ends the door.
PLACES = {
    # A FIFO that no one writes: opening or reading it would wait for ever.
    "fifo": (lambda path: os.mkfifo(path, 0o600), signal.SIGTERM),
    # A file that never ends.
    "zero": (lambda path: os.symlink("/dev/zero", path), signal.SIGHUP),
}


def sysop_cfg(bbs, nodes="4"):
    return dos_text(bbs, "Mara Quill", "1987", "255", "N", "N", nodes,
                    r"C:\BBS\MWORK", r"C:\BBS\GUESTREG")


class Hardening(DoorTest):
    def fresh_board(self, name):
        """Another sample board, for one of several runs in a test."""
        root = os.path.join(self.tmp, name)
        mkboard(root)
        return root

    def page_that_fails(self, door):
        """A page to node 3 from the menu that the door cannot write, and
        the key that brings the menu back."""
        door.send("3")
        door.wait_for("Enter message to send to")
        door.send("hello\r")
        door.wait_for("Cannot open file for output")
        door.send(" ")
        door.wait_for(MENU_TEXT)

    def replace(self, path, place):
        """Puts `place` where the file at path (any case) was."""
        folder, name = os.path.split(path)
        for entry in os.listdir(folder):
            if entry.lower() == name.lower():
                os.remove(os.path.join(folder, entry))
        PLACES[place][0](path)

    def assertEndsOnSignal(self, door, sig):
        """The signal ends the door within a second, as a lost carrier."""
        door.settle()
        started = time.monotonic()
        door.proc.send_signal(sig)
        code = door.wait_exit(timeout=1.0)
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertEqual(code, 1, door.dump())

    def test_files_that_never_end_or_never_answer(self):
        # Each file in turn: where it lies, then keys and what the door
        # shows for them.
        steps = {
            "DOORS/VELNORA/sysop.cfg": [
                (None, "Cannot open Sysop.cfg file"), (" ", NO_DRIVE)],
            "BBS/MWORK/whoson.1": [
                (None, NODE1_IDLE), ("5", "Node 5 is an invalid node number!")],
            "BBS/GUESTREG/gr.que": [
                (None, MENU_TEXT), ("V", "Warning, Cannot Find Question File!"),
                (" ", PROMPT)],
            "BBS/GUESTREG/guest.usr": [
                (None, MENU_TEXT), ("V", "Cant open file guest.usr"),
                ("ada\r", "Search was unsuccessful.")],
            "BBS/GUESTREG/user1": [
                (None, MENU_TEXT), ("V", PROMPT),
                ("ada\r", "Sorry, that user file no longer exists!"),
                (" ", MENU_TEXT)],
        }
        for rel, keys in steps.items():
            for place in PLACES:
                with self.subTest(file=rel, place=place):
                    root = self.fresh_board("%s-%s" % (
                        os.path.basename(rel), place))
                    self.replace(os.path.join(root, rel), place)
                    door = self.start(
                        cwd=os.path.join(root, "DOORS", "VELNORA"),
                        env=self.env(DOOR_DRIVE_C=root))
                    for send, shows in keys:
                        if send:
                            door.send(send)
                        door.wait_for(shows)
                    self.assertEndsOnSignal(door, PLACES[place][1])

    def test_sysop_cfg_is_read_in_the_start_directory(self):
        # C:'s own root holds a sysop.cfg that is not the door's.
        with open(os.path.join(self.root, "SYSOP.CFG"), "wb") as f:
            f.write(sysop_cfg("Wrong Board", nodes="1"))
        outside = os.path.join(self.tmp, "opt", "velnora")
        on_d = os.path.join(self.tmp, "d", "VELNORA")
        cases = [
            ("outside the drive map", outside, self.env(), "Outside Board"),
            ("under D:", on_d, self.env(DOOR_DRIVE_D=os.path.dirname(on_d)),
             "Board On D"),
        ]
        for what, start, env, bbs in cases:
            with self.subTest(what):
                os.makedirs(start)
                with open(os.path.join(start, "sysop.cfg"), "wb") as f:
                    f.write(sysop_cfg(bbs))
                door = self.start(cwd=start, env=env)
                door.wait_for(MENU_TEXT)
                # Four nodes listed, as the door's own file says.
                door.wait_for("4      ELLA VANCE")
                door.send("q")
                door.wait_for(bbs)
                self.assertEqual(door.wait_exit(), 0)

    def test_page_file_that_is_a_link_is_not_written_through(self):
        target = os.path.join(self.tmp, "outside.txt")
        with open(target, "wb") as f:
            f.write(b"keep me")
        link = self.page_file(3)
        os.symlink(target, link)
        door = self.start_at_menu()
        self.page_that_fails(door)
        self.assertIsNone(door.find("Your message has been sent"), door.dump())
        # Not marked as sent: node 3 can still be tried.
        door.send("3")
        door.wait_for("Enter message to send to")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertTrue(os.path.islink(link))

    def test_stderr_says_which_sysop_cfg_line_cannot_be_read(self):
        cases = [
            (sysop_cfg("Quorvale Station", nodes="four"),
             "sysop.cfg line 7: number of nodes: not a number\n"),
            (b"\r\r\r", "sysop.cfg line 1: BBS name: missing\n"),
        ]
        for i, (cfg, said) in enumerate(cases):
            with self.subTest(said):
                with open(os.path.join(self.door_dir, "SYSOP.CFG"), "wb") as f:
                    f.write(cfg)
                errors = os.path.join(self.tmp, "stderr%d" % i)
                door = self.start(wrapper=(
                    "sh", "-c", 'exec "$@" 2>"%s"' % errors, "sh"))
                # The caller's screen is the one the board has always shown.
                door.wait_for(NO_DRIVE)
                door.send(" ")
                self.assertEqual(door.wait_exit(), 1)
                with open(errors) as f:
                    self.assertIn(said, f.read())

    def stderr_of(self, name):
        errors = os.path.join(self.tmp, name)
        # Root writes into any directory: the door runs without that power,
        # as a board's own user would.
        drop = (("setpriv", "--bounding-set", "-dac_override,"
                 "-dac_read_search") if os.geteuid() == 0 else ())
        return errors, drop + ("sh", "-c", 'exec "$@" 2>"%s"' % errors, "sh")

    def test_stderr_says_where_the_main_work_directory_leads(self):
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere)
        cases = (
            # DOOR_DRIVE_C, what the caller sees, what stderr says
            (elsewhere, "Could not find path for mwork directory!!!",
             "sysop.cfg: main work directory C:\\BBS\\MWORK: %s holds no "
             "BBS directory\n" % elsewhere),
            ("/nonexistent", NO_DRIVE,
             "sysop.cfg: main work directory C:\\BBS\\MWORK: "
             "DOOR_DRIVE_C=/nonexistent is not a directory\n"),
        )
        for i, (drive_c, seen, said) in enumerate(cases):
            with self.subTest(DOOR_DRIVE_C=drive_c):
                errors, wrapper = self.stderr_of("stderr%d" % i)
                door = self.start(env=self.env(DOOR_DRIVE_C=drive_c),
                                  wrapper=wrapper)
                door.wait_for(seen)
                door.send(" ")
                self.assertEqual(door.wait_exit(), 1)
                with open(errors) as f:
                    self.assertIn(said, f.read())

    def test_stderr_says_why_a_page_file_cannot_be_written(self):
        os.chmod(self.mwork, 0o555)
        self.addCleanup(os.chmod, self.mwork, 0o755)
        errors, wrapper = self.stderr_of("stderr")
        door = self.start(wrapper=wrapper)
        door.wait_for(MENU_TEXT)
        self.page_that_fails(door)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        with open(errors) as f:
            self.assertEqual(
                f.read(), "page.003 in the main work directory "
                "C:\\BBS\\MWORK: %s/page.003: Permission denied\n"
                % self.mwork)


class WhatTheProcessCannotHave(DoorTest):
    """Under a tight address-space limit, or few descriptors, the door works
    or ends with exit code 1 and one line on standard error, its terminal
    given back: never by a signal, never with the terminal raw, and never
    with a board file reported missing for want of a descriptor."""

    def run_limited(self, limit):
        """The door started locally under `prlimit limit`: its exit code,
        its standard error, whether it showed the menu, and whether it left
        its terminal cooked."""
        errors = os.path.join(self.tmp, "stderr")
        door = self.start(wrapper=("sh", "-c", 'exec "$@" 2>"%s"' % errors,
                                   "sh", "prlimit", limit))
        try:
            door.wait_for(MENU_TEXT, timeout=10)
            menu = True
            door.send("q")
        except AssertionError:
            menu = False
            if door.proc.poll() is None:
                raise
        code = door.wait_exit()
        modes = door.tty_local_modes()
        cooked = bool(modes & termios.ICANON and modes & termios.ECHO)
        shown = door.dump()
        door.stop()
        self.doors.remove(door)
        with open(errors, errors="replace") as f:
            return code, f.read(), menu, cooked, shown

    def sweep(self, limits, want):
        """Runs each limit until three in a row show the menu; each run
        must end as the class says. The exit codes seen."""
        codes, in_a_row = set(), 0
        for limit in limits:
            code, said, menu, cooked, shown = self.run_limited(limit)
            with self.subTest(limit=limit):
                self.assertTrue(cooked, "the terminal was left raw")
                self.assertNotIn("Could not find", shown)
                if code == 127 and not menu and "the door ends" not in said:
                    continue  # too tight for the loader: not the door yet
                self.assertIn(code, (0, 1), said)
                if code == 1:
                    # Its line last; before it what gave way on the way
                    # (the sysop's shell helper, say), each said as such.
                    lines = said.splitlines()
                    self.assertEqual(lines[-1:], [want], said)
                    for line in lines[:-1]:
                        self.assertTrue(line.startswith("velnora: "), said)
                else:
                    self.assertTrue(menu)
            codes.add(code)
            in_a_row = in_a_row + 1 if menu else 0
            if in_a_row == 3:
                break
        return codes

    def test_an_address_space_too_small(self):
        if self.run_limited("--as=%d" % (256 << 20))[0] != 0:
            self.skipTest("this build does not run under an address-space "
                          "limit (a sanitizer build reserves its shadow)")
        codes = self.sweep(["--as=%d" % (kb << 10)
                            for kb in range(2048, 16384, 16)],
                           "velnora: out of memory (the process's "
                           "address-space limit?): the door ends.")
        # Some limit let the door start and then failed an allocation.
        self.assertEqual(codes, {0, 1})

    def test_too_few_descriptors(self):
        codes = self.sweep(["--nofile=%d" % n for n in range(3, 24)],
                           "velnora: no file descriptor left for the door's "
                           "files (the limit of open files, ulimit -n?): the "
                           "door ends.")
        self.assertEqual(codes, {0, 1})


if __name__ == "__main__":
    unittest.main()
