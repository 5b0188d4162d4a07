"""Callers on UTF-8 terminals: with CallerCharset UTF-8 a telnet caller's
terminal, reading UTF-8, shows the who's-on with CP437 names and a guest
entry exactly as the sysop's console does, and the caller's UTF-8 keys
arrive as CP437; CP437 and AVATAR callers get the same bytes as ever; with
Auto the door asks the terminal, takes its answer out of the caller's keys
and erases the question from the screen."""

import codecs
import os
import socket
import subprocess
import time
import unittest

import pyte

import doorterm
from callerline import Caller, LineTest
from consoleterm import RemoteCallerTest
from doorterm import YELLOW, dos_text, mkboard

MENU = "to send message,"
ALT_C, ESC = "\x1bc", "\x1b"

# JÜRGEN MÜLLER ░▒▓█╔═╗ in CP437, as the board writes it.
JUERGEN = b"J\x9aRGEN M\x9aLLER \xb0\xb1\xb2\xdb\xc9\xcd\xbb"
JUERGEN_SHOWN = "JÜRGEN MÜLLER ░▒▓█╔═╗"
# Control codes in a name: blanks on every screen, the console's too (a
# CP437 terminal would act on them), up to the activity column.
CONTROLS = b"ANN\x01 \x03\x0f\x7f"
CONTROLS_SHOWN = "ANN" + " " * 29 + "Looking Around"
GUEST = b"J\x81rgen M\x81ller"  # Jürgen Müller
GUEST_SHOWN = "Jürgen Müller"


class Terminal(Caller):
    """The caller's end of the socket, read by an 80x24 terminal that
    decodes `charset`; one that answers reports where its cursor is when
    asked (ESC[6n), as emulators do."""

    def __init__(self, sock, charset="utf-8", answers=True):
        super().__init__(sock=sock)
        self.charset = charset
        self.decoder = codecs.getincrementaldecoder(charset)()
        self.screen = (doorterm._AnsweringScreen(80, 24, self._reply)
                       if answers else pyte.Screen(80, 24))
        self.stream = pyte.Stream(self.screen)
        self.first_byte_at = None
        self.replied_at = None

    def _reply(self, data):
        self.replied_at = time.monotonic()
        self.sock.sendall(data)

    def send(self, keys):
        if isinstance(keys, str):
            keys = keys.encode(self.charset)
        self.sock.sendall(keys)

    def show(self, data):
        if self.first_byte_at is None:
            self.first_byte_at = time.monotonic()
        # A byte that is no UTF-8 fails the test here.
        self.stream.feed(self.decoder.decode(data))

    def wait_for(self, text, timeout=doorterm.DEFAULT_TIMEOUT):
        where = super().wait_for(text, timeout)
        self.seen_at = time.monotonic()
        return where


class CharsetTest(RemoteCallerTest):
    def setUp(self):
        super().setUp()
        self.whoson(1, JUERGEN, 4)
        self.whoson(3, CONTROLS, 0)
        mkboard("guests", os.path.join(self.guestreg, "GUEST.USR"),
                "Ada Lovelace", "John Smith", "Mia Goldsmith", "Ella Vance",
                GUEST)
        answers = [GUEST, b"J\x81rgi", b"-", b"Z\x81rich", b"42",
                   b"\xb0\xb1\xb2 Amiga \xb2\xb1\xb0", b"2400", b"M",
                   b"555-0199", b"Stra\xe1enbahner"]
        mkboard("answers", os.path.join(self.guestreg, "USER5"), *answers)

    def door_cfg(self, *lines):
        """The sample door.cfg with lines added at its end."""
        path = os.path.join(self.door_dir, "DOOR.CFG")
        with open(path, "ab") as f:
            f.write(dos_text(*lines))

    def start_terminal(self, args=("-N", "1"), **terminal):
        door, plain = self.start_remote(args=args)
        caller = Terminal(plain.sock, **terminal)
        return door, caller

    def assertSameScreens(self, door, caller):
        """The caller's rows 1 to 23 read as the console's."""
        self.pump_both(door, caller)
        mine, console = caller.rows()[:23], door.rows()[:23]
        for r, (a, b) in enumerate(zip(mine, console), 1):
            if a != b:
                self.fail("row %d:\n caller  %r\n console %r\n%s\n%s" % (
                    r, a.rstrip(), b.rstrip(), caller.dump(), door.dump()))

    def status_row(self, door):
        return door.row(24)


class Utf8Caller(CharsetTest):
    def test_whos_on_and_guest_entry_show_the_consoles_characters(self):
        self.door_cfg("CallerCharset UTF-8")
        door, caller = self.start_terminal()
        caller.wait_for(MENU)
        door.wait_for(MENU)
        self.assertSameScreens(door, caller)
        row, col = caller.find(JUERGEN_SHOWN)
        self.assertColour(caller, row, col, YELLOW)
        self.assertTrue(caller.find(CONTROLS_SHOWN), caller.dump())
        # The row after each name starts where it should: a name's bytes
        # counted as cells would shift the columns after it.
        self.assertEqual(caller.find("ELLA VANCE")[1], col, caller.dump())
        self.assertIn("telnet ANSI UTF-8", self.status_row(door))

        caller.send("v")
        caller.wait_for("search string for guest")
        caller.send("ller\r")
        caller.wait_for("Viewing Guest Registry for " + GUEST_SHOWN)
        door.wait_for("Viewing Guest Registry for " + GUEST_SHOWN)
        self.assertSameScreens(door, caller)
        for shown in ("Zürich", "░▒▓ Amiga ▓▒░", "Straßenbahner"):
            self.assertTrue(caller.find(shown), caller.dump())
        caller.send(" ")
        caller.wait_for(MENU)
        # By node: the search is node 1's CP437 name, which the viewer
        # capitalises as ever and finds nowhere.
        caller.send("v")
        caller.wait_for("search string for guest")
        caller.send("1\r")
        caller.wait_for(JUERGEN_SHOWN + " was not found.")
        door.wait_for(JUERGEN_SHOWN + " was not found.")
        self.assertSameScreens(door, caller)
        caller.send(" ")
        caller.wait_for(MENU)
        # The euro sign (no CP437 form) and the "ü" (outside the prompt's
        # codes) go whole, taking no letter beside them: "ller" is left.
        caller.send("v")
        caller.wait_for("search string for guest")
        caller.send("l€lüer\r")
        caller.wait_for("Viewing Guest Registry for " + GUEST_SHOWN)
        door.wait_for("Viewing Guest Registry for " + GUEST_SHOWN)
        caller.send(" ")
        caller.wait_for(MENU)
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_utf8_keys_arrive_as_cp437_and_others_vanish_whole(self):
        self.door_cfg("CallerCharset utf-8")
        door, caller = self.start_terminal()
        caller.wait_for(MENU)
        door.wait_for(MENU)
        self.pump_both(door, caller)
        door.send(ALT_C)
        caller.wait_for("Chat with the sysop")
        # The euro sign and the emoji have no CP437 form; a broken sequence
        # (a lead byte, then a letter) loses only the lead byte.
        caller.send("Grüße ░▒ 5€ 😀!".encode() + b" \xc3x")
        door.wait_for("Grüße ░▒ 5 ! x")
        caller.wait_for("Grüße ░▒ 5 ! x")
        self.pump_both(door, caller)
        for screen in (door, caller):
            text = "\n".join(screen.rows())
            for stray in ("Ã", "â", "\ufffd", "€"):
                self.assertNotIn(stray, text, screen.dump())
        # Back from chat, the caller's screen is drawn again: node 3's name
        # too, as the console has it.
        door.send(ESC)
        door.wait_gone("Grüße")
        self.assertSameScreens(door, caller)
        self.assertTrue(caller.find(CONTROLS_SHOWN), caller.dump())
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class AutoCharset(CharsetTest):
    def setUp(self):
        super().setUp()
        self.door_cfg("CallerCharset Auto")

    def start_auto(self, **terminal):
        door, caller = self.start_terminal(**terminal)
        caller.wait_for(MENU)
        door.wait_for(MENU)
        # A report taken for keys would show now: "1" or "2" opens a
        # message to that node.
        self.pump_both(door, caller, seconds=0.5)
        self.assertFalse(caller.find("Enter message"), caller.dump())
        self.assertSameScreens(door, caller)
        self.assertTrue(caller.find(JUERGEN_SHOWN), caller.dump())
        return door, caller

    def quit(self, door, caller):
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_terminal_that_answers_as_utf8_gets_utf8(self):
        door, caller = self.start_auto(charset="utf-8")
        self.assertIsNotNone(caller.replied_at)
        self.assertIn("telnet ANSI UTF-8", self.status_row(door))
        self.assertIn("\u00e9".encode(), bytes(caller.wire[:8]))
        # The menu follows the answer at once, not after the half second.
        self.assertLess(caller.seen_at - caller.replied_at, 0.3)
        self.quit(door, caller)

    def test_a_terminal_that_answers_as_cp437_gets_cp437(self):
        door, caller = self.start_auto(charset="cp437")
        self.assertIsNotNone(caller.replied_at)
        self.assertIn("telnet ANSI CP437", self.status_row(door))
        self.assertIn(JUERGEN, bytes(caller.wire))
        self.assertLess(caller.seen_at - caller.replied_at, 0.3)
        self.quit(door, caller)

    def test_a_silent_terminal_gets_cp437_after_half_a_second(self):
        door, plain = self.start_remote(args=("-N", "1"))
        caller = Terminal(plain.sock, charset="cp437", answers=False)
        # A key typed while the door waits for the answer is the door's.
        while caller.first_byte_at is None:
            caller.pump(0.1)
        caller.send("v")
        caller.wait_for("search string for guest")
        took = caller.seen_at - caller.first_byte_at
        door.wait_for("search string for guest")
        self.assertGreaterEqual(took, 0.45)
        self.assertLess(took, 1.5)
        self.assertIn("telnet ANSI CP437", self.status_row(door))
        caller.send("zzz\r")
        caller.wait_for("(Press a key)")
        caller.send(" ")
        caller.wait_for(MENU)
        self.assertSameScreens(door, caller)
        self.quit(door, caller)


class LateTerminal(Terminal):
    """Answers the position request `delay` seconds after it came, as a
    terminal on a slow link does: the answer reaches the door once it has
    stopped waiting for one."""

    def __init__(self, sock, delay, **terminal):
        super().__init__(sock, **terminal)
        # Too late, a UTF-8 terminal is sent CP437: shown as U+FFFD.
        self.decoder = codecs.getincrementaldecoder(self.charset)("replace")
        self.delay = delay
        self.due = []

    def _reply(self, data):
        self.due.append((time.monotonic() + self.delay, data))

    def _pump(self, timeout):
        now = time.monotonic()
        for when, data in [d for d in self.due if d[0] <= now]:
            self.due.remove((when, data))
            self.replied_at = now
            self.sock.sendall(data)
        if self.due:
            timeout = min(timeout, max(self.due[0][0] - now, 0))
        return super()._pump(timeout)


class LateAnswer(CharsetTest):
    def test_an_answer_after_the_half_second_is_no_key(self):
        # Reports that arrive once the menu waits for keys: the Escape,
        # the digits (a node to write to) and the letters must not act.
        cases = [("a CP437 terminal", "cp437"),
                 ("a UTF-8 terminal", "utf-8")]
        self.door_cfg("CallerCharset Auto")
        for name, charset in cases:
            with self.subTest(name):
                sock = os.path.join(self.tmp, "caller.sock")
                if os.path.exists(sock):  # a case before failed
                    os.unlink(sock)
                door, plain = self.start_remote(args=("-N", "1"))
                caller = LateTerminal(plain.sock, 0.8, charset=charset)
                caller.wait_for(MENU)
                door.wait_for(MENU)
                deadline = time.monotonic() + doorterm.DEFAULT_TIMEOUT
                while caller.due or caller.replied_at is None:
                    self.assertLess(time.monotonic(), deadline,
                                    caller.dump())
                    caller.pump(0.05)
                self.pump_both(door, caller, seconds=0.5)
                # Too late to count: CP437, whatever the terminal is.
                self.assertIn("telnet ANSI CP437", self.status_row(door))
                self.assertFalse(caller.find("Enter message"),
                                 caller.dump())
                self.assertIsNone(door.proc.poll(), door.dump())
                text = "\n".join(caller.rows())
                for stray in ("[1;", ";2R", ";3R", "R" + MENU, "é", "├",
                              "⌐"):
                    self.assertNotIn(stray, text, caller.dump())
                # The keys after it are read as ever.
                caller.send("v")
                caller.wait_for("search string for guest")
                caller.send("ller\r")
                caller.wait_for("Viewing Guest Registry")
                caller.send(" ")
                caller.wait_for(MENU)
                caller.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                caller.close()
                os.unlink(os.path.join(self.tmp, "caller.sock"))


class ProbeErased(CharsetTest):
    """With screen clearing forbidden the menu is drawn over what the
    board left: the probe's cells are blanks again, nothing else moved."""

    BOARD_TEXT = "Welcome back to Quorvale Station"

    def test_the_probe_leaves_no_stray_character(self):
        cases = [
            ("a UTF-8 terminal", "utf-8", True, " " + self.BOARD_TEXT[1:]),
            ("a CP437 terminal", "cp437", True, "  " + self.BOARD_TEXT[2:]),
            ("a silent terminal", "cp437", False, "  " + self.BOARD_TEXT[2:]),
        ]
        with open(os.path.join(self.door_dir, "DOOR.CFG"), "rb") as f:
            sample = f.read()
        for name, charset, answers, row1 in cases:
            with self.subTest(name):
                with open(os.path.join(self.door_dir, "DOOR.CFG"), "wb") as f:
                    f.write(sample + dos_text(
                        "CallerCharset Auto",
                        "CustomFileName CALLER.TXT",
                        "CustomFileLine UserName",
                        "CustomFileLine ComPort",
                        "CustomFileLine ModemBPS",
                        "CustomFileLine MinutesLeft",
                        "CustomFileLine ANSI",
                        "CustomFileLine ScreenClearing"))
                with open(os.path.join(self.door_dir, "CALLER.TXT"),
                          "wb") as f:
                    f.write(dos_text("Ada Quill", "0", "0", "45", "Y", "N"))
                door, plain = self.start_remote(args=("-HANDLE", "3"))
                caller = Terminal(plain.sock, charset=charset,
                                  answers=answers)
                caller.stream.feed(self.BOARD_TEXT)
                caller.wait_for(MENU)
                door.wait_for(MENU)
                self.pump_both(door, caller, seconds=0.5)
                self.assertEqual(caller.row(1).rstrip(), row1, caller.dump())
                text = "\n".join(caller.rows())
                for stray in ("é", "├", "⌐", "[6n", ";1R", ";2R", ";3R"):
                    self.assertNotIn(stray, text, caller.dump())
                self.assertFalse(caller.find("Enter message"), caller.dump())
                caller.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                caller.close()
                os.unlink(os.path.join(self.tmp, "caller.sock"))


class Cp437Unchanged(LineTest):
    """What CP437 and AVATAR callers are sent does not change with the
    keyword: byte for byte the same who's-on."""

    def menu_bytes(self, emulation, keyword):
        cfg = os.path.join(self.door_dir, "DOOR.CFG")
        with open(cfg, "rb") as f:
            sample = f.read()
        try:
            if keyword:
                with open(cfg, "wb") as f:
                    f.write(sample + dos_text(keyword))
            self.door32(2, "{fd}", emulation=emulation)
            caller = self.on_socket(args=("-N", "1"))
            caller.wait_for(MENU)
            caller.settle()
            data = bytes(caller.data)
            caller.send("q")
            self.assertEqual(caller.wait_exit(), 0, caller.dump())
            return data
        finally:
            with open(cfg, "wb") as f:
                f.write(sample)

    def test_cp437_and_avatar_callers_get_the_same_bytes(self):
        self.whoson(1, JUERGEN, 4)
        self.whoson(3, CONTROLS, 0)
        cases = [
            (1, "CallerCharset CP437"),
            (1, "CallerCharset Latin-9"),  # not a set: CP437
            (2, "CallerCharset UTF-8"),    # AVATAR terminals are CP437 ones
            (2, "CallerCharset Auto"),
        ]
        baselines = {e: self.menu_bytes(e, None) for e in (1, 2)}
        for emulation, base in baselines.items():
            self.assertIn(JUERGEN, base)
            self.assertNotIn("Ü".encode(), base)
        for emulation, keyword in cases:
            with self.subTest(keyword=keyword, emulation=emulation):
                self.assertEqual(self.menu_bytes(emulation, keyword),
                                 baselines[emulation])


class AutoAsksOnlyAnsiOnALine(LineTest):
    """Auto asks no caller it cannot ask: a plain-text caller on a socket,
    a caller on pipes and a caller at the local console get no question,
    no half second's wait, and CP437 as without the keyword (the console
    shows Unicode anyway)."""

    def test_no_question_for_plain_text_pipes_or_the_console(self):
        cases = [
            ("plain text on a socket", "socket", "0"),
            ("ANSI on pipes", "stdio pipes", "1"),
            ("a local caller at the console", "console", "1"),
        ]
        self.whoson(1, JUERGEN, 4)
        with open(os.path.join(self.door_dir, "DOOR.CFG"), "ab") as f:
            f.write(dos_text("CallerCharset Auto"))
        for name, line, emulation in cases:
            with self.subTest(name):
                if line == "socket":
                    self.door32(2, "{fd}", emulation=emulation)
                    caller = self.on_socket(args=("-N", "1"))
                elif line == "console":
                    os.remove(os.path.join(self.door_dir, "DOOR32.SYS"))
                    mkboard("dropfile", "DOOR.SYS", self.door_dir, "45", "1")
                    caller = self.on_stdio(args=("-N", "1"), pty=True)
                else:
                    self.door32(0, "0", emulation=emulation)
                    caller = self.on_stdio(args=("-N", "1"), pty=False)
                began = time.monotonic()
                caller.wait_for(MENU)
                took = time.monotonic() - began
                caller.settle()
                data = bytes(caller.data)
                self.assertNotIn(b"\x1b[6n", data)
                self.assertNotIn("\u00e9".encode(), data)
                if line != "console":
                    self.assertIn(JUERGEN, data)
                self.assertLess(took, 0.45)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, caller.dump())
                caller.stop()


class AutoOnStandardInputAndOutput(LineTest):
    """A host that runs the door on a pseudo-terminal (Synchronet's
    Standard I/O, WWIV's STDIO, ENiGMA) writes DOOR32.SYS comm type 0: the
    terminal there is the caller's, and Auto asks it."""

    def test_the_callers_terminal_on_stdio_is_asked(self):
        self.whoson(1, JUERGEN, 4)
        with open(os.path.join(self.door_dir, "DOOR.CFG"), "ab") as f:
            f.write(dos_text("CallerCharset Auto"))
        for column, charset in ((2, "utf-8"), (3, "cp437")):
            with self.subTest(charset):
                self.door32(0, "0")
                caller = self.on_stdio(args=("-N", "1"), pty=True)
                deadline = time.monotonic() + doorterm.DEFAULT_TIMEOUT
                while b"\x1b[6n" not in caller.data:
                    self.assertLess(time.monotonic(), deadline, caller.dump())
                    caller._pump(0.1)
                caller.send(b"\x1b[5;%dR" % column)
                caller.wait_for(MENU)
                caller.settle()
                # The caller's terminal reads the bytes in its own set.
                screen = pyte.Screen(80, 24)
                pyte.Stream(screen).feed(bytes(caller.data).decode(charset))
                self.assertIn(JUERGEN_SHOWN, "\n".join(screen.display),
                              "\n".join(screen.display))
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, caller.dump())
                caller.stop()


class AutoOnSerial(LineTest):
    """The question goes over a serial line too: a pseudo-terminal standing
    in for COM1, answered by hand."""

    def test_a_serial_caller_that_answers_as_utf8_gets_utf8(self):
        self.whoson(1, JUERGEN, 4)
        self.custom_drop(com_port=1, bps=38400)
        with open(os.path.join(self.door_dir, "door.cfg"), "ab") as f:
            f.write(dos_text("CallerCharset Auto"))
        caller = self.on_serial()
        deadline = time.monotonic() + doorterm.DEFAULT_TIMEOUT
        while b"\x1b[6n" not in caller.data:
            self.assertLess(time.monotonic(), deadline, caller.dump())
            caller._pump(0.1)
        caller.send(b"\x1b[7;2R")
        caller.wait_for(MENU)
        caller.settle()
        self.assertIn(JUERGEN_SHOWN.encode(), bytes(caller.data))
        self.assertNotIn(JUERGEN, bytes(caller.data))
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0, caller.dump())


class ProbeOnAFullLine(LineTest):
    """A line that takes nothing when the door starts (the caller's client
    is not reading yet): the question is not asked, and none of it goes
    out later with the first screen."""

    def test_the_question_is_given_up_whole(self):
        self.door32("2", "{fd}")
        with open(os.path.join(self.door_dir, "door.cfg"), "wb") as f:
            f.write(dos_text("CallerCharset Auto"))
        door_end, caller_end = socket.socketpair()
        door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        caller_end.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        # The board's own output fills the line before the door starts.
        door_end.setblocking(False)
        stuffed = 0
        try:
            while True:
                stuffed += door_end.send(b"." * 512)
        except BlockingIOError:
            pass
        door_end.setblocking(True)
        fd = door_end.detach()
        drop = os.path.join(self.door_dir, "DOOR32.SYS")
        with open(drop, "rb") as f:
            text = f.read().replace(b"{fd}", str(fd).encode())
        with open(drop, "wb") as f:
            f.write(text)
        proc = self._popen(["-N", "1"], subprocess.DEVNULL,
                           subprocess.DEVNULL, pass_fds=(fd,))
        os.close(fd)
        c = caller_end.detach()
        caller = self._keep(Caller(proc, c, c, telnet=True, owned=[c]))
        # Longer than the door waits for the question to go out.
        time.sleep(1.0)
        caller.wait_for(MENU)
        caller.settle()
        sent = bytes(caller.data)
        self.assertEqual(sent[:stuffed], b"." * stuffed)
        door = sent[stuffed:]
        self.assertNotIn(b"\x1b[6n", door)
        self.assertNotIn("é".encode(), door)
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
