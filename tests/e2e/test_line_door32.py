"""DOOR32.SYS as the hosts write it, and the line the door takes from it:
a telnet socket by its handle, standard input and output for comm type 0
(Synchronet, WWIV), and standard input and output with a notice when the
handle of comm type 2 cannot be used (ENiGMA writes -1)."""

import fcntl
import os
import re
import socket
import struct
import subprocess
import termios
import unittest

from callerline import Caller, LineTest
from doorterm import dos_text

MENU_TEXT = "to send message,"
NOTICE = "taking standard input and output instead"


class Door32Lines(LineTest):
    def test_the_line_each_host_hands_over(self):
        cases = (
            # comm type, handle, where the caller is, notice on stderr
            ("2", "{fd}", "socket", False),
            ("0", "-1", "stdio", False),
            ("0", "0", "stdio", False),
            ("2", "-1", "stdio", False),  # ENiGMA: no descriptor, on purpose
            ("2", "999", "stdio", True),
        )
        for comm, handle, line, notice in cases:
            with self.subTest(comm_type=comm, handle=handle):
                self.door32(comm, handle)
                if line == "socket":
                    caller = self.on_socket(args=())
                else:
                    caller = self.on_stdio()
                caller.wait_for(MENU_TEXT)
                caller.settle()
                # The caller's screen, not the sysop's console with its
                # status line.
                self.assertIsNone(caller.find("Time left"), caller.dump())
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                if notice:
                    self.assertIn(NOTICE, self.stderr())
                else:
                    self.assertEqual(self.stderr(), "")
                caller.stop()

    def test_a_handle_past_every_descriptor_never_wraps_onto_one(self):
        # An open socket sits on the descriptor the number's low 16 or 32
        # bits would name; the door must leave it alone, take standard
        # input and output, and name the number as it was given.
        cases = (
            # (how the number is given, what it adds to the socket's number)
            ("-HANDLE", 65536),
            ("-HANDLE", 1 << 32),
            ("DOOR32.SYS", 65536),
            ("-HANDLE", None),  # 2147483647: no descriptor has it either
        )
        for given, past in cases:
            with self.subTest(given=given, past=past):
                decoy, peer = socket.socketpair()
                number = (decoy.fileno() + past if past is not None
                          else 2147483647)
                args = ()
                if given == "-HANDLE":
                    self.custom_drop()
                    args = ("-HANDLE", str(number))
                else:
                    self.door32("2", str(number))
                caller = self.on_stdio(args=args, pass_fds=(decoy.fileno(),))
                decoy.close()
                caller.wait_for(MENU_TEXT)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                peer.setblocking(False)
                try:
                    sent = peer.recv(4096)
                except BlockingIOError:
                    sent = b""
                self.assertEqual(sent, b"", "the door wrote on the socket")
                peer.close()
                self.assertIn("descriptor %d, is not open" % number,
                              self.stderr())
                caller.stop()
                for name in ("door.cfg", "CALLER.TXT", "DOOR32.SYS"):
                    path = os.path.join(self.door_dir, name)
                    if os.path.exists(path):
                        os.remove(path)

    def test_a_handle_that_is_no_line_is_a_start_up_failure(self):
        # A regular file as the caller's line: a clear message, exit 0, as
        # for every start-up failure.
        self.door32("2", "{fd}")
        path = os.path.join(self.tmp, "not-a-line")
        with open(path, "wb"):
            pass
        fd = os.open(path, os.O_RDONLY)
        drop = os.path.join(self.door_dir, "DOOR32.SYS")
        with open(drop, "rb") as f:
            text = f.read().replace(b"{fd}", str(fd).encode())
        with open(drop, "wb") as f:
            f.write(text)
        proc = self._popen([], subprocess.DEVNULL, subprocess.DEVNULL,
                           pass_fds=(fd,))
        os.close(fd)
        self.assertEqual(proc.wait(timeout=5), 0)
        self.assertIn("neither a socket nor a terminal", self.stderr())


class SysopNotices(LineTest):
    """A board that leaves the door's standard error on the caller's line
    (ENiGMA's pseudo-terminal, an inetd-style socket on all three
    descriptors): the sysop's notices go to door.cfg's LogFileName, with
    the time, else nowhere; never to the caller."""

    LOG = "notices.log"
    STAMPED = re.compile(
        r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d The caller's line, "
        r"descriptor (-?\d+), is not open: taking standard input and output "
        r"instead\.$")

    def start_with_stderr_on_line(self, line, args, env=None):
        """The door with standard input, output and error all on one line
        to the caller: a pseudo-terminal (its controlling terminal, as a
        host's is), a socket or one pipe out."""
        preexec = None
        if line == "pty":
            preexec = lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ,
                        struct.pack("HHHH", 24, 80, 0, 0))
            ends, keep = (slave, slave, slave), (master, master)
        elif line == "socket":
            door_end, caller_end = socket.socketpair()
            slave = door_end.detach()
            master = caller_end.detach()
            ends, keep = (slave, slave, slave), (master, master)
        else:
            keys_r, keys_w = os.pipe()
            screen_r, screen_w = os.pipe()
            ends, keep = (keys_r, screen_w, screen_w), (screen_r, keys_w)
        proc = subprocess.Popen(
            [self.bin, *args], cwd=self.door_dir, env=env or self.env(),
            stdin=ends[0], stdout=ends[1], stderr=ends[2],
            start_new_session=True, preexec_fn=preexec)
        for fd in set(ends):
            os.close(fd)
        return self._keep(Caller(proc, keep[0], keep[1],
                                 telnet=line == "socket", owned=list(
                                     set(keep))))

    def test_notices_never_reach_the_caller(self):
        cases = [
            # (the line, the drop file and options, a log named, handle)
            # ENiGMA: comm type 2, handle -1, which names no descriptor on
            # purpose: standard input and output with nothing to log.
            ("pty", "door32", True, -1),
            ("pty", "door32", True, 999),
            ("pty", "door32", False, 999),
            ("socket", "-HANDLE", True, 65539),
            ("pipes", "-HANDLE", True, 999),
            ("pipes", "door32", False, 999),
        ]
        log = os.path.join(self.door_dir, self.LOG)
        for line, given, logged, handle in cases:
            with self.subTest(line=line, given=given, log=logged):
                cfg = []
                if given == "door32":
                    self.door32("2", str(handle))
                    args = ("-NODE", "1")  # door.cfg is read with options
                else:
                    self.custom_drop()
                    with open(os.path.join(self.door_dir, "door.cfg"),
                              "rb") as f:
                        cfg = f.read().decode().splitlines()
                    args = ("-HANDLE", str(handle))
                if logged:
                    cfg.append("LogFileName " + self.LOG)
                with open(os.path.join(self.door_dir, "door.cfg"), "wb") as f:
                    f.write(dos_text(*cfg))
                with open(log, "wb") as f:
                    f.write(b"an earlier line\n")
                if not logged:
                    os.remove(log)
                caller = self.start_with_stderr_on_line(line, args)
                caller.wait_for(MENU_TEXT)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0)
                self.assertNotIn(b"descriptor", bytes(caller.data))
                self.assertNotIn(b"not open", bytes(caller.data))
                if logged:
                    with open(log, "rb") as f:
                        lines = f.read().decode().splitlines()
                    self.assertEqual(lines[0], "an earlier line", lines)
                    if handle == -1:
                        self.assertEqual(len(lines), 1, lines)
                    else:
                        self.assertEqual(len(lines), 2, lines)
                        found = self.STAMPED.match(lines[1])
                        self.assertIsNotNone(found, lines)
                        self.assertEqual(found.group(1), str(handle))
                else:
                    self.assertFalse(os.path.exists(log))
                caller.stop()
                self.callers.remove(caller)
                for name in ("door.cfg", "CALLER.TXT", "DOOR32.SYS",
                             self.LOG):
                    path = os.path.join(self.door_dir, name)
                    if os.path.exists(path):
                        os.remove(path)

    def door32_with_log(self, log_name, handle="999"):
        """ENiGMA's DOOR32.SYS, its handle not open (a notice for the
        sysop), and door.cfg naming the log."""
        self.door32("2", handle)
        lines = ["LogFileName " + log_name] if log_name else []
        with open(os.path.join(self.door_dir, "door.cfg"), "wb") as f:
            f.write(dos_text(*lines))

    def test_a_log_that_is_no_regular_file_is_refused_at_once(self):
        fifo = os.path.join(self.tmp, "log.fifo")
        os.mkfifo(fifo)
        cases = [
            # the line, what LogFileName names, a reader on the FIFO
            ("pty", fifo, False),
            ("socket", fifo, False),
            ("pty", fifo, True),
            ("pty", "/dev/tty", False),  # the caller's own terminal
        ]
        for line, log, reader in cases:
            with self.subTest(line=line, log=log, reader=reader):
                self.door32_with_log(log)
                fifo_reader = None
                if reader:
                    fifo_reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                    self.addCleanup(os.close, fifo_reader)
                caller = self.start_with_stderr_on_line(line, ("-N", "1"))
                caller.wait_for(MENU_TEXT)
                if fifo_reader is not None:
                    try:
                        got = os.read(fifo_reader, 100)
                    except BlockingIOError:
                        got = b""  # a writer holds it open: nothing came
                    self.assertEqual(got, b"")
                if line == "socket":
                    # The signals are in place: a hang-up is seen at once.
                    gone = caller.hang_up()
                    self.assertEqual(caller.wait_exit(timeout=5), 1)
                    self.assertLess(caller.exit_seconds - gone, 1.0)
                else:
                    caller.send("q")
                    self.assertEqual(caller.wait_exit(), 0)
                self.assertNotIn(b"not open", bytes(caller.data))
                self.assertNotIn(b"LogFileName", bytes(caller.data))
                caller.stop()
                self.callers.remove(caller)

        # Where standard error is not the caller's, the sysop trying the
        # door is told.
        self.door32_with_log(fifo, handle="{fd}")
        caller = self.on_socket(args=("-N", "1"))
        caller.wait_for(MENU_TEXT)
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0)
        self.assertIn("LogFileName %s: not a regular file" % fifo,
                      self.stderr())

    def test_notices_from_before_the_line_is_open(self):
        missing = os.path.join(self.tmp, "missing", "d")
        notice = "DOOR_DRIVE_D=%s: not a directory" % missing
        env = self.env(DOOR_DRIVE_D=missing)
        log = os.path.join(self.door_dir, self.LOG)
        for line, logged in (("pty", True), ("pty", False),
                             ("socket", True)):
            with self.subTest(line=line, log=logged):
                self.door32_with_log(self.LOG if logged else None)
                caller = self.start_with_stderr_on_line(line, ("-N", "1"),
                                                        env=env)
                caller.wait_for(MENU_TEXT)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0)
                self.assertNotIn(b"DOOR_DRIVE_D", bytes(caller.data))
                if logged:
                    with open(log, "rb") as f:
                        text = f.read().decode()
                    os.remove(log)
                    # Held, then logged as the later ones are, in order.
                    self.assertRegex(text, r"\d\d:\d\d:\d\d %s\n.*"
                                     r"descriptor 999, is not open"
                                     % re.escape(notice))
                caller.stop()
                self.callers.remove(caller)

        # A start-up that fails before the line is known keeps them off a
        # line that may be the caller's, and gives them to a log or
        # terminal of the sysop's.
        os.remove(os.path.join(self.door_dir, "DOOR32.SYS"))
        caller = self.start_with_stderr_on_line("pty", ("-N", "1"), env=env)
        self.assertEqual(caller.wait_exit(), 0)
        self.assertIn(b"Unable to read door information", bytes(caller.data))
        self.assertNotIn(b"DOOR_DRIVE_D", bytes(caller.data))
        caller.stop()
        self.callers.remove(caller)
        with open(self.stderr_path, "wb") as err:
            proc = subprocess.Popen(
                [self.bin, "-N", "1"], cwd=self.door_dir, env=env,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=err)
        self.assertEqual(proc.wait(timeout=5), 0)
        self.assertIn(notice + "\nUnable to read door information",
                      self.stderr())


if __name__ == "__main__":
    unittest.main()
