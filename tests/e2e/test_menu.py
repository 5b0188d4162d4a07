"""The who's-on screen, the menu keys and quitting."""

import os
import unittest

from doorterm import (BRIGHT_BLUE, BRIGHT_CYAN, BRIGHT_MAGENTA,
                      GREY, RED, WHITE, YELLOW, DoorTest)

HEADER = "          Node    Name                            Where"
RULE = "          " + "-" * 59
FOOT = "          " + "=" * 59
MENU = ("         Enter node # to send message,  [V]iew Guest Registry,  "
        "[Q]uit")


def node_row(node, name, where):
    return "           %d      %-30s  %s" % (node, name, where)


class WhosOnScreen(DoorTest):
    def test_sample_board_layout_and_colours(self):
        door = self.start_at_menu()

        self.assertEqual(door.find("Quorvale's"), (2, 35), door.dump())
        self.assertEqual(door.find("Velnora 1.0"), (4, 34), door.dump())
        self.assertColour(door, 2, 35, BRIGHT_BLUE)
        self.assertColour(door, 4, 34, BRIGHT_CYAN)
        for blank in (1, 3, 5, 6, 14, 15, 17):
            self.assertScreenRow(door, blank, "")

        self.assertScreenRow(door, 7, HEADER)
        self.assertScreenRow(door, 8, RULE)
        self.assertScreenRow(door, 9, node_row(1, "Sysop", "In A Door"))
        self.assertScreenRow(door, 10, node_row(2, "JOHN SMITH",
                                                "Entering A message"))
        self.assertScreenRow(door, 11, node_row(3, "Waiting for a caller", ""))
        self.assertScreenRow(door, 12, node_row(4, "ELLA VANCE",
                                                "Transferring Files"))
        self.assertScreenRow(door, 13, FOOT)
        self.assertScreenRow(door, 16, MENU)

        self.assertColour(door, 7, 11, WHITE)
        self.assertColour(door, 8, 11, RED)
        self.assertColour(door, 13, 11, RED)
        for row in (9, 10, 12):
            self.assertColour(door, row, 12, GREY)  # node number
            self.assertColour(door, row, 19, YELLOW)  # name
            self.assertColour(door, row, 51, BRIGHT_MAGENTA)  # activity
        # The in-line colour codes switch colour mid-line on the menu.
        for text, colour in (("Enter", WHITE), ("#", BRIGHT_BLUE),
                             ("to send", WHITE), ("V", BRIGHT_BLUE),
                             ("]iew", WHITE), ("Q", BRIGHT_BLUE),
                             ("]uit", WHITE)):
            self.assertColour(door, 16, MENU.index(text) + 1, colour)

        status = door.row(24) + door.row(25)
        self.assertIn("Sysop", door.row(24), door.dump())
        self.assertRegex(door.row(24), r"\b60\b", door.dump())
        self.assertIn("Node 1", status, door.dump())
        # Nothing of the caller's screen spills into the status rows.
        self.assertNotIn("Quorvale's", status)

    def test_totalnodes_limits_the_list_not_the_scan(self):
        self.write_sysop_cfg(totalnodes="2")
        door = self.start_at_menu()
        self.assertScreenRow(door, 10, node_row(2, "JOHN SMITH",
                                                "Entering A message"))
        self.assertScreenRow(door, 11, FOOT)
        self.assertIsNone(door.find("ELLA VANCE"), door.dump())
        # Node 3 lies above totalnodes now, though it still has a row of
        # its own on disk for node 4.
        door.send("3")
        door.wait_for("Node 3 is an invalid node number!")

    def test_status_files_are_reread_every_cycle(self):
        door = self.start_at_menu()
        long_name = "Bartholomew Q. Fitzwilliam-Jone"  # 31 bytes, no NUL
        self.assertEqual(len(long_name), 31)
        self.whoson(3, long_name, 0)
        self.whoson(4, "NEW CALLER", 1)  # code 1: activity unchanged
        os.remove(os.path.join(self.mwork, "WHOSON.2"))

        door.send("7")
        at = door.wait_for("Node 7 is an invalid node number!")
        door.wait_for("Press any key to continue.")
        # Printed below the menu, without clearing the screen.
        self.assertGreater(at[0], 16, door.dump())
        self.assertScreenRow(door, 16, MENU)
        self.assertEqual(
            door.row(at[0]).rstrip(),
            "                 Node 7 is an invalid node number!", door.dump())

        door.send("z")
        door.wait_for(long_name)
        door.settle()
        self.assertIsNone(door.find("invalid node"), door.dump())
        # The long name is printed whole and pushes its activity right.
        self.assertScreenRow(door, 11, "           3      " + long_name +
                             "  Looking Around")
        self.assertColour(door, 11, 19 + 30, YELLOW)
        self.assertColour(door, 11, 52, BRIGHT_MAGENTA)
        # A node gone idle keeps the last activity seen for it.
        self.assertScreenRow(door, 10, node_row(2, "Waiting for a caller",
                                                "Entering A message"))
        self.assertScreenRow(door, 12, node_row(4, "NEW CALLER",
                                                "Transferring Files"))


class Quitting(DoorTest):
    def test_quit_with_either_case_and_other_keys_ignored(self):
        for key in ("Q", "q"):
            with self.subTest(key=key):
                door = self.start_at_menu()
                before = door.rows()[:23]
                door.send("x")
                door.send("9")
                door.send(" ")
                door.settle(quiet=0.4)
                self.assertEqual(door.rows()[:23], before,
                                 "an ignored key changed the screen\n" +
                                 door.dump())
                self.assertIsNone(door.proc.poll(), door.dump())

                door.send(key)
                door.wait_for("Returning you to")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                # Goodbye on a cleared screen, both lines centred.
                self.assertEqual(door.find("Returning you to"), (6, 31),
                                 door.dump())
                self.assertEqual(door.find("Quorvale Station"), (8, 32),
                                 door.dump())
                self.assertColour(door, 6, 31, WHITE)
                self.assertColour(door, 8, 32, BRIGHT_BLUE)
                self.assertIsNone(door.find("Velnora 1.0"), door.dump())
                door.stop()
                self.doors.remove(door)


if __name__ == "__main__":
    unittest.main()
