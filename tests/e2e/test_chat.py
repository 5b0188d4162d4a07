"""A remote caller beside the sysop's console: the caller's escape
sequences stay text on the sysop's screen, and sysop chat between the two."""

import os
import unittest

from consoleterm import RemoteCallerTest
from doorterm import BRIGHT_RED, WHITE

ALT_C, ESC = "\x1bc", "\x1b"
UP, DOWN = "\x1b[A", "\x1b[B"


class CallerEscapes(RemoteCallerTest):
    def test_callers_sequences_leave_the_sysops_screen_unchanged(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.wait_for("to send message,")
        caller.send("v")
        prompt = door.wait_for("search string for guest")
        self.pump_both(door, caller)
        before = door.rows()
        colours = [[door.cell(r, c).fg for c in range(1, 81)]
                   for r in range(1, 24)]
        sent_before = len(door.output)
        # Retitle, clear, recolour, move, then a letter: typed at a prompt
        # that echoes every code from 1 to 127.
        caller.send("\x1b]0;PWNED\x07\x1b[2J\x1b[41;33m\x1b[5;5HZ")
        door.wait_for("]0;PWNED")
        self.pump_both(door, caller)
        after = door.rows()
        echo_row = prompt[0] + 1
        for r in range(1, 24):
            if r != echo_row:
                self.assertEqual(after[r - 1], before[r - 1],
                                 "row %d changed\n%s" % (r, door.dump()))
        # The echo is plain text: the CSI sequences were dropped by the
        # caller's key pipeline, and ESC and BEL are no characters of a line.
        self.assertEqual(after[echo_row - 1].rstrip(), "]0;PWNEDZ",
                         door.dump())
        for r in range(1, 24):
            if r != echo_row:
                self.assertEqual(
                    [door.cell(r, c).fg for c in range(1, 81)],
                    colours[r - 1], "row %d recoloured" % r)
        self.assertEqual(door.screen.title, "")
        new = bytes(door.output[sent_before:])
        for raw in (b"\x1b]", b"\x1b[2J", b"\x1b[41", b"\x1b[5;5H"):
            self.assertNotIn(raw, new)
        caller.send("\r")
        caller.wait_for("(Press a key)")
        caller.send(" ")
        caller.wait_for("to send message,")
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_callers_bell_at_the_search_rings_neither_terminal(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.wait_for("to send message,")
        caller.send("v")
        door.wait_for("search string for guest")
        self.pump_both(door, caller)
        console_before = len(door.output)
        caller_before = len(caller.wire)
        caller.send("a" + "\x07" * 5 + "da\r")
        caller.wait_for("Viewing Guest Registry for Ada Lovelace")
        door.wait_for("Viewing Guest Registry for Ada Lovelace")
        self.pump_both(door, caller)
        self.assertNotIn(b"\x07", bytes(door.output[console_before:]))
        self.assertNotIn(b"\x07", bytes(caller.wire[caller_before:]))
        caller.send(" ")
        caller.wait_for("to send message,")
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class SysopChat(RemoteCallerTest):
    def test_chat_both_ways_in_each_sides_colour_then_screens_back(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.wait_for("to send message,")
        self.pump_both(door, caller)
        caller_menu = list(caller.screen.display)
        console_menu = door.rows()[:23]
        door.send(ALT_C)
        caller.wait_for("Chat with the sysop")
        door.send("hello caller")
        caller.wait_for("hello caller")
        caller.send(" hi sysop")
        row, col = door.wait_for("hi sysop")
        self.assertEqual(door.cell(row, col).fg, WHITE)
        crow, ccol = caller.find("hello caller")
        self.assertEqual(caller.cell_fg(crow, ccol), BRIGHT_RED)
        crow, ccol = caller.wait_for("hi sysop")
        self.assertEqual(caller.cell_fg(crow, ccol), WHITE)
        # The caller's own Esc is only a key: the chat goes on.
        caller.send(ESC)
        self.pump_both(door, caller)
        self.assertTrue(door.find("hi sysop"), door.dump())
        door.send(ESC)
        door.wait_gone("hi sysop")
        self.pump_both(door, caller)
        self.assertEqual(door.rows()[:23], console_menu, door.dump())
        self.assertEqual(list(caller.screen.display), caller_menu,
                         "\n".join(caller.screen.display))
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_the_status_line_after_chat_shows_the_time_given_in_it(self):
        door = self.start_at_menu()
        door.wait_for("Time left:   60 min", row=24)
        for keys, minutes in ((UP * 10, 70), (DOWN * 5, 65)):
            with self.subTest(minutes=minutes):
                door.send(ALT_C)
                door.wait_for("Chat with the sysop")
                door.send(keys)
                door.wait_for("Time left:   %d min" % minutes, row=24)
                door.send(ESC)
                door.wait_gone("Chat with the sysop")
                door.settle()
                self.assertIn("Time left:   %d min" % minutes, door.row(24),
                              door.dump())
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_sysop_typing_while_the_caller_reads_nothing_is_no_menu_key(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.wait_for("to send message,")
        door.send(ALT_C)
        caller.wait_for("Chat with the sysop")
        door.wait_for("Chat with the sysop")
        # The caller stops reading; the sysop types on past what the line
        # holds, then a q, and ends the chat while the line is still full.
        for _ in range(250):
            door.send("abcdefgh " * 20)
            door._pump(0.01)
        door.settle()
        door.send("q")
        door.settle()
        door.send(ESC)
        door.settle()
        self.assertIsNone(door.proc.poll(), door.dump())
        # The caller reads again: the chat is over, the menu back, and no
        # key the sysop typed in chat has acted there.
        caller.wait_for("to send message,", timeout=10)
        self.pump_both(door, caller, seconds=1.0)
        self.assertIsNone(door.proc.poll(), caller.dump())
        self.assertIsNone(caller.find("Returning you to"), caller.dump())
        self.assertIsNone(door.find("Chat with the sysop"), door.dump())
        caller.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_carrier_lost_in_chat_ends_the_door_with_1(self):
        door, caller = self.start_remote()
        caller.wait_for("to send message,")
        door.send(ALT_C)
        caller.wait_for("Chat with the sysop")
        caller.close()
        self.assertEqual(door.wait_exit(timeout=2), 1, door.dump())
        self.assertNormalScreen(door)


if __name__ == "__main__":
    unittest.main()
