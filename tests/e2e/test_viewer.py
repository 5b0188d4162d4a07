"""The guest registry viewer: lookups, the entry screen and missing
registry files."""

import os
import unittest

from callerline import LineTest
from doorterm import (BLACK, BLUE, BRIGHT_CYAN, BRIGHT_RED, WHITE, DoorTest,
                      mkboard)

PROMPT = "Enter node # or search string for guest that you would like to view:"
TITLE = "Viewing Guest Registry for "
MENU_TEXT = "to send message,"
LEFT = [1, 3, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 11, 20, 21, 22, 23,
        24, 30]
RIGHT = [4, 5, 6, 7, 25, 26, 27, 28, 29]  # rows 2 to 10, column 54


class Viewer(DoorTest):
    def look_up(self, door, text):
        door.send("V")
        door.wait_for(PROMPT)
        door.send(text + "\r")

    def back_to_menu(self, door, gone):
        door.send(" ")
        door.wait_gone(gone)
        door.wait_for(MENU_TEXT)
        door.settle()

    def test_entry_screen_layout(self):
        labels = ["L%02d" % k for k in range(31)]
        answers = ["answer %02d" % k for k in range(31)]
        # Too long for the room before column 54: the right column is
        # printed over its middle.
        answers[1] = "".join(chr(ord("A") + i % 26) for i in range(70))
        mkboard("questions", os.path.join(self.guestreg, "GR.QUE"), *labels)
        mkboard("answers", os.path.join(self.guestreg, "USER2"), *answers)
        door = self.start_at_menu()
        self.look_up(door, "smi")
        door.wait_for(TITLE)
        door.wait_for("L30: answer 30")
        door.settle()

        self.assertEqual(door.find(TITLE + "John Smith"), (1, 20),
                         door.dump())
        for col in (1, 19, 20, 80):
            self.assertColour(door, 1, col, WHITE, BLUE)

        for i, k in enumerate(LEFT):
            row = 2 + i
            left = "%s: %s" % (labels[k], answers[k])
            expected = left
            if row <= 10:
                right = "%s: %s" % (labels[RIGHT[row - 2]],
                                    answers[RIGHT[row - 2]])
                expected = (left[:53].ljust(53) + right +
                            left[53 + len(right):])
            self.assertScreenRow(door, row, expected)
            self.assertColour(door, row, 1, BLUE)
            self.assertColour(door, row, len(labels[k]) + 3, WHITE)
        self.assertColour(door, 2, 54, BLUE)
        self.assertColour(door, 2, 59, WHITE)
        for row in (22, 23):
            self.assertScreenRow(door, row, "")

        self.back_to_menu(door, TITLE)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_lookups_by_fragment_node_and_nothing(self):
        door = self.start_at_menu()

        door.send("v")
        row, col = door.wait_for(PROMPT)
        self.assertColour(door, row, col, BRIGHT_RED)
        # The first guest holding the fragment, in any case; Mia Goldsmith
        # comes later in the list and is not shown.
        door.send("smi\r")
        door.wait_for(TITLE + "John Smith")
        door.wait_for("Handle: Jsmith")
        self.back_to_menu(door, TITLE)

        # A single digit names a node; node 2's caller is JOHN SMITH.
        self.look_up(door, "2")
        door.wait_for(TITLE + "John Smith")
        door.wait_for("Handle: Jsmith")
        self.back_to_menu(door, TITLE)

        self.look_up(door, "zzz")
        door.wait_for("Search was unsuccessful.")
        row, col = door.wait_for("ZZZ was not found.")
        door.wait_for("(Press a key)")
        self.assertColour(door, row, col, BRIGHT_CYAN)
        self.assertColour(door, row, col + 4, BRIGHT_RED)
        self.back_to_menu(door, "Search was unsuccessful.")

        # An idle node's name is searched for like any other.
        self.look_up(door, "3")
        door.wait_for("WAITING FOR A CALLER was not found.")
        self.back_to_menu(door, "Search was unsuccessful.")

        # An empty string is in every name: guest 1.
        self.look_up(door, "")
        door.wait_for(TITLE + "Ada Lovelace")
        self.back_to_menu(door, TITLE)

        door.send("Q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_registry_files_that_go_missing(self):
        os.remove(os.path.join(self.guestreg, "GR.QUE"))
        door = self.start_at_menu()

        door.send("V")
        door.wait_for("Warning, Cannot Find Question File!")
        door.wait_for("Press any key to continue.")
        door.settle()
        self.assertIsNone(door.find(PROMPT), door.dump())
        door.send(" ")
        door.wait_for(PROMPT)
        door.send("ada\r")
        # No labels were ever loaded: each answer follows an empty label.
        door.wait_for(TITLE + "Ada Lovelace")
        door.wait_for(": Countess", row=2)
        self.assertEqual(door.row(2)[:12], ": Countess  ", door.dump())
        self.back_to_menu(door, TITLE)

        # The guest list read on the first lookup is searched again.
        os.remove(os.path.join(self.guestreg, "GUEST.USR"))
        door.send("V")
        door.wait_for("Warning, Cannot Find Question File!")
        door.send(" ")
        door.wait_for("Cant open file guest.usr")
        door.wait_for(PROMPT)
        door.send("lovelace\r")
        door.wait_for(TITLE + "Ada Lovelace")
        self.back_to_menu(door, TITLE)

        os.remove(os.path.join(self.guestreg, "USER1"))
        door.send("V")
        door.wait_for("Warning, Cannot Find Question File!")
        door.send(" ")
        door.wait_for(PROMPT)
        door.send("ada\r")
        door.wait_for("Sorry, that user file no longer exists!")
        door.wait_for("Press any key to continue.")
        door.settle()
        self.assertIsNone(door.find(TITLE), door.dump())
        self.back_to_menu(door, "Sorry, that user file")

        door.send("Q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_no_guest_list_since_start_finds_nobody(self):
        os.remove(os.path.join(self.guestreg, "GUEST.USR"))
        door = self.start_at_menu()
        door.send("V")
        # No key wait after this message: the prompt follows at once.
        door.wait_for("Cant open file guest.usr")
        door.wait_for(PROMPT)
        door.send("ada\r")
        door.wait_for("Search was unsuccessful.")
        door.wait_for("ADA was not found.")
        self.back_to_menu(door, "Search was unsuccessful.")
        self.assertColour(door, 16, 10, WHITE, BLACK)


def answer_enquiries(caller, answer=b"Minicom2.8"):
    """Makes the caller's terminal answer an ENQ it is sent with its name,
    as minicom's VT102 emulation does."""
    pump = caller._pump

    def answering(timeout):
        seen = len(caller.data)
        alive = pump(timeout)
        if b"\x05" in caller.data[seen:]:
            caller.send(answer)
        return alive

    caller._pump = answering


class CallerKeysAtTheSearch(LineTest):
    def test_cursor_keys_and_control_codes_are_not_searched_for(self):
        # The door on standard input and output (DOOR32.SYS comm type 0),
        # the caller on a terminal that answers ENQ.
        self.door32(0, 0)
        caller = self.on_stdio()
        answer_enquiries(caller)
        caller.wait_for(MENU_TEXT)
        keys = (("Left", "\x1b[D"), ("Up", "\x1b[A"), ("Right", "\x1bOC"),
                ("Ctrl-E", "\x05"), ("Ctrl-S", "\x13"), ("Tab", "\t"))
        for name, key in keys:
            with self.subTest(key=name):
                caller.send("v")
                caller.wait_for(PROMPT)
                caller.settle()
                seen = len(caller.data)
                caller.send("s" + key + "mi\r")
                caller.wait_for(TITLE + "John Smith")
                caller.settle()
                stray = sorted({b for b in caller.data[seen:]
                                if b < 0x20 and b not in (8, 10, 13, 0x1b)})
                self.assertEqual(stray, [], caller.dump())
                caller.send(" ")
                caller.wait_for(MENU_TEXT)
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0, self.stderr())


if __name__ == "__main__":
    unittest.main()
