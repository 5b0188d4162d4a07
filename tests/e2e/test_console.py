"""The sysop's console: what stays on the terminal after the door ends,
sysop chat, and the sysop's shell."""

import fcntl
import os
import signal
import stat
import struct
import subprocess
import termios
import time
import unittest

from consoleterm import ConsoleDoorTest, RemoteCallerTest
from doorterm import BRIGHT_RED

ALT_C, ALT_J, ESC = "\x1bc", "\x1bj", "\x1b"


class AfterExit(ConsoleDoorTest):
    def test_goodbye_screen_then_diagnostics_stay_on_the_terminal(self):
        # An unmapped drive the board does not use: the DOS layer says so
        # on stderr while the console is up.
        env = self.env(DOOR_DRIVE_D="/nonexistent")
        door = self.start_at_menu(env=env)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertNormalScreen(door)
        goodbye = door.find("Returning you to")
        bbs = door.find("Quorvale Station")
        note = door.find("DOOR_DRIVE_D=/nonexistent: not a directory")
        self.assertTrue(goodbye and bbs and note, door.dump())
        self.assertLess(goodbye[0], bbs[0])
        self.assertLess(bbs[0], note[0], "the diagnostic follows the screen")
        self.assertEqual(bytes(door.output).count(b"not a directory"), 1)

    def test_start_up_failure_is_readable_after_exit(self):
        door = self.start(args=())
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertNormalScreen(door)
        self.assertTrue(
            door.find("Unable to read door information (drop) file."),
            door.dump())


class Chat(ConsoleDoorTest):
    def test_chat_shows_the_sysops_text_and_esc_puts_the_screen_back(self):
        door = self.start_at_menu()
        menu = door.rows()[:23]
        door.send(ALT_C)
        door.wait_for("Chat with the sysop")
        door.send("hello there")
        row, col = door.wait_for("hello there")
        self.assertEqual(door.cell(row, col).fg, BRIGHT_RED)
        door.send(ESC)
        door.wait_gone("hello there")
        door.settle()
        self.assertEqual(door.rows()[:23], menu, door.dump())
        # The door's waiting call carries on.
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class MetaKeys(ConsoleDoorTest):
    """A default xterm sends Alt-C as "ã" (the eighth bit on the letter;
    UTF-8 c3 a3 here) and Alt-H as "è": they are the Alt keys, and in chat
    the sysop's letters."""

    def test_meta_characters_act_as_alt_keys_and_are_text_in_chat(self):
        door = self.start_at_menu()
        door.send("\u00e3")  # Alt-C
        door.wait_for("Chat with the sysop")
        door.send("caf\u00e8 \u00e4")  # Alt-H and Alt-D as letters
        row, col = door.wait_for("caf\u00e8 \u00e4")
        self.assertEqual(door.cell(row, col).fg, BRIGHT_RED)
        self.assertIsNone(door.proc.poll(), door.dump())
        door.send(ESC)
        door.wait_gone("caf\u00e8")
        door.send("\u00e8")  # Alt-H at the menu: the caller is hung up on
        self.assertEqual(door.wait_exit(), 2, door.dump())


class Shell(RemoteCallerTest):
    def setUp(self):
        super().setUp()
        self.out = os.path.join(self.tmp, "shell-out")
        os.mkdir(self.out)
        self.script = os.path.join(self.tmp, "sysop-shell")
        with open(self.script, "w") as f:
            f.write('#!/bin/sh\n'
                    'pwd > "$OUT/pwd"\n'
                    'stty -a > "$OUT/stty" 2>&1\n'
                    'echo "in the shell"\n'
                    'while [ ! -e "$OUT/go" ]; do sleep 0.05; done\n')
        os.chmod(self.script, stat.S_IRWXU)

    def start_shell(self):
        door = self.start_at_menu(env=self.env(COMSPEC=self.script,
                                               OUT=self.out))
        door.send(ALT_J)
        door.wait_for("in the shell")
        return door

    def go(self):
        open(os.path.join(self.out, "go"), "w").close()

    def test_comspec_runs_in_the_door_directory_on_a_normal_terminal(self):
        door = self.start_shell()
        self.assertNormalScreen(door)
        self.assertRawModeOff(door)
        with open(os.path.join(self.out, "pwd")) as f:
            self.assertEqual(f.read().strip(),
                             os.path.realpath(self.door_dir))
        with open(os.path.join(self.out, "stty")) as f:
            modes = f.read().split()
        self.assertIn("icanon", modes)
        self.assertIn("echo", modes)
        self.go()
        door.wait_for("to send message,")
        self.assertTrue(door.screen.on_alternate)
        self.assertIsNone(door.find("please wait"), door.dump())
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_hang_up_during_the_shell_ends_the_door_once_it_exits(self):
        door = self.start_shell()
        door.proc.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        self.assertIsNone(door.proc.poll(), "the shell is still running")
        self.go()
        self.assertEqual(door.wait_exit(), 1, door.dump())
        self.assertRawModeOff(door)
        self.assertNormalScreen(door)

    def test_remote_caller_waits_and_a_hang_up_ends_the_door_after(self):
        door, caller = self.start_remote(
            env=self.env(COMSPEC=self.script, OUT=self.out))
        caller.wait_for("to send message,")
        door.send(ALT_J)
        caller.wait_for("please wait")
        door.wait_for("in the shell")
        caller.close()
        time.sleep(0.5)
        self.assertIsNone(door.proc.poll(), "the shell is still running")
        self.go()
        self.assertEqual(door.wait_exit(timeout=2), 1, door.dump())
        self.assertNormalScreen(door)

    def test_remote_callers_screen_is_put_back_after_the_shell(self):
        door, caller = self.start_remote(
            env=self.env(COMSPEC=self.script, OUT=self.out))
        caller.wait_for("to send message,")
        self.pump_both(door, caller)
        menu = list(caller.screen.display)
        door.send(ALT_J)
        caller.wait_for("please wait")
        door.wait_for("in the shell")
        caller.send("12")  # typed while the sysop is away: dropped
        self.go()
        door.wait_for("to send message,")
        self.pump_both(door, caller)
        self.assertEqual(list(caller.screen.display), menu,
                         "\n".join(caller.screen.display))
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class StalledCaller(RemoteCallerTest):
    def test_sysop_hangs_up_a_caller_who_has_stopped_reading(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        # Each "5 " is an invalid node and a redrawn menu: the door writes
        # far more than the socket holds, and the caller reads none of it.
        caller.send("5 " * 4000)
        door.idle(1.5)
        self.assertIsNone(door.proc.poll(), "the door waits for its caller")
        door.send("\x1bh")
        self.assertEqual(door.wait_exit(timeout=2), 2, door.dump())

    def stalled(self):
        # One caller's socket path for each door this test starts.
        path = os.path.join(self.tmp, "caller.sock")
        if os.path.exists(path):
            os.unlink(path)
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.wait_for("Time left:   60 min", row=24)
        caller.send("5 " * 4000)
        door.idle(1.0)
        self.assertIsNone(door.proc.poll(), "the door waits for its caller")
        return door

    def test_console_is_drawn_while_a_write_waits(self):
        def up_arrow(door):
            door.send("\x1b[A")

        def resize(door):
            # The terminal comes back blank and a row shorter: everything
            # it can show is drawn again.
            door.screen.reset()
            door.screen.resize(24, 80)
            fcntl.ioctl(door.master, termios.TIOCSWINSZ,
                        struct.pack("HHHH", 24, 80, 0, 0))

        cases = [
            # what the sysop does, what the console then shows on row 24
            (up_arrow, "Time left:   61 min"),
            (resize, "Time left:   60 min"),
        ]
        for act, shown in cases:
            with self.subTest(act=act.__name__):
                door = self.stalled()
                act(door)
                door.wait_for(shown, row=24, timeout=2)
                self.assertIsNone(door.proc.poll(), door.dump())
                door.send("\x1bh")
                self.assertEqual(door.wait_exit(timeout=2), 2, door.dump())


class StalledConsole(RemoteCallerTest):
    """The sysop's terminal stops reading (a stopped emulator, a stuck ssh
    session) while a remote caller uses the door."""

    def fill_console(self, door):
        """Fills the console's terminal with NULs (which a terminal shows as
        nothing) until it takes no more: from here on it reads nothing
        until the test reads it again."""
        slave = os.open("/proc/%d/fd/1" % door.proc.pid,
                        os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        # The pty moves what it holds to the reader's side a moment later,
        # which makes room again: full is when a pause finds none. Smaller
        # writes fit where a larger one does not.
        filled, took = 0, True
        try:
            while took:
                took = False
                for size in (4096, 256, 16, 1):
                    try:
                        while True:
                            filled += os.write(slave, b"\0" * size)
                            took = True
                    except BlockingIOError:
                        pass
                time.sleep(0.05)
        finally:
            os.close(slave)  # the door's end must still close the pty
        self.assertGreater(filled, 0)

    def start_stalled(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.wait_for("to send message,")
        self.pump_both(door, caller)
        self.fill_console(door)
        return door, caller

    def caller_idle(self, caller, seconds=0.5):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and caller.pump(0.05):
            pass

    def test_caller_goes_on_and_the_console_catches_up(self):
        door, caller = self.start_stalled()
        caller.send("3")
        caller.wait_for("Enter message to send to", timeout=5)
        caller.send("hello!\r")
        caller.wait_for("Your message has been sent to Node 3", timeout=5)
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Ada Lovelace: hello!\r\n\r")
        caller.send(" ")
        self.caller_idle(caller)
        self.assertTrue(caller.find("to send message,"),
                        "\n".join(caller.screen.display))
        self.assertIsNone(caller.find("Press any key"),
                          "\n".join(caller.screen.display))
        self.assertIsNone(door.proc.poll(), "the door is still running")
        # The terminal reads again: it is brought to the screen of now,
        # the caller's window as the caller sees it, and a live status line.
        door.settle()
        self.assertEqual(door.rows()[:23], list(caller.screen.display)[:23],
                         door.dump())
        self.assertTrue(door.find("Ada Lovelace", row=24), door.dump())
        door.send("\x1b[A")  # the sysop gives a minute: the console answers
        door.wait_for("Time left:   61 min", row=24, timeout=2)
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertNormalScreen(door)
        self.assertRawModeOff(door)

    def test_exit_while_the_terminal_reads_nothing_is_not_held_up(self):
        door, caller = self.start_stalled()
        caller.send("q")
        # The door gives its terminal a short while to take the way back to
        # the normal screen, then ends without it.
        try:
            code = door.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.fail("the door waits for a terminal that reads nothing")
        self.assertEqual(code, 0)
        self.assertRawModeOff(door)

    def test_terminal_that_reads_again_during_the_exit_gets_its_screen(self):
        door, caller = self.start_stalled()
        caller.send("q")
        time.sleep(0.3)  # the door is ending, waiting for its terminal
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertNormalScreen(door)
        self.assertRawModeOff(door)
        self.assertTrue(door.find("Returning you to"), door.dump())


if __name__ == "__main__":
    unittest.main()
