"""The door beside Synchronet, WWIV, Talisman and Mystic: the who's-on
screen from each board's own node data (laid out by hosttree), node
messages written the board's way, refusals where the board would refuse,
two doors sending at once, and a board's writer holding its lock while the
door reads."""

import calendar
import fcntl
import json
import os
import signal
import struct
import subprocess
import time
import unittest

from binaries import binary
from doorterm import BRIGHT_MAGENTA, YELLOW, DoorTest, faketime

SENT = "Your message has been sent to Node %d"
REFUSED = "Sorry, node %d can not receive an on-line message."
MENU_TEXT = "to send message,"
FOOT = "          " + "=" * 59


def node_row(node, name, where):
    return "           %d      %-30s  %s" % (node, name, where)


def hosttree(kind, path):
    subprocess.run([binary("HOSTTREE_BIN"), kind, path], check=True)


def sbbs_record(status, action, user, misc):
    return struct.pack("<BBBHHHHI", status, 0, action, user, 0xFFFF, misc, 0,
                       0)


class HostBoard(DoorTest):
    def setUp(self):
        super().setUp()
        self.host = os.path.join(self.tmp, "host")
        self.board_for_another_host()

    def start_on(self, kind, lay_out=True, wrapper=(), **extra):
        if lay_out:
            hosttree(kind, self.host)
        env = {
            "synchronet": {"SBBSCTRL": os.path.join(self.host, "ctrl"),
                           "SBBSDATA": os.path.join(self.host, "data")},
            "wwiv": {"VELNORA_HOST": "wwiv", "VELNORA_HOST_DIR": self.host},
            "talisman": {"VELNORA_HOST": "talisman",
                         "VELNORA_HOST_DIR": os.path.join(self.host, "temp")},
            "mystic": {"VELNORA_HOST": "mystic",
                       "VELNORA_HOST_DIR": os.path.join(self.host, "data")},
        }[kind]
        env.update(extra)
        return self.start_at_menu(env=self.env(**env), wrapper=wrapper)

    def assertRows(self, door, rows):
        for i, (name, where) in enumerate(rows):
            self.assertScreenRow(door, 9 + i, node_row(i + 1, name, where))
        self.assertScreenRow(door, 9 + len(rows), FOOT)

    def back_to_menu(self, door, gone):
        door.send(" ")
        door.wait_gone(gone)
        door.wait_for(MENU_TEXT)
        door.settle()

    def send_message(self, door, node, to, text):
        door.send(str(node))
        door.wait_for("Enter message to send to %s:" % to)
        door.send(text + "\r")
        door.wait_for(SENT % node)
        self.back_to_menu(door, SENT % node)

    def refused(self, door, node):
        door.send(str(node))
        door.wait_for(REFUSED % node)
        door.wait_for("Press any key to continue")
        self.assertIsNone(door.find("Enter message to send"), door.dump())
        self.back_to_menu(door, REFUSED % node)

    def quit(self, door):
        door.send("Q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class WhosOnEachBoard(HostBoard):
    def test_synchronet_found_by_its_variables(self):
        door = self.start_on("synchronet")
        self.assertRows(door, [
            ("Waiting for a caller", ""),
            ("Ann Archer", "Entering A message"),
            ("Bob Byte", "In A Door"),
            ("UNKNOWN USER", "Looking Around"),     # anonymous
            ("Waiting for a caller", ""),           # quiet
            ("Eve Echo", "playing in the arcade"),  # node.exb text
            ("Finn Files", "Transferring Files"),
            ("Gil Group", "Group Chat"),
        ])
        self.assertColour(door, 10, 19, YELLOW)
        self.assertColour(door, 10, 51, BRIGHT_MAGENTA)
        self.quit(door)

    def test_long_names_and_activities_cut_to_their_columns(self):
        hosttree("synchronet", self.host)
        with open(os.path.join(self.host, "ctrl", "node.exb"), "r+b") as f:
            f.seek(5 * 128)
            f.write(b"juggling flaming torches in the lobby, badly")
        with open(os.path.join(self.host, "data", "user", "name.dat"),
                  "r+b") as f:
            f.seek(4 * 27)
            f.write(b"Evangeline Echo-Worthingt")  # all 25 bytes
        door = self.start_on("synchronet", lay_out=False)
        self.assertScreenRow(door, 14, node_row(
            6, "Evangeline Echo-Worthingt",
            "juggling flaming torches in th"))
        self.assertScreenRow(door, 15, node_row(7, "Finn Files",
                                                "Transferring Files"))
        self.quit(door)

    def test_wwiv(self):
        door = self.start_on("wwiv")
        self.assertRows(door, [
            ("Waiting for a caller", ""),
            ("ANN ARCHER", "Entering A message"),
            ("BOB BYTE", "In A Door"),
            ("Waiting for a caller", ""),           # invisible
            ("DEE DOWN", "Transferring Files"),
            ("EVE ECHO", "Group Chat"),
            ("FINN FILES", "Looking Around"),
            ("Waiting for a caller", ""),
        ])
        self.quit(door)

    def test_talisman(self):
        door = self.start_on("talisman")
        self.assertRows(door, [
            ("Waiting for a caller", ""),
            ("Ann Archer", "Entering A message"),
            ("Bob Byte", "In A Door"),
            ("Cy Cipher", "Main Menu"),
            ("Waiting for a caller", ""),
            ("Eve Echo", "Reading the bulletins"),
            ("Finn Files", "Transferring Files"),
            ("Waiting for a caller", ""),
        ])
        self.quit(door)

    def test_mystic_only_when_asked(self):
        door = self.start_on("mystic")
        self.assertRows(door, [
            ("Waiting for a caller", ""),
            ("Ann Archer", "Entering A message"),
            ("Bob Byte", "In A Door"),
            ("Waiting for a caller", ""),           # invisible
            ("Dee Down", "Reading messages"),
            ("Waiting for a caller", ""),
            ("Waiting for a caller", ""),
            ("Waiting for a caller", ""),
        ])
        # Nothing is sent to a Mystic node, and nothing is written.
        before = sorted(os.listdir(os.path.join(self.host, "data")))
        self.refused(door, 3)
        self.quit(door)
        self.assertEqual(sorted(os.listdir(os.path.join(self.host, "data"))),
                         before)

    def test_whoson_files_keep_the_dos_board(self):
        # Synchronet's variables set, but the sysop keeps whoson files.
        self.whoson(2, "JOHN SMITH", 3)
        door = self.start_on("synchronet")
        self.assertScreenRow(door, 10, node_row(2, "JOHN SMITH",
                                                "Entering A message"))
        self.assertScreenRow(door, 11, node_row(3, "Waiting for a caller",
                                                ""))
        self.send_message(door, 3, "Waiting for a caller", "hi")
        self.quit(door)
        self.assertTrue(os.path.exists(self.page_file(3)))
        self.assertEqual(os.listdir(os.path.join(self.host, "data", "msgs")),
                         [])


class MessagesEachBoard(HostBoard):
    def test_synchronet_message_and_refusals(self):
        door = self.start_on("synchronet")
        dab = os.path.join(self.host, "ctrl", "node.dab")
        with open(dab, "rb") as f:
            before = f.read()
        self.send_message(door, 3, "Bob Byte", "see you in the arcade")
        with open(os.path.join(self.host, "data", "msgs", "n003.msg"),
                  "rb") as f:
            self.assertEqual(f.read(), b"\aNode  1: Sysop sent you a "
                             b"message:\r\nsee you in the arcade\r\n")
        with open(dab, "rb") as f:
            after = f.read()
        # Only node 3's message flag (misc bit 11) changed.
        expected = bytearray(before)
        misc = struct.unpack_from("<H", before, 2 * 15 + 7)[0] | 0x0800
        struct.pack_into("<H", expected, 2 * 15 + 7, misc)
        self.assertEqual(after, bytes(expected))

        # message_allow N and a caller posting: the door's own refusal.
        door.send("2")
        door.wait_for("while a user is Entering a message.")
        self.back_to_menu(door, "Sorry, you can not")
        # No caller, a quiet node, a caller who takes no pages.
        for node in (1, 5, 7):
            with self.subTest(node=node):
                self.refused(door, node)
        self.quit(door)
        self.assertEqual(sorted(os.listdir(os.path.join(self.host, "data",
                                                        "msgs"))),
                         ["n003.msg"])

    def test_a_node_above_32767_keeps_its_number(self):
        door = self.start_on("synchronet", TASK="40000")
        self.assertIn(" Node 40000 ", door.row(24), door.dump())
        self.send_message(door, 3, "Bob Byte", "hi")
        with open(os.path.join(self.host, "data", "msgs", "n003.msg"),
                  "rb") as f:
            self.assertEqual(f.read(), b"\aNode 40000: Sysop sent you a "
                             b"message:\r\nhi\r\n")
        self.quit(door)

    def test_wwiv_message_file(self):
        door = self.start_on("wwiv")
        self.send_message(door, 3, "BOB BYTE", "hello bob")
        scratch = os.path.join(self.host, "e", "3", "scratch")
        self.assertEqual(os.listdir(scratch), ["msg0.json"])
        with open(os.path.join(scratch, "msg0.json"), "rb") as f:
            body = f.read()
        self.assertRegex(body, rb'^\{"message_type":"user","from_instance":1,'
                         rb'"from_user":7,"dest_inst":3,"daten":\d+,'
                         rb'"message":"Sysop: hello bob"\}\n$')
        # Instance 5 takes no messages; 4 is invisible.
        for node in (5, 4):
            with self.subTest(node=node):
                self.refused(door, node)
                self.assertEqual(os.listdir(os.path.join(
                    self.host, "e", str(node), "scratch")), [])
        self.quit(door)

    def test_wwiv_message_dated_after_2038(self):
        # The board's clock past January 2038, where a 32-bit time_t ends
        # (Debian 12's armhf C library, unless built for a 64-bit one):
        # the message carries that date's seconds, not -1 or 1901's.
        door = self.start_on("wwiv", TZ="UTC",
                             wrapper=faketime("2040-06-01 12:00:00"))
        self.send_message(door, 3, "BOB BYTE", "hello bob")
        with open(os.path.join(self.host, "e", "3", "scratch", "msg0.json"),
                  "rb") as f:
            daten = json.loads(f.read())["daten"]
        start = calendar.timegm((2040, 6, 1, 12, 0, 0))
        self.assertTrue(start <= daten < start + 120, daten)
        self.quit(door)

    def test_talisman_message_file(self):
        door = self.start_on("talisman")
        self.send_message(door, 4, "Cy Cipher", "lunch?")
        with open(os.path.join(self.host, "temp", "4", "node.msg"), "rb") as f:
            self.assertEqual(f.read(), b"|14Message from |15Sysop |14on Node "
                             b"1|08:|07\r\n\r\nlunch?\r\n\r\n")
        self.refused(door, 5)
        self.assertFalse(os.path.exists(os.path.join(self.host, "temp", "5",
                                                     "node.msg")))
        self.quit(door)

    def test_two_doors_send_to_one_node_at_once(self):
        for kind, msgfile, to in (
                ("synchronet", ("data", "msgs", "n002.msg"), "Ann Archer"),
                ("talisman", ("temp", "2", "node.msg"), "Ann Archer"),
                ("wwiv", ("e", "2", "scratch"), "ANN ARCHER")):
            with self.subTest(board=kind):
                # Ann on node 2 is posting: message_allow Y lets both
                # doors through.
                self.write_sysop_cfg(totalnodes="8", message_allow="Y")
                doors = [self.start_on(kind), self.start_on(kind)]
                texts = ["first door " + "a" * 40, "second door " + "b" * 40]
                for door in doors:
                    door.send("2")
                    door.wait_for("Enter message to send to %s:" % to)
                for door, text in zip(doors, texts):
                    door.send(text)
                    door.wait_for(text[-20:])
                path = os.path.join(self.host, *msgfile)
                # Synchronet: the host's own reader holds the file's lock
                # while both doors press Enter.
                lock = None
                if kind == "synchronet":
                    lock = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
                    fcntl.lockf(lock, fcntl.LOCK_EX)
                for door in doors:
                    door.send("\r")
                if lock is not None:
                    time.sleep(0.2)
                    # Neither door wrote while the host held the file.
                    self.assertEqual(os.fstat(lock).st_size, 0)
                    fcntl.lockf(lock, fcntl.LOCK_UN)
                    os.close(lock)
                for door in doors:
                    door.wait_for(SENT % 2)
                    self.back_to_menu(door, SENT % 2)
                    self.quit(door)
                if kind == "wwiv":
                    # One whole file each, under two names, nothing else
                    # left in the scratch directory.
                    self.assertEqual(sorted(os.listdir(path)),
                                     ["msg0.json", "msg1.json"])
                    bodies = []
                    for name in ("msg0.json", "msg1.json"):
                        with open(os.path.join(path, name), "rb") as f:
                            bodies.append(f.read())
                    self.assertEqual(sorted(json.loads(b)["message"]
                                            for b in bodies),
                                     ["Sysop: " + t for t in texts])
                    for door in doors:
                        door.stop()
                        self.doors.remove(door)
                    continue
                with open(path, "rb") as f:
                    body = f.read()
                for text in texts:
                    self.assertEqual(body.count(text.encode()), 1, body)
                if kind == "synchronet":
                    one = (b"\aNode  1: Sysop sent you a message:\r\n%s\r\n")
                    self.assertIn(body, [one % texts[0].encode() +
                                         one % texts[1].encode(),
                                         one % texts[1].encode() +
                                         one % texts[0].encode()])
                for door in doors:
                    door.stop()
                    self.doors.remove(door)


class HostWriterHoldsItsLock(HostBoard):
    def test_synchronet_record_read_once_the_writer_is_done(self):
        door = self.start_on("synchronet")
        self.assertScreenRow(door, 9, node_row(1, "Waiting for a caller", ""))
        dab = os.path.join(self.host, "ctrl", "node.dab")
        fd = os.open(dab, os.O_RDWR)
        try:
            # Node 1's 15 bytes, locked as the host does for a rewrite; half
            # of the new record is there while the lock is held.
            fcntl.lockf(fd, fcntl.LOCK_EX, 15, 0)
            new = sbbs_record(3, 10, 2, 0)
            os.pwrite(fd, new[:3], 0)
            # An empty message to node 4 brings the menu back; its node
            # scan meets the lock.
            door.send("4")
            door.wait_for("Enter message to send to UNKNOWN USER")
            door.send("\r")
            time.sleep(0.25)
            os.pwrite(fd, new, 0)
            fcntl.lockf(fd, fcntl.LOCK_UN, 15, 0)
        finally:
            os.close(fd)
        door.wait_for(MENU_TEXT)
        door.settle()
        self.assertScreenRow(door, 9, node_row(1, "Bob Byte",
                                               "Transferring Files"))
        self.quit(door)

    def test_wwiv_instance_read_once_the_writer_is_done(self):
        door = self.start_on("wwiv")
        self.assertScreenRow(door, 9, node_row(1, "Waiting for a caller", ""))
        dat = os.path.join(self.host, "data", "instance.dat")
        fd = os.open(dat, os.O_RDWR)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            os.pwrite(fd, struct.pack("<hhHH", 1, 6, 1 | 2, 0), 100)
            door.send("3")
            door.wait_for("Enter message to send to BOB BYTE")
            door.send("\r")
            time.sleep(0.25)
            os.pwrite(fd, struct.pack("<hhHH", 1, 6, 1 | 2, 42), 100)
            fcntl.flock(fd, fcntl.LOCK_UN)
        finally:
            os.close(fd)
        door.wait_for(MENU_TEXT)
        door.settle()
        self.assertScreenRow(door, 9, node_row(1, "FINN FILES",
                                               "Transferring Files"))
        self.quit(door)

    def test_held_node_data_holds_neither_the_menu_nor_the_hang_up(self):
        # The board's writer holds its node file from before the door starts
        # (and never lets go while the door runs): every scan meets it.
        def lock_dab(host):
            fd = os.open(os.path.join(host, "ctrl", "node.dab"), os.O_RDWR)
            fcntl.lockf(fd, fcntl.LOCK_EX)
            return fd

        def flock_instances(host):
            fd = os.open(os.path.join(host, "data", "instance.dat"),
                         os.O_RDWR)
            fcntl.flock(fd, fcntl.LOCK_EX)
            return fd

        for kind, hold in (("synchronet", lock_dab),
                           ("wwiv", flock_instances)):
            with self.subTest(board=kind):
                hosttree(kind, self.host)
                fd = hold(self.host)
                try:
                    door = self.start_on(kind, lay_out=False)
                    # Nothing read yet: idle rows, not blank ones.
                    self.assertRows(door, [("Waiting for a caller", "")] * 8)
                    # Back from a refusal: one scan, then the menu.
                    door.send("2")
                    door.wait_for(REFUSED % 2)
                    door.settle()
                    pressed = time.monotonic()
                    self.back_to_menu(door, REFUSED % 2)
                    rescan = time.monotonic() - pressed
                    # A hang-up in the middle of the next scan.
                    door.send("2")
                    door.wait_for(REFUSED % 2)
                    door.settle()
                    door.send(" ")
                    time.sleep(0.1)
                    sent = time.monotonic()
                    door.proc.send_signal(signal.SIGHUP)
                    self.assertEqual(door.wait_exit(timeout=5), 1,
                                     door.dump())
                    gone = time.monotonic() - sent
                finally:
                    os.close(fd)
                self.assertLess(rescan, 1.5)
                self.assertLess(gone, 1.0)
                door.stop()
                self.doors.remove(door)


if __name__ == "__main__":
    unittest.main()
