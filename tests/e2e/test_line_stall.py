"""A caller who stops reading: keys that keep coming while the door cannot
send are no activity, so the inactivity limit still ends the door (exit 4);
the end of the caller's input, the loss of the reader of the door's
output, or a hang-up signal, is carrier loss (exit 1) within a second,
whether the door is writing or waiting at the menu."""

import os
import select
import signal
import socket
import threading
import time
import unittest

from callerline import LineTest

MENU_TEXT = "to send message,"
WITHIN = 1.0  # seconds from the caller's end of the line to exit
IDLE_LIMIT = 3  # seconds, as door.cfg sets it below


class KeyStream:
    """Types "5 " on the caller's keys without end, reading nothing back.
    Node 5 is past the board's last node: each pair draws a refusal and the
    whole menu again, far more than the line holds."""

    def __init__(self, fd):
        self.fd = fd
        self.sent = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        os.set_blocking(fd, False)
        self._thread.start()

    def _run(self):
        chunk = b"5 " * 32
        while not self._stop.is_set():
            _, ready, _ = select.select([], [self.fd], [], 0.05)
            if not ready:
                continue
            try:
                self.sent += os.write(self.fd, chunk)
            except BlockingIOError:
                continue
            except OSError:
                return  # the door has gone
            time.sleep(0.01)

    def stop(self):
        self._stop.set()
        self._thread.join()


class StalledCaller(LineTest):
    def start_caller(self, kind, idle_limit):
        self.custom_drop()
        with open(os.path.join(self.door_dir, "door.cfg"), "ab") as f:
            f.write(b"InactivityTimeout %d\r\n" % idle_limit)
        if kind == "socket":
            caller = self.on_socket(small_buffer=True)
        elif kind == "tcp":
            # The kernel's own buffers, as a telnet caller's connection has.
            caller = self.on_socket(tcp=True)
        else:
            caller = self.on_stdio(args=("-HANDLE", "0"),
                                   pty=kind == "stdio pty")
        caller.wait_for(MENU_TEXT)
        caller.settle()
        return caller

    def wait_code(self, caller, timeout):
        """The door's exit code, reading nothing from the line meanwhile."""
        try:
            return caller.proc.wait(timeout)
        except Exception:
            self.fail("the door still runs %.1fs on\n%s" % (timeout,
                                                             self.stderr()))

    def stream_until_stalled(self, caller):
        keys = KeyStream(caller.write_fd)
        self.addCleanup(keys.stop)
        time.sleep(1.0)
        self.assertIsNone(caller.proc.poll(), self.stderr())
        self.assertGreater(keys.sent, 0)
        return keys

    def test_keys_that_keep_coming_unread_end_in_inactivity(self):
        for kind in ("socket", "tcp", "stdio pipes", "stdio pty"):
            with self.subTest(line=kind):
                caller = self.start_caller(kind, IDLE_LIMIT)
                started = time.monotonic()
                keys = KeyStream(caller.write_fd)
                code = self.wait_code(caller, IDLE_LIMIT + 5)
                took = time.monotonic() - started
                keys.stop()
                self.assertEqual(code, 4, self.stderr())
                # The keys typed before the line filled were activity; the
                # limit counts from the last of them.
                self.assertGreater(took, IDLE_LIMIT - 0.5)
                self.assertLess(took, IDLE_LIMIT + 2.5)
                caller.stop()

    def test_end_of_the_callers_line_is_carrier_loss(self):
        def half_close(caller):
            # The caller's client shuts down its sending side.
            s = socket.socket(fileno=os.dup(caller.write_fd))
            s.shutdown(socket.SHUT_WR)
            s.close()

        def end_of_keys(caller):
            os.close(caller.write_fd)
            caller._owned.remove(caller.write_fd)

        def screen_reader_gone(caller):
            os.close(caller.read_fd)
            caller._owned.remove(caller.read_fd)

        def hang_up_signal(caller):
            # The board's hang-up, while the door waits to send.
            caller.proc.send_signal(signal.SIGHUP)

        cases = [
            # line, the door writing or at the menu, what ends
            ("socket", True, half_close),
            ("socket", True, hang_up_signal),
            ("stdio pty", True, hang_up_signal),
            ("stdio pipes", True, end_of_keys),
            ("stdio pipes", True, screen_reader_gone),
            ("stdio pipes", False, screen_reader_gone),
        ]
        for kind, writing, end in cases:
            with self.subTest(line=kind, writing=writing, end=end.__name__):
                # The limit is far off: only the line can end the door.
                caller = self.start_caller(kind, 120)
                keys = self.stream_until_stalled(caller) if writing else None
                if keys:
                    keys.stop()
                end(caller)
                gone = time.monotonic()
                code = self.wait_code(caller, 5)
                took = time.monotonic() - gone
                self.assertEqual(code, 1, self.stderr())
                self.assertLess(took, WITHIN)
                caller.stop()


if __name__ == "__main__":
    unittest.main()
