"""The kit's own behaviour on the local console: the sysop's hot keys, the
node number from TASK, keys that arrive as escape sequences or as CR LF, the
time limit, and a local start with no terminal."""

import os
import subprocess
import unittest

from doorterm import DoorTest

UP, DOWN = "\x1b[A", "\x1b[B"
F5, CTRL_RIGHT = "\x1b[15~", "\x1b[1;5C"


class SysopHotKeys(DoorTest):
    def test_hot_keys_end_the_door_with_their_codes(self):
        for keys, code in (("\x1bd", 5), ("\x1bh", 2), ("\x1bL", 2)):
            with self.subTest(keys=keys):
                door = self.start_at_menu()
                door.send(keys)
                self.assertEqual(door.wait_exit(), code, door.dump())
                door.stop()
                self.doors.remove(door)

    def test_arrows_change_the_time_left_and_never_reach_the_door(self):
        door = self.start_at_menu()
        menu = door.rows()[:23]
        door.send(UP)
        door.wait_for("Time left:   61 min", row=24)
        door.send(DOWN + DOWN)
        door.wait_for("Time left:   59 min", row=24)
        # F5 holds the digits 1 and 5: as stray keys they would pick node 1.
        door.send(F5 + CTRL_RIGHT)
        door.settle()
        self.assertEqual(door.rows()[:23], menu, door.dump())


class NodeAndKeys(DoorTest):
    def test_task_names_the_node_unless_it_names_none(self):
        # TASK wins over -NODE; a TASK of 0, or no number, leaves -NODE.
        errors = os.path.join(self.tmp, "stderr")
        for task, node, said in (
                ("3", 3, ""), ("0", 5, ""), ("", 5, ""),
                ("node", 5, "TASK=node is no node number: passed over\n")):
            with self.subTest(TASK=task):
                door = self.start_at_menu(
                    args=("-local", "-N", "5"), env=self.env(TASK=task),
                    wrapper=("sh", "-c", 'exec "$@" 2>"%s"' % errors, "sh"))
                self.assertIn("Node %d " % node, door.row(24), door.dump())
                door.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                with open(errors) as f:
                    self.assertEqual(f.read(), said)
                door.stop()
                self.doors.remove(door)

    def test_cr_lf_is_one_enter(self):
        door = self.start_at_menu()
        door.send("3")
        door.wait_for("Enter message to send to")
        door.send("hi\r\n")
        door.wait_for("Your message has been sent to Node 3")
        # A stray LF would have been taken as the key that ends this screen.
        door.settle()
        self.assertTrue(door.find("Press any key to continue."), door.dump())
        door.send(" ")
        door.wait_for("to send message,")
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Sysop: hi\r\n\r")


class TimeLimit(DoorTest):
    SPEEDUP = 30

    def test_warnings_then_exit_3_when_the_time_is_used_up(self):
        door = self.start(wrapper=self.fast_clock(self.SPEEDUP))
        door.wait_for("to send message,")
        door.send(DOWN * 59)  # from 60 minutes down to the last one
        door.wait_for("You have 1 minute left.", timeout=10)
        door.wait_for("Your time is used up: returning you to the BBS.",
                      timeout=20)
        self.assertEqual(door.wait_exit(), 3, door.dump())


class LocalWithoutTerminal(DoorTest):
    def test_local_start_needs_a_terminal(self):
        result = subprocess.run(
            [self.bin, "local"], cwd=self.door_dir, env=self.env(),
            stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Local mode needs a terminal", result.stderr)
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main()
