"""A door started by a host that writes BBSDEV.DRP: found through
BBSDEV_DRP wherever the door starts, the caller on the socket it names in
the character set it names (no question asked of the terminal), the time
up to its logoff deadline, and the file left byte for byte as the host
wrote it. A file that breaks the format stops the door at start-up with the
line and what is wrong."""

import codecs
import datetime
import os
import socket
import subprocess
import time
import unittest

import pyte

from callerline import Caller, LineTest
from doorterm import mkboard

MENU = "to send message,"
TIME_UP = "Your time is used up: returning you to the BBS."
SPEEDUP = 20  # the deadline is absolute: a late wake-up does not add up

# JÜRGEN MÜLLER ░▒▓█╔═╗ in CP437, as the board writes it.
JUERGEN = b"J\x9aRGEN M\x9aLLER \xb0\xb1\xb2\xdb\xc9\xcd\xbb"
JUERGEN_SHOWN = "JÜRGEN MÜLLER ░▒▓█╔═╗"


def utc_in(seconds):
    t = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(
        seconds=seconds)
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def bbsdev(kind="socket", param="", alias="Jürgen", charset="UTF-8",
           deadline=None, ansi="Y", node="1", **edits):
    """The 19 lines as a host writes them (CR LF, UTF-8), `edits` by line
    number (line_4="...") after."""
    lines = ["1.0", kind, param, alias, "8c1e0f5a-77d2-4c1b-a0d4-19aa3c7e0b21",
             "80", "24", ansi, "N", "", utc_in(3600) if deadline is None
             else deadline, charset, "de-DE", "ENiGMA\u00bd BBS 0.3.0",
             "Quorvale Station", "Mara Quill", "30", node, "N"]
    for key, value in edits.items():
        lines[int(key.split("_")[1]) - 1] = value
    return "".join(line + "\r\n" for line in lines).encode()


class Utf8Caller(Caller):
    """The caller's end read by a terminal that decodes UTF-8."""

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        decoder = codecs.getincrementaldecoder("utf-8")()
        stream = self.stream

        class Decoded:
            # The line's bytes come here as CP437 text, which gives them
            # back whole.
            def feed(self, text):
                stream.feed(decoder.decode(text.encode("cp437")))

        self.stream = Decoded()


class BbsdevTest(LineTest):
    def setUp(self):
        super().setUp()
        # The host's own directory for the node, away from the door's.
        self.node_dir = os.path.join(self.tmp, "enigma", "drop", "node1")
        os.makedirs(self.node_dir)
        self.drop = os.path.join(self.node_dir, "BBSDEV.DRP")

    def write_drop(self, data, path=None):
        with open(path or self.drop, "wb") as f:
            f.write(data)
        return data

    def door_cfg(self, *lines):
        with open(os.path.join(self.door_dir, "DOOR.CFG"), "ab") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())

    def on_named_socket(self, **fields):
        """The caller on a socket BBSDEV.DRP names, the file found through
        BBSDEV_DRP; returns the caller and the file's bytes."""
        door_end, caller_end = socket.socketpair()
        fd = door_end.detach()
        data = self.write_drop(bbsdev("socket", str(fd), **fields))
        proc = self._popen([], subprocess.DEVNULL, subprocess.DEVNULL,
                           env=self.env(BBSDEV_DRP=self.drop), pass_fds=(fd,))
        os.close(fd)
        c = caller_end.detach()
        return self._keep(Utf8Caller(proc, c, c, telnet=True, owned=[c])), data

    def assertUnchanged(self, data):
        with open(self.drop, "rb") as f:
            self.assertEqual(f.read(), data)


class SocketCaller(BbsdevTest):
    def test_the_socket_caller_gets_the_whos_on_in_utf8_unasked(self):
        self.whoson(1, JUERGEN, 4)
        # Auto would ask; the file says UTF-8, so nothing is asked.
        self.door_cfg("CallerCharset Auto")
        # Another caller's older drop file where the door starts is not
        # read: BBSDEV_DRP names the file.
        mkboard("dropfile", "DOOR.SYS", self.door_dir, "45", "1")
        caller, data = self.on_named_socket()
        caller.wait_for(MENU)
        caller.wait_for(JUERGEN_SHOWN)
        caller.settle()
        self.assertNotIn(b"\x1b[6n", bytes(caller.data))
        self.assertTrue(caller.find("Transferring Files"), caller.dump())
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0, caller.dump())
        self.assertUnchanged(data)

    def test_socket_0_is_descriptor_0(self):
        door_end, caller_end = socket.socketpair()
        data = self.write_drop(bbsdev("socket", "0", charset="IBM437"))
        with open(os.devnull, "wb") as null:
            proc = self._popen([], door_end, null,
                               env=self.env(BBSDEV_DRP=self.drop))
        door_end.close()
        c = caller_end.detach()
        caller = self._keep(Caller(proc, c, c, telnet=True, owned=[c]))
        caller.wait_for(MENU)
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0, caller.dump())
        self.assertUnchanged(data)


class Deadline(BbsdevTest):
    def test_ten_minutes_ahead_is_ten_minutes_and_the_door_ends_there(self):
        # mkboard writes it as a host would: ten minutes from now.
        mkboard("dropfile", "BBSDEV.DRP", self.node_dir, "10", "2")
        with open(self.drop, "rb") as f:
            data = f.read()
        door = self.start(args=(), env=self.env(BBSDEV_DRP=self.drop),
                          wrapper=self.fast_clock(SPEEDUP))
        began = time.monotonic()
        door.wait_for(MENU)
        door.wait_for("Time left:", row=24)
        door.settle()
        row = door.row(24)
        self.assertRegex(row, r"Time left:\s+(9|10) min", door.dump())
        for text in ("Mara Quill", "Node 2", "Local ANSI", "Sec 255"):
            self.assertIn(text, row, door.dump())
        # A key now and then, so the inactivity watch does not end it
        # first; the menu ignores this one.
        while door.proc.poll() is None and not door.find(TIME_UP):
            door.send("x")
            door.idle(2)
            self.assertLess(time.monotonic() - began, 600 / SPEEDUP + 30,
                            door.dump())
        door.wait_for(TIME_UP)
        took = time.monotonic() - began
        self.assertEqual(door.wait_exit(), 3, door.dump())
        # Ten minutes of the faked clock, give or take a wake-up.
        self.assertGreater(took, 570 / SPEEDUP)
        self.assertLess(took, 660 / SPEEDUP)
        self.assertUnchanged(data)


class LocalCaller(BbsdevTest):
    def test_the_named_set_shows_on_the_status_line(self):
        for charset, shown in (("UTF-8", "Local ANSI UTF-8"),
                               ("IBM437", "Local ANSI ")):
            with self.subTest(charset):
                mkboard("dropfile", "BBSDEV.DRP", self.node_dir, "10", "2",
                        "--charset", charset)
                door = self.start(args=(), env=self.env(BBSDEV_DRP=self.drop))
                door.wait_for(MENU)
                door.wait_for("Time left:", row=24)
                row = door.row(24)
                self.assertIn(shown, row, door.dump())
                if charset != "UTF-8":
                    self.assertNotIn("UTF-8", row, door.dump())
                door.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())


    def test_the_alias_goes_into_a_page_with_control_codes_blanked(self):
        self.write_drop(bbsdev("local", alias="Ann\x1b[31mRED\x07Lee\0Q"))
        door = self.start(args=(), env=self.env(BBSDEV_DRP=self.drop))
        door.wait_for(MENU)
        door.send("3")
        door.wait_for("Enter message to send to")
        door.send("hi\r")
        door.wait_for("has been sent to Node 3")
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Ann [31mRED Lee Q: hi\r\n\r")
        door.send(" ")
        door.wait_for(MENU)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class BrokenFiles(BbsdevTest):
    """Each broken rule is a start-up failure: one line on standard error
    naming the file, the line and what is wrong; exit code 0; the file as
    it was."""

    CASES = [
        (b"\xef\xbb\xbf" + bbsdev("local"),
         "line 1: the file starts with a byte-order mark"),
        (bbsdev("local", alias="J\xfcrgen").replace(b"J\xc3\xbc", b"J\xfc"),
         "line 4: bytes that are not UTF-8"),
        (bbsdev("local").replace(b"24\r\n", b"24\r"),
         "line 7: a carriage return without a line feed after it"),
        (b"\r\n".join(bbsdev("local").split(b"\r\n")[:10]) + b"\r\n",
         "line 11: missing: the file ends after line 10 of 19"),
        (bbsdev("local", line_1="2.0"),
         'line 1: format version "2.0" is newer than the version 1 this '
         'door reads'),
        (bbsdev("local", alias=""), "line 4: no user alias"),
        (bbsdev("local", line_5=""), "line 5: no unique user key"),
        (bbsdev("local", line_6="0"),
         'line 6: screen width "0" is not a number from 1 to 65535'),
        (bbsdev("local", ansi="y"), 'line 8: ANSI "y" is neither Y nor N'),
        (bbsdev("local", deadline="2026-08-29T22:00:00+02:00"),
         'line 11: logoff deadline "2026-08-29T22:00:00+02:00" is not a UTC '
         'time in RFC 3339 form'),
        (bbsdev("local", deadline=utc_in(-60)),
         "has passed: the file may be left from an earlier call"),
        (bbsdev("local", charset=""), "line 12: no character encoding"),
        (bbsdev("local", line_15=""), "line 15: no BBS name"),
        (bbsdev("local", line_17="admin"),
         'line 17: access level "admin" is neither a number nor sysop or '
         'cosysop'),
        (bbsdev("telnet"), 'line 2: unknown communications type "telnet"'),
        (bbsdev("serial", "COM1"),
         'line 2: communications type "serial": this door has no path for '
         'it'),
        (bbsdev("stdio", "1"),
         'line 3: the parameter "1" given, but stdio takes none'),
    ]

    def run_door(self, env, cwd=None):
        with open(self.stderr_path, "wb") as err:
            proc = subprocess.run([self.bin], cwd=cwd or self.door_dir,
                                  env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=err,
                                  timeout=10)
        return proc.returncode, proc.stdout

    def test_each_broken_rule_is_named(self):
        for data, error in self.CASES:
            with self.subTest(error):
                self.write_drop(data)
                code, out = self.run_door(self.env(BBSDEV_DRP=self.drop))
                self.assertEqual(code, 0)
                lines = self.stderr().splitlines()
                self.assertEqual(len(lines), 1, self.stderr())
                self.assertTrue(lines[0].startswith(self.drop + " line "),
                                lines[0])
                self.assertIn(error, lines[0])
                self.assertNotIn(MENU.encode(), out)
                self.assertUnchanged(data)

    def test_found_by_name_it_is_read_as_strictly(self):
        # A broken BBSDEV.DRP in the door's directory is not passed over
        # for the DOOR32.SYS beside it.
        mkboard("dropfile", "DOOR32.SYS", self.door_dir, "45", "1")
        path = os.path.join(self.door_dir, "bbsdev.drp")
        self.write_drop(bbsdev("local", ansi="y"), path)
        code, _ = self.run_door(self.env())
        self.assertEqual(code, 0)
        self.assertEqual(self.stderr().strip(),
                         path + ' line 8: ANSI "y" is neither Y nor N')

    def test_the_variable_must_name_a_file(self):
        for value, error in (
                (os.path.join(self.node_dir, "GONE.DRP"),
                 "BBSDEV_DRP=%s names no file that can be read." %
                 os.path.join(self.node_dir, "GONE.DRP")),
                ("BBSDEV.DRP", "BBSDEV_DRP=BBSDEV.DRP is no absolute path.")):
            with self.subTest(value):
                self.write_drop(bbsdev("local"),
                                os.path.join(self.door_dir, "BBSDEV.DRP"))
                code, _ = self.run_door(self.env(BBSDEV_DRP=value))
                self.assertEqual(code, 0)
                self.assertEqual(self.stderr().strip(), error)

    def test_a_socket_that_is_not_open_is_named(self):
        self.write_drop(bbsdev("socket", "9"))
        code, _ = self.run_door(self.env(BBSDEV_DRP=self.drop))
        self.assertEqual(code, 0)
        self.assertEqual(self.stderr().strip(),
                         "BBSDEV.DRP's socket, descriptor 9, is not open.")

    def test_only_a_connected_stream_socket_is_a_callers_line(self):
        def listening():
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", 0))
            s.listen(1)
            return s, None

        def udp():
            return socket.socket(socket.AF_INET, socket.SOCK_DGRAM), None

        def unix_datagrams():
            return socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)

        def unbound_stream():
            return socket.socket(socket.AF_INET, socket.SOCK_STREAM), None

        for make, why in (
                (listening, "is connected to nobody"),
                (unbound_stream, "is connected to nobody"),
                (udp, "is no stream socket"),
                (unix_datagrams, "is no stream socket")):
            with self.subTest(make.__name__):
                door_end, other = make()
                fd = door_end.fileno()
                self.write_drop(bbsdev("socket", str(fd)))
                with open(self.stderr_path, "wb") as err:
                    proc = subprocess.run(
                        [self.bin], cwd=self.door_dir,
                        env=self.env(BBSDEV_DRP=self.drop),
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=err, pass_fds=(fd,), timeout=10)
                door_end.close()
                if other is not None:
                    other.close()
                self.assertEqual(proc.returncode, 0)
                self.assertNotIn(MENU.encode(), proc.stdout)
                self.assertEqual(
                    self.stderr().strip(),
                    "BBSDEV.DRP's socket, descriptor %d, %s (%s)." % (
                        fd, why, "a caller's line is a connected stream"
                        if why.startswith("is no") else
                        "a listening or unconnected socket"))


if __name__ == "__main__":
    unittest.main()
