"""Every signal that ends the door gives the sysop's terminal back: normal
mode, the normal screen, bracketed paste off, and exit code 1 as for a
hang-up."""

import signal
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


if __name__ == "__main__":
    unittest.main()
