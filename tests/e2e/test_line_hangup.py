"""Carrier loss on each kind of line: the door ends with exit code 1 within
a second, whether it waits at the menu, sits in a line input, or is writing
to a caller who has stopped reading."""

import os
import socket
import termios
import time
import unittest

from callerline import Caller, LineTest
from doorterm import dos_text

MENU_TEXT = "to send message,"
WITHIN = 1.0  # seconds from hang-up to exit


class HangUp(LineTest):
    def start_caller(self, kind, small_buffer=False):
        if kind == "socket":
            self.custom_drop()
            return self.on_socket(small_buffer=small_buffer)
        if kind == "serial":
            self.custom_drop(com_port=1, bps=38400)
            return self.on_serial()
        self.custom_drop()
        return self.on_stdio(args=("-HANDLE", "0"), pty=kind == "stdio pty")

    def at_menu(self, caller):
        pass

    def in_line_input(self, caller):
        caller.send("3")
        caller.wait_for("Enter message to send to")
        caller.send("half a mess")
        caller.wait_for("half a mess")

    def stopped_reading(self, caller):
        # Node 5 is past the board's last node: each "5 " draws a refusal
        # and the whole menu again, far more than the line holds, and the
        # caller reads none of it. The Q after them would end the door at
        # once if it were not stuck writing.
        caller.send("5 " * 300 + "Q")
        time.sleep(1.0)
        self.assertIsNone(caller.proc.poll(),
                          "the door got through every screen unread")

    def test_exit_1_within_a_second(self):
        places = (self.at_menu, self.in_line_input, self.stopped_reading)
        for kind in ("socket", "serial", "stdio pty", "stdio pipes"):
            for place in places:
                with self.subTest(line=kind, doing=place.__name__):
                    caller = self.start_caller(
                        kind, small_buffer=place == self.stopped_reading)
                    caller.wait_for(MENU_TEXT)
                    caller.settle()
                    place(caller)
                    gone = caller.hang_up()
                    code = caller.wait_exit(timeout=5)
                    took = caller.exit_seconds - gone
                    self.assertEqual(code, 1, self.stderr())
                    self.assertLess(took, WITHIN)
                    caller.stop()


ALT_H, ALT_L, ALT_D = "\x1bh", "\x1bl", "\x1bd"
SYNCHRONET = "Synchronet BBS for Linux  Version 3.22a"


class SysopHangsUp(LineTest):
    """The sysop's Alt-H and Alt-L drop the caller's line, as a board runs
    the door: the board keeps its own copy of the line open, so only the
    door's hang-up ends the call. Alt-D sends the caller back to the board
    with the line still up. No board reads the exit code: the line is what
    tells."""

    def start_with_console(self, line, door32_software=None):
        """The door on its own terminal (the sysop's console) with the
        caller on `line`; returns (door, caller, board) where board is the
        board's copy of the line, held open."""
        if line == "socket":
            board, caller_end = socket.socketpair()
            fd = board.fileno()
            if door32_software:
                with open(os.path.join(self.door_dir, "DOOR32.SYS"),
                          "wb") as f:
                    f.write(dos_text("2", str(fd), "38400", door32_software,
                                     "7", self.NAME, "AdaQ", "50", "45", "1",
                                     "1"))
                args = ("-NODE", "1")
            else:
                self.custom_drop()
                args = ("-HANDLE", str(fd))
            door = self.start(args=args, pass_fds=(fd,))
            c = caller_end.detach()
            caller = Caller(door.proc, c, c, telnet=True, owned=[c])
            self.addCleanup(board.close)
            return door, self._keep(caller), board
        master, slave = os.openpty()
        self.addCleanup(os.close, slave)
        if line == "serial":
            self.custom_drop(com_port=1, bps=38400)
            door = self.start(args=("-N", "1"), pass_fds=(),
                              env=self.env(DOOR_COM1=os.ttyname(slave)))
        else:  # a terminal handed over by its descriptor
            self.custom_drop()
            door = self.start(args=("-HANDLE", str(slave)),
                              pass_fds=(slave,))
        caller = Caller(door.proc, master, master, owned=[master])
        return door, self._keep(caller), slave

    def assertLineDropped(self, line, caller, board):
        if line == "socket":
            # The caller's peer reads to the end of the stream.
            deadline = time.monotonic() + 2
            while not caller.eof and time.monotonic() < deadline:
                caller._pump(0.1)
            self.assertTrue(caller.eof, "the caller's socket is still up")
        else:
            # Speed 0: the terminal's hang-up (DTR down on a serial line).
            speed = termios.tcgetattr(caller.read_fd)[5]
            self.assertEqual(speed, termios.B0, "the line was not dropped")

    def assertLineUp(self, line, caller, board):
        if line == "socket":
            caller._pump(0.3)
            self.assertFalse(caller.eof, "the caller's socket was shut")
            # The board carries on with the caller on its own copy.
            caller.send("x")
            board.settimeout(2)
            self.assertEqual(board.recv(16), b"x")
            board.sendall(b"back at the board")
            caller.wait_for("back at the board")
        else:
            attrs = termios.tcgetattr(caller.read_fd)
            self.assertNotEqual(attrs[5], termios.B0, "the line was dropped")
            if line == "terminal":
                # Given back as it was found, not left raw.
                self.assertTrue(attrs[3] & termios.ICANON)

    def test_hang_up_and_lock_out_drop_the_line_drop_to_bbs_keeps_it(self):
        for line in ("socket", "serial", "terminal"):
            for key, code, dropped in ((ALT_H, 2, True), (ALT_L, 2, True),
                                       (ALT_D, 5, False)):
                with self.subTest(line=line, key=repr(key)):
                    door, caller, board = self.start_with_console(line)
                    caller.wait_for(MENU_TEXT)
                    door.wait_for(MENU_TEXT)
                    door.send(key)
                    self.assertEqual(door.wait_exit(), code, door.dump())
                    if dropped:
                        self.assertLineDropped(line, caller, board)
                    else:
                        self.assertLineUp(line, caller, board)
                    caller.stop()
                    self.callers.remove(caller)
                    door.stop()
                    self.doors.remove(door)

    def test_synchronet_is_asked_to_hang_up_too(self):
        request = os.path.join(self.door_dir, "hangup.now")
        cases = [
            # (DOOR32.SYS line 4, key, hangup.now written)
            (SYNCHRONET, ALT_H, True),
            (SYNCHRONET, ALT_L, True),
            (SYNCHRONET, ALT_D, False),
            ("Mystic BBS v1.12 A47", ALT_H, False),
        ]
        for software, key, asked in cases:
            with self.subTest(software=software, key=repr(key)):
                door, caller, board = self.start_with_console(
                    "socket", door32_software=software)
                caller.wait_for(MENU_TEXT)
                door.send(key)
                self.assertIn(door.wait_exit(), (2, 5), door.dump())
                self.assertEqual(os.path.exists(request), asked)
                if os.path.exists(request):
                    self.assertEqual(os.path.getsize(request), 0)
                    os.remove(request)
                caller.stop()
                self.callers.remove(caller)
                door.stop()
                self.doors.remove(door)


if __name__ == "__main__":
    unittest.main()
