"""The caller's side of the door's line, read through a pyte screen.

The door runs as a board would start it: with a drop file in its
directory and the caller on a socket (telnet), a pseudo-terminal standing in
for a serial port, or standard input and output. The caller's end of that
line feeds a pyte screen of its own (the caller's terminal, 80x24, CP437 as a
BBS caller's terminal reads it); on a telnet line the caller's end also takes
the telnet commands out and keeps them, so a test can see that the door
answered none.
"""

import fcntl
import os
import socket
import struct
import subprocess
import termios
import time

import pyte

from doorterm import DoorTest, ScreenView, dos_text

IAC, SB, SE = 0xFF, 0xFA, 0xF0
WILL, WONT, DO, DONT = 0xFB, 0xFC, 0xFD, 0xFE
ECHO, SGA, NAWS, TTYPE = 1, 3, 31, 24


class TelnetReader:
    """Splits what a telnet peer sent into data and commands."""

    def __init__(self):
        self.commands = []  # each a bytes object starting with IAC
        self._state = "data"
        self._cmd = bytearray()

    def feed(self, data):
        out = bytearray()
        for b in data:
            if self._state == "data":
                if b == IAC:
                    self._state, self._cmd = "iac", bytearray([IAC])
                else:
                    out.append(b)
            elif self._state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self._state = "data"
                    continue
                self._cmd.append(b)
                if b in (WILL, WONT, DO, DONT):
                    self._state = "option"
                elif b == SB:
                    self._state = "sb"
                else:
                    self._done()
            elif self._state == "option":
                self._cmd.append(b)
                self._done()
            elif self._state == "sb":
                self._cmd.append(b)
                if b == IAC:
                    self._state = "sb_iac"
            elif self._state == "sb_iac":
                self._cmd.append(b)
                self._state = "data" if b == SE else "sb"
                if b == SE:
                    self.commands.append(bytes(self._cmd))
        return bytes(out)

    def _done(self):
        self.commands.append(bytes(self._cmd))
        self._state = "data"


def tcp_pair(caller_window=65536):
    """Both ends of a TCP connection over the loopback: (door's, caller's).
    The caller's receive buffer is fixed, as a remote client's window stays
    while it reads nothing (on the loopback it would grow without end and
    take whatever the door sends; None leaves it so); the door's is the
    kernel's own."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller_end = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if caller_window:
            caller_end.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF,
                                  caller_window)
        caller_end.connect(listener.getsockname())
        door_end, _ = listener.accept()
    return door_end, caller_end


class AvatarReader:
    """AVATAR/0 codes as the ANSI codes that do the same, for pyte: ^V^A
    colour, ^V^B blink, ^V^C..^V^F moves, ^V^H position, ^Y repeat, and ^L
    (clear, cursor home, cyan on black). A code split between reads waits
    for its rest."""

    ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour numbers to ANSI's

    def __init__(self):
        self.pending = b""

    def colour(self, attr):
        parts = ["0"] + (["1"] if attr & 8 else []) + [
            "3%d" % self.ANSI[attr & 7], "4%d" % self.ANSI[(attr >> 4) & 7]]
        return ("\x1b[%sm" % ";".join(parts)).encode()

    def feed(self, data):
        data = self.pending + data
        out = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            need = {0x16: 2, 0x19: 3}.get(b, 1)
            if b == 0x16 and i + 1 < len(data):
                need = {1: 3, 8: 4}.get(data[i + 1], 2)
            if i + need > len(data):
                break
            if b == 0x16:
                op = data[i + 1]
                if op == 1:
                    out += self.colour(data[i + 2] & 0x7F)
                elif op == 2:
                    out += b"\x1b[5m"
                elif 3 <= op <= 6:
                    out += b"\x1b[" + b"ABDC"[op - 3:op - 2]
                elif op == 8:
                    out += b"\x1b[%d;%dH" % (data[i + 2], data[i + 3])
            elif b == 0x19:
                out += bytes([data[i + 1]]) * data[i + 2]
            elif b == 0x0C:
                out += self.colour(3) + b"\x1b[2J\x1b[H"
            else:
                out.append(b)
            i += need
        self.pending = data[i:]
        return bytes(out)


class Caller(ScreenView):
    """The caller's end of the line to a running door: what it types, and
    its own screen (80x24 by default, CP437 as a BBS caller's terminal
    reads it). The line is a pair of descriptors, or a socket (`sock`: a
    telnet line, read and written through it, closed with it). On a telnet
    line the telnet commands are taken out and kept, and a doubled 0xFF is
    one data byte again (TelnetReader): `wire` is what the door sent,
    `data` the caller's bytes, and show(data) puts those on the screen (a
    terminal that decodes otherwise gives its own)."""

    DUMP_TITLE = "caller's screen (row: text):"
    WHO = "the caller "

    def __init__(self, proc=None, read_fd=None, write_fd=None, telnet=False,
                 cols=80, rows=24, owned=(), sock=None, avatar=False):
        self.proc = proc
        self.sock = sock
        if sock is not None:
            read_fd = write_fd = sock.fileno()
            telnet = True
        self.read_fd, self.write_fd = read_fd, write_fd
        self.telnet = TelnetReader() if telnet else None
        # An AVATAR terminal's codes, read as the ANSI ones pyte takes.
        self.avatar = AvatarReader() if avatar else None
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.wire = bytearray()  # every byte the door sent, as sent
        self.data = bytearray()  # the same without telnet commands
        self._owned = list(owned)

    # -- keys -------------------------------------------------------------

    def send(self, keys):
        if isinstance(keys, str):
            keys = keys.encode("cp437")
        if self.sock is not None:
            self.sock.sendall(keys)
        else:
            os.write(self.write_fd, keys)

    def hang_up(self):
        """Drops the line from the caller's side; returns the moment."""
        if self.sock is not None:
            self.sock.close()
        for fd in {self.read_fd, self.write_fd} - {None}:
            if self.sock is None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self._owned = [fd for fd in self._owned
                       if fd not in (self.read_fd, self.write_fd)]
        self.eof = True
        return time.monotonic()

    def close(self):
        """Closes the caller's end of a socket line."""
        if self.sock is not None:
            self.sock.close()

    # -- reading ----------------------------------------------------------

    def _take(self, data):
        self.wire += data
        if self.telnet:
            data = self.telnet.feed(data)
        self.data += data
        self.show(data)

    def show(self, data):
        """Puts the caller's bytes (telnet undone) on the screen."""
        if self.avatar:
            data = self.avatar.feed(data)
        self.stream.feed(data.decode("cp437"))

    def pump(self, timeout):
        """Reads once, waiting up to timeout; False once the line has
        closed."""
        return self._pump(timeout)

    def bytes_read(self):
        return len(self.wire)

    def cell_fg(self, row, col):
        return self.cell(row, col).fg

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in self._owned:
            try:
                os.close(fd)
            except OSError:
                pass
        self._owned = []


class LineTest(DoorTest):
    """Starts the door as a board does, with the caller on a line."""

    NAME = "Ada Quill"

    def setUp(self):
        super().setUp()
        self.callers = []
        self.avatar = False  # the drop file names AVATAR
        self.stderr_path = os.path.join(self.tmp, "door.stderr")

    def tearDown(self):
        for caller in self.callers:
            caller.stop()
        super().tearDown()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # -- drop files -------------------------------------------------------

    def door32(self, comm_type, handle, bps=38400, emulation=1,
               minutes=45):
        """DOOR32.SYS in the door's directory, as hosts write it."""
        self.avatar = str(emulation) == "2"
        with open(os.path.join(self.door_dir, "DOOR32.SYS"), "wb") as f:
            f.write(dos_text(str(comm_type), str(handle), str(bps),
                             "Quorvale Station 1.0", "7", self.NAME, "AdaQ",
                             "50", str(minutes), str(emulation), "1"))

    def custom_drop(self, com_port=0, bps=0, emulation="ANSI"):
        """A custom drop file described by door.cfg: the caller, the COM
        port (1 = COM1, 0 local) and its rate."""
        self.avatar = emulation == "AVATAR"
        with open(os.path.join(self.door_dir, "door.cfg"), "wb") as f:
            f.write(dos_text("CustomFileName CALLER.TXT",
                             "CustomFileLine UserName",
                             "CustomFileLine ComPort",
                             "CustomFileLine ModemBPS",
                             "CustomFileLine MinutesLeft",
                             "CustomFileLine %s" % emulation))
        with open(os.path.join(self.door_dir, "CALLER.TXT"), "wb") as f:
            f.write(dos_text(self.NAME, str(com_port), str(bps), "45", "Y"))

    # -- starting the door --------------------------------------------------

    def _popen(self, args, stdin, stdout, env=None, pass_fds=(),
               preexec_fn=None):
        with open(self.stderr_path, "wb") as err:
            return subprocess.Popen(
                [self.bin, *args], cwd=self.door_dir, env=env or self.env(),
                stdin=stdin, stdout=stdout, stderr=err, pass_fds=pass_fds,
                start_new_session=True, preexec_fn=preexec_fn)

    def _keep(self, caller):
        self.callers.append(caller)
        return caller

    def on_socket(self, args=("-HANDLE", "{fd}"), small_buffer=False,
                  tcp=False):
        """The caller on a socketpair handed to the door as a descriptor
        ({fd} in args and in DOOR32.SYS stands for its number); with tcp, a
        TCP connection over the loopback instead, as a telnet caller's is
        (its kernel buffers grow as the data waits)."""
        door_end, caller_end = tcp_pair() if tcp else socket.socketpair()
        if small_buffer:
            door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
            caller_end.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        fd = door_end.detach()
        self.handle = fd
        drop = os.path.join(self.door_dir, "DOOR32.SYS")
        if os.path.exists(drop):
            with open(drop, "rb") as f:
                text = f.read().replace(b"{fd}", str(fd).encode())
            with open(drop, "wb") as f:
                f.write(text)
        args = [a.replace("{fd}", str(fd)) for a in args]
        proc = self._popen(args, subprocess.DEVNULL, subprocess.DEVNULL,
                           pass_fds=(fd,))
        os.close(fd)
        c = caller_end.detach()
        return self._keep(Caller(proc, c, c, telnet=True, owned=[c],
                                 avatar=self.avatar))

    def on_stdio(self, args=(), pty=True, pass_fds=(), env=None):
        """The caller on the door's standard input and output: a
        pseudo-terminal (its controlling terminal, as a login line) or a
        pair of pipes."""
        if pty:
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ,
                        struct.pack("HHHH", 24, 80, 0, 0))
            proc = self._popen(
                list(args), slave, slave, env=env, pass_fds=pass_fds,
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            os.close(slave)
            return self._keep(Caller(proc, master, master, owned=[master],
                                     avatar=self.avatar))
        keys_r, keys_w = os.pipe()
        screen_r, screen_w = os.pipe()
        proc = self._popen(list(args), keys_r, screen_w, env=env)
        os.close(keys_r)
        os.close(screen_w)
        return self._keep(Caller(proc, screen_r, keys_w,
                                 owned=[screen_r, keys_w],
                                 avatar=self.avatar))

    def on_serial(self, args=("-N", "1")):
        """The caller on a pseudo-terminal standing in for COM1: the door
        opens the slave through DOOR_COM1."""
        master, slave = os.openpty()
        # The slave stays open here too: a master whose slave was never
        # opened by anyone else reads as closed.
        proc = self._popen(list(args), subprocess.DEVNULL, subprocess.DEVNULL,
                           env=self.env(DOOR_COM1=os.ttyname(slave)))
        return self._keep(Caller(proc, master, master,
                                 owned=[master, slave]))
