"""A paste into the sysop's console is typed, never read as hot keys."""

import unittest

from consoleterm import ConsoleDoorTest

PASTE_START, PASTE_END = "\x1b[200~", "\x1b[201~"


class BracketedPaste(ConsoleDoorTest):
    def test_paste_holding_escape_d_types_the_message(self):
        door = self.start_at_menu()
        self.assertIn(2004, door.screen.private_modes,
                      "bracketed paste is on while the door runs")
        door.send("3")
        door.wait_for("Enter message to send to")
        door.settle()
        # ESC d typed is Alt-D (back to the BBS, exit 5); pasted it is an
        # Escape, which the prompt refuses, and a d.
        door.send(PASTE_START + "hi \x1bdear\r" + PASTE_END)
        door.wait_for("Your message has been sent to Node 3")
        self.assertIsNone(door.proc.poll(), door.dump())
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Sysop: hi dear\r\n\r")
        door.send(" ")
        door.wait_for("to send message,")
        # Typed, not pasted, the same keys still are the hot key.
        door.send("\x1bd")
        self.assertEqual(door.wait_exit(), 5, door.dump())
        self.assertNormalScreen(door)

    def test_a_paste_with_no_end_is_over_after_a_quiet_second(self):
        door = self.start_at_menu()
        door.send("3")
        door.wait_for("Enter message to send to")
        door.settle()
        # A terminal that lost the end marker: the text is typed, and a
        # second later the sysop's keys are hot keys again.
        door.send(PASTE_START + "lost end")
        door.wait_for("lost end")
        door.idle(1.5)
        self.assertIsNone(door.proc.poll(), door.dump())
        door.send("\x1bh")
        self.assertEqual(door.wait_exit(), 2, door.dump())
        self.assertNormalScreen(door)


if __name__ == "__main__":
    unittest.main()
