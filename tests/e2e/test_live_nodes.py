"""The who's-on rows follow the board while the caller sits at the menu:
a node's whoson file rewritten, or its Synchronet node.dab record, shows on
the caller's screen within a second with no key sent, and only the changed
cells go out. An idle door makes no wake-ups; a board writing often costs
a few rescans and nothing on the line when nothing shown changed; the
message prompt is never drawn under; a change is no key for the inactivity
count; and door.cfg's LiveNodes No leaves the rows as they were until a
key."""

import fcntl
import os
import re
import shutil
import struct
import time

from callerline import LineTest
from doorterm import DoorTest
from test_hostdata import hosttree, node_row, sbbs_record

MENU_TEXT = "to send message,"


def whoson_record(name, code):
    body = name.encode("cp437") + b"\0"
    return body.ljust(31, b"\0") + struct.pack("<H", code) + b"\0" * 95


def wakeups(pid):
    """Times the door has gone to sleep and woken again (context switches
    it gave up the processor for)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise AssertionError("no voluntary_ctxt_switches for %d" % pid)


def in_session(sid):
    """The processes of session `sid` still there (the door leads its own
    session in these tests)."""
    left = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # state ppid pgrp session ...; a zombie is gone but for its reaping
        if int(fields[3]) == sid and fields[0] != "Z":
            left.append(int(pid))
    return left


class LiveBase(LineTest):
    def begin(self, door_cfg=(), env=None):
        self.custom_drop()
        if door_cfg:
            with open(os.path.join(self.door_dir, "door.cfg"), "ab") as f:
                f.write(b"".join(line.encode() + b"\r\n"
                                 for line in door_cfg))
        if env:
            self.env_extra = env
        caller = self.on_socket()
        caller.wait_for(MENU_TEXT)
        caller.settle()
        return caller

    def env(self, **extra):
        merged = dict(getattr(self, "env_extra", {}))
        merged.update(extra)
        return super().env(**merged)

    def rewrite(self, node, name, code):
        """The board rewrites its record in place, as a DOS board does."""
        path = os.path.join(self.mwork, "WHOSON.%d" % node)
        with open(path, "r+b" if os.path.exists(path) else "wb") as f:
            f.write(whoson_record(name, code))

    def wait_row(self, caller, row, text, within):
        """Waits for `row` to read `text`; the seconds it took."""
        t0 = time.monotonic()
        caller.wait_for(text, timeout=within, row=row)
        return time.monotonic() - t0

    def node_1_in_use(self, caller, ctrl, within):
        """Node 1 comes in use in `ctrl`/node.dab: Bob Byte (user 2)
        downloading, written in place as Synchronet writes its records.
        The seconds until its row shows it."""
        fd = os.open(os.path.join(ctrl, "node.dab"), os.O_RDWR)
        try:
            os.pwrite(fd, sbbs_record(3, 11, 2, 0), 0)
        finally:
            os.close(fd)
        return self.wait_row(caller, 9, node_row(1, "Bob Byte",
                                                 "Transferring Files"),
                             within=within)

    def screen_text(self, caller):
        return [caller.row(r) for r in range(1, 25)]

    def assertOnlyRowChanged(self, caller, before, row):
        after = self.screen_text(caller)
        for r in range(1, 25):
            if r != row:
                self.assertEqual(after[r - 1], before[r - 1],
                                 "row %d changed\n%s" % (r, caller.dump()))



class LiveRows(LiveBase):
    def test_whoson_rewritten_shows_at_once_and_only_the_row_goes_out(self):
        caller = self.begin()
        before = self.screen_text(caller)
        cursor = (caller.screen.cursor.y, caller.screen.cursor.x)
        sent = caller.bytes_read()
        self.rewrite(3, "Zed Zephyr", 4)
        took = self.wait_row(caller, 11, node_row(3, "Zed Zephyr",
                                                  "In A Door"), within=1.0)
        caller.settle()
        update = bytes(caller.wire[sent:])
        self.assertOnlyRowChanged(caller, before, 11)
        # The cursor is back below the menu, where the next screen starts.
        self.assertEqual((caller.screen.cursor.y, caller.screen.cursor.x),
                         cursor)
        # Only the changed row's cells, with the moves and colours they
        # need: nothing of the other rows, the titles or the menu line.
        self.assertIn(b"Zed Zephyr"[1:], update)
        for other in (b"Velnora", b"Node", b"Waiting", b"Enter", b"---"):
            self.assertNotIn(other, update)
        self.assertLess(len(update), 80, update)
        print("\n  whoson rewrite: %d bytes, on screen after %.3f s"
              % (len(update), took))

        # One letter of a name: that one cell goes out, with the moves and
        # the colour it needs.
        sent = caller.bytes_read()
        self.rewrite(2, "JOHN SMYTH", 3)
        self.wait_row(caller, 10, node_row(2, "JOHN SMYTH",
                                           "Entering A message"), within=1.0)
        caller.settle()
        update = bytes(caller.data[len(caller.data) -
                                   (caller.bytes_read() - sent):])
        self.assertEqual(re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", update), b"Y",
                         update)
        print("  one letter: %d bytes %r" % (len(update), update))

        # The rows are what the door works with: node 3 is in a door now,
        # and its caller is the one the prompt names.
        caller.send("3")
        caller.wait_for("Enter message to send to Zed Zephyr")
        caller.send("\r")
        caller.wait_for(MENU_TEXT)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)

    def test_the_work_directory_made_again_is_watched_again(self):
        # Confined, the door reads beneath the directory above the main
        # work directory, so one made anew at its name is still read.
        for board, cfg in (("with callers", ()), ("quiet", ()),
                           ("unconfined", ("NoConfinement",))):
            with self.subTest(board=board):
                if board == "quiet":
                    for name in os.listdir(self.mwork):
                        if name.lower().startswith("whoson."):
                            os.remove(os.path.join(self.mwork, name))
                caller = self.begin(door_cfg=cfg)
                # The board's directory removed and made anew (a restore,
                # a clean-up), then a caller on node 3.
                shutil.rmtree(self.mwork)
                time.sleep(0.3)
                os.mkdir(self.mwork)
                time.sleep(0.3)
                self.rewrite(3, "Zed Zephyr", 4)
                self.wait_row(caller, 11, node_row(3, "Zed Zephyr",
                                                   "In A Door"), within=2.0)
                # And the next change in it too.
                self.rewrite(3, "Zed Zephyr", 3)
                self.wait_row(caller, 11, node_row(3, "Zed Zephyr",
                                                   "Entering A message"),
                              within=2.0)
                caller.send("Q")
                self.assertEqual(caller.wait_exit(), 0)
                caller.stop()
                self.callers.remove(caller)

    def test_refusal_reads_the_row_the_caller_sees(self):
        caller = self.begin()
        self.rewrite(3, "Ann Writer", 3)
        self.wait_row(caller, 11, node_row(3, "Ann Writer",
                                           "Entering A message"), within=1.0)
        caller.send("3")
        caller.wait_for("while a user is Entering a message.")
        caller.send(" ")
        caller.wait_for(MENU_TEXT)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)

    def test_exit_leaves_nothing_behind(self):
        # The watch's last descriptor goes with a child of the door's at
        # the exit: gone within a moment of the door, holding nothing of
        # the caller's line, which reads as closed the moment the door is.
        for how in ("Q", "hang-up"):
            with self.subTest(how):
                caller = self.begin()
                session = caller.proc.pid
                if how == "Q":
                    caller.send("Q")
                    self.assertEqual(caller.wait_exit(), 0)
                    self.assertEqual(os.read(caller.read_fd, 4096), b"")
                else:
                    caller.hang_up()
                    self.assertEqual(caller.wait_exit(), 1)
                t0 = time.monotonic()
                while in_session(session):
                    self.assertLess(time.monotonic() - t0, 1.0,
                                    in_session(session))
                    time.sleep(0.005)
                caller.stop()

    def test_idle_door_makes_no_wake_ups(self):
        caller = self.begin()
        time.sleep(0.5)
        first = wakeups(caller.proc.pid)
        time.sleep(20)
        idle = wakeups(caller.proc.pid) - first
        print("\n  20 s idle at the menu: %d wake-ups" % idle)
        self.assertEqual(idle, 0)
        # Still listening: a change after the quiet shows as before.
        self.rewrite(2, "Late Larry", 0)
        self.wait_row(caller, 10, node_row(2, "Late Larry", "Looking Around"),
                      within=1.0)

    def test_board_writing_often_costs_few_rescans_and_no_bytes(self):
        caller = self.begin()
        time.sleep(0.3)
        caller.settle()
        # The sample board's node 1 record, written again and again as it
        # stands: nothing shown changes.
        path = os.path.join(self.mwork, "WHOSON.1")
        with open(path, "rb") as f:
            same = f.read()
        sent = caller.bytes_read()
        first = wakeups(caller.proc.pid)
        t0 = time.monotonic()
        while time.monotonic() - t0 < 3:
            with open(path, "r+b") as f:
                f.write(same)
            time.sleep(0.005)
        time.sleep(0.6)
        caller.settle(quiet=0.2)
        woke = wakeups(caller.proc.pid) - first
        print("\n  3 s of rewrites every 5 ms: %d wake-ups" % woke)
        self.assertEqual(caller.bytes_read(), sent, caller.wire[sent:])
        # One rescan each half second, and a wake for the notice that
        # starts each: a few more for the scheduler's own switches.
        self.assertLess(woke, 20)

    def test_message_prompt_is_not_drawn_under(self):
        caller = self.begin()
        caller.send("4")
        caller.wait_for("Enter message to send to")
        caller.settle()
        prompt = self.screen_text(caller)
        sent = caller.bytes_read()
        self.rewrite(3, "Zed Zephyr", 4)
        time.sleep(1.2)
        caller.settle(quiet=0.2)
        self.assertEqual(caller.bytes_read(), sent)
        self.assertEqual(self.screen_text(caller), prompt)
        caller.send("\r")
        # The menu comes back with the node as it is now.
        self.wait_row(caller, 11, node_row(3, "Zed Zephyr", "In A Door"),
                      within=2.0)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)

    def test_redraws_are_no_keys_for_the_inactivity_count(self):
        # The warning comes 20 s before the end: 5 s in.
        caller = self.begin(door_cfg=("InactivityTimeout 25",))
        t0 = time.monotonic()
        names = ("Ann One", "Bob Two")
        warning = b"No input for a while"
        n = 0
        shown = None
        while caller.proc.poll() is None and time.monotonic() - t0 < 30:
            self.rewrite(3, names[n % 2], 0)
            if shown is None:
                try:
                    caller.wait_for(node_row(3, names[n % 2],
                                             "Looking Around"),
                                    timeout=1.0, row=11)
                except AssertionError:
                    # Written as the warning came: not drawn over it.
                    if warning not in caller.data:
                        raise
            n += 1
            caller._pump(0.5)
            if shown is None and warning in caller.data:
                shown = self.screen_text(caller)
        self.assertEqual(caller.wait_exit(timeout=2), 4)
        took = time.monotonic() - t0
        self.assertGreater(took, 24)
        self.assertLess(took, 27)
        # Once the kit's warning is on the screen the rows are not drawn
        # over it: what the caller got after it is the door's goodbye.
        self.assertIsNotNone(shown)
        after = bytes(caller.data[caller.data.find(warning):])
        for name in names:
            self.assertNotIn(name.encode(), after)
        self.assertEqual(self.screen_text(caller)[8:12], shown[8:12])

    def test_keyword_off_leaves_the_rows_until_a_key(self):
        caller = self.begin(door_cfg=("LiveNodes No",))
        sent = caller.bytes_read()
        self.rewrite(3, "Zed Zephyr", 4)
        time.sleep(1.5)
        caller.settle(quiet=0.2)
        self.assertEqual(caller.bytes_read(), sent)
        self.assertIsNone(caller.find("Zed Zephyr"))
        caller.send("4")
        caller.wait_for("Enter message to send to")
        caller.send("\r")
        self.wait_row(caller, 11, node_row(3, "Zed Zephyr", "In A Door"),
                      within=2.0)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)


class LiveSynchronet(LiveBase):
    def setUp(self):
        super().setUp()
        self.host = os.path.join(self.tmp, "host")
        self.board_for_another_host()
        hosttree("synchronet", self.host)

    def test_node_record_changing_shows_at_once(self):
        caller = self.begin(env={
            "SBBSCTRL": os.path.join(self.host, "ctrl"),
            "SBBSDATA": os.path.join(self.host, "data")})
        caller.wait_for(node_row(1, "Waiting for a caller", ""), row=9)
        before = self.screen_text(caller)
        sent = caller.bytes_read()
        took = self.node_1_in_use(caller, os.path.join(self.host, "ctrl"),
                                  within=1.0)
        caller.settle()
        update = bytes(caller.wire[sent:])
        self.assertOnlyRowChanged(caller, before, 9)
        self.assertNotIn(b"Ann Archer", update)
        self.assertLess(len(update), 80, update)
        print("\n  node.dab record: %d bytes, on screen after %.3f s"
              % (len(update), took))
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)


    def test_menu_read_again_is_not_read_a_second_time(self):
        caller = self.begin(env={
            "SBBSCTRL": os.path.join(self.host, "ctrl"),
            "SBBSDATA": os.path.join(self.host, "data")})
        dab = os.path.join(self.host, "ctrl", "node.dab")
        with open(dab, "r+b") as board:
            # The board holds every record while it writes node 2's, and
            # the caller sends an empty message meanwhile: each read of the
            # nodes now waits its half second for the board.
            fcntl.lockf(board, fcntl.LOCK_EX)
            os.pwrite(board.fileno(), sbbs_record(3, 11, 2, 0), 15)
            t0 = time.monotonic()
            caller.send("4\r")
            # The menu that comes back was read after the board's change:
            # it is sent after that one read, with no second one first.
            while caller.data.count(MENU_TEXT.encode()) < 2:
                self.assertLess(time.monotonic() - t0, 5, caller.dump())
                caller._pump(0.01)
            back = time.monotonic() - t0
            # And the door is waiting on the line again: a hang-up ends it
            # at once.
            gone = caller.hang_up()
            self.assertEqual(caller.wait_exit(), 1)
            took = caller.exit_seconds - gone
        print("\n  board's file held: menu back after %.3f s, door gone "
              "%.3f s after the hang-up" % (back, took))
        self.assertLess(back, 0.8)
        self.assertLess(took, 0.25)

class LiveConsole(DoorTest):
    def test_local_console_gets_the_changed_cells_only(self):
        door = self.start_at_menu()
        before = [door.row(r) for r in range(1, 26)]
        sent = door.bytes_read()
        # One letter of node 2's name changes.
        self.whoson(2, "JOHN SMYTH", 3)
        door.wait_for(node_row(2, "JOHN SMYTH", "Entering A message"),
                      timeout=1.0, row=10)
        door.settle()
        update = bytes(door.output[sent:])
        for r in range(1, 26):
            if r != 10:
                self.assertEqual(door.row(r), before[r - 1], door.dump())
        # The one cell, with a move there and back and its colour.
        self.assertEqual(re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", update), b"Y",
                         update)
        print("\n  local console: %d bytes" % len(update))
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)


class LiveOtherBoards(LiveBase):
    def test_wwiv_talisman_and_mystic_rows_follow_their_files(self):
        self.board_for_another_host()

        def wwiv(host):
            fd = os.open(os.path.join(host, "data", "instance.dat"),
                         os.O_RDWR)
            try:
                os.pwrite(fd, struct.pack("<hhHH", 1, 6, 1 | 2, 42), 100)
            finally:
                os.close(fd)

        def talisman(host):
            # Node 1 has had no caller yet: its directory comes now.
            node = os.path.join(host, "temp", "1")
            os.makedirs(node, exist_ok=True)
            with open(os.path.join(node, "node.use"), "w") as f:
                f.write("Zed Zephyr\nMain Menu\n")

        def mystic(host):
            os.remove(os.path.join(host, "data", "chat2.dat"))

        cases = (
            ("wwiv", "", wwiv, 9, node_row(1, "FINN FILES",
                                           "Transferring Files")),
            ("talisman", "temp", talisman, 9, node_row(1, "Zed Zephyr",
                                                       "Main Menu")),
            ("mystic", "data", mystic, 10, node_row(2, "Waiting for a caller",
                                                    "")),
        )
        for kind, sub, change, row, text in cases:
            with self.subTest(kind):
                host = os.path.join(self.tmp, "host-" + kind)
                hosttree(kind, host)
                if kind == "talisman":
                    shutil.rmtree(os.path.join(host, "temp", "1"))
                caller = self.begin(env={
                    "VELNORA_HOST": kind,
                    "VELNORA_HOST_DIR": os.path.join(host, sub)})
                change(host)
                self.wait_row(caller, row, text, within=1.0)
                caller.send("Q")
                self.assertEqual(caller.wait_exit(), 0)
                caller.stop()
