"""Whose terminal is whose: the caller's line as today's hosts hand it over,
and the sysop's console only on a terminal that is not the caller's.

A COM port in a drop file is a serial line only where the sysop named it
(DOOR_COM<n>, -PORT): Synchronet and ENiGMA write COM1 for callers on a
pseudo-terminal. Synchronet's socket is a raw passthru. WWIV's socket mode
leaves its own terminal on standard input. A console closed beside a remote
caller ends nothing; a -HANDLE that is not open leaves the drop file's line.
"""

import fcntl
import os
import socket
import struct
import subprocess
import termios
import time
import unittest

from callerline import Caller, LineTest
from consoleterm import RemoteCallerTest
from doorterm import mkboard

MENU_TEXT = "to send message,"
ALT_J, ALT_H, ALT_D, UP = b"\x1bj", b"\x1bh", b"\x1bd", b"\x1b[A"


def read_ready(fd, wait=0.2):
    """What is waiting on fd now, without blocking."""
    got = b""
    flags = fcntl.fcntl(fd, fcntl.F_GETFL)
    fcntl.fcntl(fd, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    time.sleep(wait)
    try:
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            got += chunk
    except (BlockingIOError, OSError):
        pass
    fcntl.fcntl(fd, fcntl.F_SETFL, flags)
    return got


class Sysop(LineTest):
    """A COMSPEC that leaves a mark: a sysop's shell that ran shows."""

    def setUp(self):
        super().setUp()
        self.mark = os.path.join(self.tmp, "shell-ran")
        self.shell = os.path.join(self.tmp, "shell.sh")
        with open(self.shell, "w") as f:
            f.write("#!/bin/sh\ntouch %s\n" % self.mark)
        os.chmod(self.shell, 0o755)

    def press_sysop_keys(self, send):
        """Types each of the sysop's keys where the sysop's console would
        read them; none may act."""
        for key in (ALT_J, UP, ALT_H, ALT_D):
            send(key)
            time.sleep(0.2)

    def assertNoSysopKeyActed(self, caller):
        caller.settle()
        self.assertIsNone(caller.proc.poll(), "a sysop key ended the door")
        self.assertFalse(os.path.exists(self.mark), "a shell ran")
        self.assertIsNone(caller.find("please wait"), caller.dump())
        self.assertIsNone(caller.find("Time left"), caller.dump())


class ComPortsTheHostsWrite(Sysop):
    def test_a_com_port_no_sysop_named_is_standard_input_and_output(self):
        cases = (
            # drop file, its port, what the sysop named
            ("DOOR.SYS", "1", {}),      # Synchronet's, for a telnet caller
            ("DORINFO1.DEF", "1", {}),  # ENiGMA's, for every caller
            ("DOOR.SYS", "1", {"DOOR_COM2": "/dev/null"}),  # another port
        )
        for name, port, named in cases:
            with self.subTest(drop=name, named=named):
                mkboard("dropfile", name, self.door_dir, "45", "1", "--com",
                        port)
                drop = os.path.join(self.door_dir, name)
                caller = self.on_stdio(
                    args=("-NODE", "1"),
                    env=self.env(COMSPEC=self.shell, **named))
                caller.wait_for(MENU_TEXT)
                self.press_sysop_keys(caller.send)
                self.assertNoSysopKeyActed(caller)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                self.assertIn("The drop file names COM1, a serial line only "
                              "when DOOR_COM1 names its device or -PORT is "
                              "given", self.stderr())
                if name == "DOOR.SYS":
                    # Up gave the caller no minute: 45 left at most.
                    with open(drop, "rb") as f:
                        minutes = int(f.read().split(b"\r\n")[18])
                    self.assertLessEqual(minutes, 45)
                caller.stop()
                self.callers.remove(caller)
                os.remove(drop)


class SynchronetSocket(LineTest):
    """Synchronet's socket door gets a loopback passthru: the host takes
    the telnet out and puts it back, so the door's bytes pass as they are."""

    def on_loopback(self, env):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller_end = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        fd = door_end.detach()
        self.door32("2", fd)
        proc = self._popen(["-NODE", "1"], subprocess.DEVNULL,
                           subprocess.DEVNULL, env=env, pass_fds=(fd,))
        os.close(fd)
        c = caller_end.detach()
        return self._keep(Caller(proc, c, c, owned=[c]))

    def test_passthru_is_raw_both_ways(self):
        mkboard("whoson", os.path.join(self.mwork, "WHOSON.2"), b"Zo\xffe",
                "1")
        synchronet = {"SBBSCTRL": os.path.join(self.tmp, "ctrl"),
                      "SBBSDATA": os.path.join(self.tmp, "data")}
        # Synchronet's directories hold its node file; the variables alone,
        # naming nothing, are a sysop's own telnet.
        elsewhere = {"SBBSCTRL": os.path.join(self.tmp, "no-ctrl"),
                     "SBBSDATA": os.path.join(self.tmp, "no-data")}
        for sub in ("ctrl", "data"):
            os.makedirs(os.path.join(self.tmp, sub))
        open(os.path.join(self.tmp, "ctrl", "node.dab"), "wb").close()
        cases = (
            # environment, 0xFF goes out doubled, the message as written
            ("synchronet", synchronet, False, b"Ada Quill: abc\r\n"),
            ("telnet", {}, True, b"Ada Quill: ac\r\n"),
            ("variables naming no board", elsewhere, True,
             b"Ada Quill: ac\r\n"),
        )
        for what, extra, doubled, page in cases:
            with self.subTest(what):
                caller = self.on_loopback(self.env(**extra))
                caller.wait_for(MENU_TEXT)
                caller.settle()
                wire = bytes(caller.wire)
                self.assertEqual(b"Zo\xff\xffe" in wire, doubled, wire)
                self.assertEqual(b"Zo\xffe" in wire, not doubled, wire)
                caller.send("3")
                caller.wait_for("Enter message to send to")
                # 0xFF then b: a byte the prompt drops, then a key.
                caller.send(b"a\xffbc\r")
                caller.wait_for("has been sent")
                with open(self.page_file(3), "rb") as f:
                    written = f.read()
                self.assertTrue(written.startswith(page), written)
                caller.send(" ")
                caller.wait_for(MENU_TEXT)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                caller.stop()
                self.callers.remove(caller)
                os.remove(self.page_file(3))


class WwivSocketMode(Sysop):
    """WWIV's DOOR32 (Socket) mode: the caller's socket by -HANDLE, and on
    standard input wwivd's own terminal, which is nobody's console."""

    def test_a_terminal_on_standard_input_alone_is_no_console(self):
        for out in ("log pipe", "another terminal"):
            with self.subTest(stdout=out):
                wwivd, wwivd_tty = os.openpty()
                before = termios.tcgetattr(wwivd_tty)
                if out == "log pipe":
                    log_r, log_w = os.pipe()
                else:
                    log_r, log_w = os.openpty()
                door_end, caller_end = socket.socketpair()
                fd = door_end.detach()
                self.door32("0", fd, minutes=2700)
                proc = subprocess.Popen(
                    [self.bin, "-NODE", "1", "-HANDLE", str(fd)],
                    cwd=self.door_dir, env=self.env(COMSPEC=self.shell),
                    stdin=wwivd_tty, stdout=log_w, stderr=log_w,
                    pass_fds=(fd,), start_new_session=True)
                for closed in (fd, log_w):
                    os.close(closed)
                c = caller_end.detach()
                caller = self._keep(Caller(proc, c, c, telnet=True,
                                           owned=[c]))
                caller.wait_for(MENU_TEXT)
                caller.settle()
                self.assertEqual(termios.tcgetattr(wwivd_tty), before,
                                 "wwivd's terminal was changed")
                self.press_sysop_keys(lambda k: os.write(wwivd, k))
                self.assertNoSysopKeyActed(caller)
                drawn = read_ready(log_r)
                self.assertNotIn(b"Time left", drawn)
                self.assertNotIn(b"to send message", drawn)
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0)
                caller.stop()
                self.callers.remove(caller)
                for end in (wwivd, wwivd_tty, log_r):
                    os.close(end)


class TheCallersOwnTerminal(Sysop):
    """A line that reaches the door's own terminal is the caller's: the
    drop file's descriptor is the pseudo-terminal that is also standard
    input and output (a host that hands the caller's pty over both ways)."""

    def test_a_descriptor_on_the_doors_terminal_makes_it_no_console(self):
        for how in ("DOOR32.SYS comm type 1", "-HANDLE"):
            with self.subTest(how=how):
                master, slave = os.openpty()
                fcntl.ioctl(slave, termios.TIOCSWINSZ,
                            struct.pack("HHHH", 24, 80, 0, 0))
                if how == "-HANDLE":
                    self.door32("2", 999)
                    args = ["-NODE", "1", "-HANDLE", str(slave)]
                else:
                    self.door32("1", slave)
                    args = ["-NODE", "1"]
                proc = self._popen(
                    args, slave, slave, env=self.env(COMSPEC=self.shell),
                    pass_fds=(slave,),
                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
                os.close(slave)
                caller = self._keep(Caller(proc, master, master,
                                           owned=[master]))
                caller.wait_for(MENU_TEXT)
                self.press_sysop_keys(caller.send)
                self.assertNoSysopKeyActed(caller)
                # One q, read once: the door ends as the caller quit.
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                caller.stop()
                self.callers.remove(caller)


class HandleNotOpen(LineTest):
    """-HANDLE names a descriptor the door was not given: the drop file's
    own line is the caller's, and nothing goes to standard output."""

    def test_the_drop_files_line_stands(self):
        for drop in ("DOOR.SYS on COM2", "DOOR32.SYS socket"):
            with self.subTest(drop=drop):
                env, handed = self.env(), ()
                if drop.startswith("DOOR.SYS"):
                    mkboard("dropfile", "DOOR.SYS", self.door_dir, "45", "1",
                            "--com", "2", "--bps", "19200")
                    master, slave = os.openpty()
                    env["DOOR_COM2"] = os.ttyname(slave)
                    ends, owned, telnet = master, [master, slave], False
                else:
                    door_end, caller_end = socket.socketpair()
                    handed = (door_end.detach(),)
                    self.door32("2", handed[0])
                    ends = caller_end.detach()
                    owned, telnet = [ends], True
                stdout_r, stdout_w = os.pipe()
                proc = self._popen(
                    ["-HANDLE", "99", "-NODE", "1"], subprocess.DEVNULL,
                    stdout_w, env=env, pass_fds=handed)
                for fd in (stdout_w, *handed):
                    os.close(fd)
                caller = self._keep(Caller(proc, ends, ends, telnet=telnet,
                                           owned=owned))
                caller.wait_for(MENU_TEXT)
                caller.send("q")
                caller.wait_for("Returning you to")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                self.assertEqual(read_ready(stdout_r, 0), b"")
                os.close(stdout_r)
                self.assertIn("descriptor 99, is not open: taking the drop "
                              "file's line instead.", self.stderr())
                caller.stop()
                self.callers.remove(caller)
                for name in ("DOOR.SYS", "DOOR32.SYS"):
                    path = os.path.join(self.door_dir, name)
                    if os.path.exists(path):
                        os.remove(path)


# A shell that stays the terminal's session leader and the door's parent
# (the "; :" keeps it from becoming the door).
_UNDER_A_SHELL = '"$@"; :'


class ConsoleClosed(RemoteCallerTest):
    """The sysop closes the console's terminal: a remote caller goes on
    without it; a local caller, who is that terminal, is gone."""

    def test_a_remote_caller_goes_on_without_the_console(self):
        for under in ("door", "shell"):
            with self.subTest(session_leader=under):
                path = os.path.join(self.tmp, "caller.sock")
                if os.path.exists(path):
                    os.unlink(path)
                # The board has taken the last run's page.
                if os.path.exists(self.page_file(3)):
                    os.remove(self.page_file(3))
                wrapper = ()
                if under == "shell":
                    # The shell is the terminal's session leader: the
                    # kernel hangs it up, and its end passes SIGHUP on to
                    # the door's process group.
                    wrapper = ("/bin/sh", "-c", _UNDER_A_SHELL, "sh")
                door, caller = self.start_remote(under=wrapper)
                caller.wait_for(MENU_TEXT)
                door.wait_for(MENU_TEXT)
                door.close_terminal()
                time.sleep(0.5)
                if under == "door":
                    self.assertIsNone(door.proc.poll(),
                                      "closing the console ended the door")
                caller.send("3")
                caller.wait_for("Enter message to send to")
                caller.send("still here\r")
                caller.wait_for("has been sent")
                caller.send(" ")
                caller.wait_for(MENU_TEXT)
                if under == "door":
                    # Only the caller's own hang-up ends it now.
                    caller.close()
                    self.assertEqual(door.wait_exit(timeout=2), 1)
                else:
                    caller.send("q")
                    caller.wait_for("Returning you to")
                    caller.close()

    def test_a_chat_ends_with_the_console_and_the_caller_goes_on(self):
        # Only the sysop's Esc ends a chat, and chat time is no inactivity:
        # with the console gone the caller would be held there until the
        # time limit.
        door, caller = self.start_remote()
        caller.wait_for(MENU_TEXT)
        door.wait_for(MENU_TEXT)
        door.send("\x1bc")
        caller.wait_for("Chat with the sysop")
        door.close_terminal()
        caller.wait_for(MENU_TEXT)
        caller.send("3")
        caller.wait_for("Enter message to send to")
        caller.send("after the chat\r")
        caller.wait_for("has been sent")
        caller.close()
        self.assertEqual(door.wait_exit(timeout=2), 1)

    def test_a_local_caller_is_gone_with_the_console(self):
        door = self.start_at_menu()
        door.close_terminal()
        try:
            code = door.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.fail("the door runs on without its local caller")
        self.assertEqual(code, 1)


if __name__ == "__main__":
    unittest.main()
