"""How the door ends: a main work directory it cannot reach, a missing
sysop.cfg, a hang-up, and a start with no drop file."""

import os
import signal
import termios
import time
import unittest

from callerline import LineTest
from doorterm import DoorTest

LEAVE_ALTERNATE_SCREEN = b"\x1b[?1049l"


class UnreachableWorkDirectory(DoorTest):
    def test_bad_main_work_directory_ends_with_code_1_after_a_key(self):
        cases = [
            # (main work directory in sysop.cfg, the line naming the fault)
            (r"C:\BBS\NOWHERE", "Could not find path for mwork directory!!!"),
            # D: is not mapped, so the drive change itself fails.
            (r"D:\BBS\MWORK", "Could not find drive for node 1!!!"),
            # M to Z give no drive number at all.
            (r"M:\BBS\MWORK", "Could not find drive for node 1!!!"),
        ]
        for mwork, message in cases:
            with self.subTest(mwork=mwork):
                self.write_sysop_cfg(mwork=mwork)
                door = self.start()
                door.wait_for("An error has occured!!")
                door.wait_for(message)
                door.wait_for("Press any key to exit.")
                door.settle()
                # It waits for the key before it goes.
                self.assertIsNone(door.proc.poll(), door.dump())
                self.assertIsNone(door.find("to send message,"), door.dump())
                door.send("k")
                self.assertEqual(door.wait_exit(), 1, door.dump())
                door.stop()
                self.doors.remove(door)

    def test_missing_sysop_cfg_reports_then_ends_at_the_first_scan(self):
        os.remove(os.path.join(self.door_dir, "SYSOP.CFG"))
        door = self.start()
        door.wait_for("Cannot open Sysop.cfg file")
        door.settle()
        self.assertIsNone(door.find("An error has occured"), door.dump())
        door.send(" ")
        # With no settings there is no main work drive.
        door.wait_for("Could not find drive for node 1!!!")
        door.wait_for("Press any key to exit.")
        door.settle()
        self.assertIsNone(door.proc.poll(), door.dump())
        door.send(" ")
        self.assertEqual(door.wait_exit(), 1, door.dump())


class HangUp(DoorTest):
    def test_signals_end_the_door_as_carrier_loss(self):
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                door = self.start_at_menu()
                self.assertFalse(door.tty_local_modes() & termios.ICANON,
                                 "the door runs the terminal raw")
                sent = time.monotonic()
                door.proc.send_signal(sig)
                self.assertEqual(door.wait_exit(timeout=3), 1, door.dump())
                self.assertLess(time.monotonic() - sent, 1.0)
                # The terminal is given back as it was found.
                modes = door.tty_local_modes()
                self.assertTrue(modes & termios.ICANON, "canonical mode")
                self.assertTrue(modes & termios.ECHO, "echo")
                self.assertIn(LEAVE_ALTERNATE_SCREEN, bytes(door.output))
                door.stop()
                self.doors.remove(door)


class NoDropFile(DoorTest):
    def test_start_without_local_and_without_drop_file(self):
        door = self.start(args=())
        self.assertEqual(door.wait_exit(), 0, door.dump())
        door.wait_for("Unable to read door information (drop) file.")
        # The door's own start-up never ran.
        self.assertIsNone(door.find("Sysop.cfg"), door.dump())
        self.assertIsNone(door.find("Quorvale's"), door.dump())


class ColourAtExit(LineTest):
    """The caller's terminal is left in its own colours when the door ends:
    what the board or the telnet client prints next is not in the door's
    last colour."""

    AFTER = "Connection closed by foreign host."

    def test_the_callers_terminal_is_back_in_its_default_colour(self):
        cases = [
            # (line, the caller's display mode)
            ("socket", "ANSI"),
            ("stdio pty", "ANSI"),
            ("socket", "AVATAR"),
        ]
        for kind, emulation in cases:
            with self.subTest(line=kind, display=emulation):
                self.custom_drop(emulation=emulation)
                if kind == "socket":
                    caller = self.on_socket()
                else:
                    caller = self.on_stdio(args=("-HANDLE", "0"))
                caller.wait_for("to send message,")
                caller.send("q")
                self.assertEqual(caller.wait_exit(), 0, self.stderr())
                if emulation == "AVATAR":
                    # The last colour set is ^V^A 7: grey on black,
                    # AVATAR's plain colour.
                    data = bytes(caller.data)
                    last = data.rfind(b"\x16\x01")
                    self.assertEqual(data[last + 2:last + 3], b"\x07",
                                     data[-40:])
                else:
                    # The door's goodbye is in colour; what follows is not.
                    caller.stream.feed("\r\n" + self.AFTER)
                    row, col = caller.find(self.AFTER)
                    cell = caller.screen.buffer[row - 1][col - 1]
                    self.assertEqual((cell.fg, cell.bg, cell.bold),
                                     ("default", "default", False),
                                     caller.dump())
                caller.stop()
                self.callers.remove(caller)


if __name__ == "__main__":
    unittest.main()
