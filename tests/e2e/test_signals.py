"""Every signal that ends the door gives the sysop's terminal back: normal
mode, the normal screen, bracketed paste off, and exit code 1 as for a
hang-up; a door stopped and let go on takes its terminal back."""

import signal
import termios
import time
import unittest

from consoleterm import ConsoleDoorTest


class TerminatingSignals(ConsoleDoorTest):
    def test_each_ends_the_door_with_the_terminal_restored(self):
        for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                    signal.SIGALRM, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                door = self.start_at_menu()
                self.assertTrue(door.screen.on_alternate)
                sent = time.monotonic()
                door.proc.send_signal(sig)
                self.assertEqual(door.wait_exit(timeout=3), 1, door.dump())
                self.assertLess(time.monotonic() - sent, 1.0)
                self.assertRawModeOff(door)
                self.assertNormalScreen(door)
                # The caller's last screen stays, printed into the normal
                # screen; the status line was the console's only.
                self.assertTrue(door.find("to send message,"), door.dump())
                self.assertIsNone(door.find("Time left:"), door.dump())
                door.stop()
                self.doors.remove(door)


class StoppedAndContinued(ConsoleDoorTest):
    def test_the_terminal_is_raw_again_and_drawn_afresh(self):
        door = self.start_at_menu()
        door.proc.send_signal(signal.SIGSTOP)
        # What the sysop's shell does while the door is stopped: its own
        # modes on the terminal, and its lines on the screen.
        attrs = termios.tcgetattr(door.master)
        attrs[3] |= termios.ICANON | termios.ECHO | termios.ISIG
        termios.tcsetattr(door.master, termios.TCSANOW, attrs)
        door.stream.feed(b"\r\n[1]+  Stopped    velnora local\r\n$ fg\r\n")
        door.proc.send_signal(signal.SIGCONT)
        door.wait_gone("Stopped")
        door.settle()
        modes = door.tty_local_modes()
        self.assertFalse(modes & (termios.ICANON | termios.ECHO |
                                  termios.ISIG), door.dump())
        self.assertTrue(door.find("to send message,"), door.dump())
        self.assertTrue(door.find("Time left:"), door.dump())
        # A key is taken as it is typed, with no Enter after it.
        door.send("3")
        door.wait_for("Enter message to send to")


if __name__ == "__main__":
    unittest.main()
