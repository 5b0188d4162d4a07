"""Messages to other nodes: the page files written in the main work
directory, and the cases that refuse a message."""

import os
import resource
import unittest

from doorterm import BRIGHT_CYAN, GREEN, DoorTest

SENT = "Your message has been sent to Node %d"
MENU_TEXT = "to send message,"


class Messages(DoorTest):
    def read_page(self, node):
        """The page file for node, under whatever case it has on disk."""
        names = [n for n in os.listdir(self.mwork)
                 if n.lower() == "page.00%d" % node]
        self.assertEqual(len(names), 1, os.listdir(self.mwork))
        with open(os.path.join(self.mwork, names[0]), "rb") as f:
            return f.read()

    def back_to_menu(self, door, gone):
        """A key ends the screen showing `gone` and brings the menu back."""
        door.send(" ")
        door.wait_gone(gone)
        door.wait_for(MENU_TEXT)
        door.settle()

    def test_send_repeat_refuse_in_one_run(self):
        # A page file the board has emptied, under a capitalised name, is
        # found and filled, not doubled by a new lower-case file.
        open(os.path.join(self.mwork, "PAGE.003"), "wb").close()
        door = self.start_at_menu()

        door.send("4")
        row, col = door.wait_for("Enter message to send to ELLA VANCE:")
        self.assertColour(door, row, col, GREEN)
        self.assertColour(door, row, col + len("Enter message to send to "),
                          BRIGHT_CYAN)
        door.send("hello there")
        door.wait_for("hello there")
        door.send("\r")
        door.wait_for(SENT % 4)
        for line in ("If the caller is in a door,",
                     "they will not get your message till they exit the door.",
                     "You will need to exit this door before you can recieve "
                     "a reply.",
                     "Press any key to continue."):
            door.wait_for(line)
        self.assertEqual(self.read_page(4), b"Sysop: hello there\r\n\r")
        self.back_to_menu(door, SENT % 4)

        door.send("4")
        door.wait_for("Message already sent to node 4!")
        door.wait_for("You must exit to the bbs to recieve a reply.")
        self.back_to_menu(door, "Message already sent")

        # An idle node can be messaged; Backspace (8 or 127) edits the line.
        door.send("3")
        door.wait_for("Enter message to send to Waiting for a caller:")
        door.send("abcd\x08\x7fX\r")
        door.wait_for(SENT % 3)
        self.assertEqual(self.read_page(3), b"Sysop: abX\r\n\r")
        self.assertEqual(sorted(n.lower() for n in os.listdir(self.mwork)),
                         ["page.003", "page.004", "whoson.1", "whoson.2",
                          "whoson.4"])
        self.back_to_menu(door, SENT % 3)

        # Node 5 is a node key, but above totalnodes (4).
        door.send("5")
        door.wait_for("Node 5 is an invalid node number!")
        self.back_to_menu(door, "invalid node number")

        # Node 2 is entering a message and message_allow is N.
        door.send("2")
        door.wait_for("Sorry, you can not send an on-line message")
        door.wait_for("while a user is Entering a message.")
        door.wait_for("Press any key to continue")
        self.assertIsNone(door.find("Enter message to send"), door.dump())
        self.back_to_menu(door, "Sorry, you can not")

        door.send("Q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        for node in (2, 5):
            self.assertFalse(os.path.exists(self.page_file(node)), node)

    def test_other_message_allow_lets_a_caller_be_disturbed(self):
        for allow in ("Y", "n"):  # only a capital N refuses
            with self.subTest(message_allow=allow):
                self.write_sysop_cfg(message_allow=allow)
                door = self.start_at_menu()

                # Enter on an empty line sends nothing and keeps the node
                # free.
                door.send("2")
                door.wait_for("Enter message to send to JOHN SMITH:")
                door.send("\r")
                door.wait_gone("Enter message")
                door.wait_for(MENU_TEXT)
                door.settle()
                self.assertIsNone(door.find("Enter message"), door.dump())
                self.assertFalse(os.path.exists(self.page_file(2)))

                # The line stops at 61 characters.
                door.send("2")
                door.wait_for("Enter message to send to JOHN SMITH:")
                text = "".join(chr(ord("a") + i % 26) for i in range(65))
                door.send(text + "\r")
                door.wait_for(SENT % 2)
                self.assertEqual(self.read_page(2),
                                 b"Sysop: " + text[:61].encode() + b"\r\n\r")
                self.back_to_menu(door, SENT % 2)
                door.send("q")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                door.stop()
                self.doors.remove(door)
                os.remove(self.page_file(2))

    def test_alias_signing_without_an_alias_leaves_the_name_empty(self):
        # Local operation knows no alias, so pages are signed with nothing.
        self.write_sysop_cfg(pagename="A")
        door = self.start_at_menu()
        door.send("4")
        door.wait_for("Enter message to send to ELLA VANCE:")
        door.send("hi\r")
        door.wait_for(SENT % 4)
        self.assertEqual(self.read_page(4), b": hi\r\n\r")

    def test_page_file_that_cannot_be_written(self):
        def file_limit(pid, soft):
            resource.prlimit(pid, resource.RLIMIT_FSIZE,
                             (soft, resource.RLIM_INFINITY))

        cases = [
            # what, before the door starts, once it runs, after the failure
            ("a directory in its place", lambda p: os.mkdir(p), None,
             lambda p, pid: os.rmdir(p)),
            # Opens fine; the write is what fails.
            ("a full device", lambda p: os.symlink("/dev/full", p), None,
             lambda p, pid: os.remove(p)),
            # The door's file-size limit below the message (SIGXFSZ).
            ("over the file-size limit", lambda p: None,
             lambda pid: file_limit(pid, 8),
             lambda p, pid: file_limit(pid, resource.RLIM_INFINITY)),
        ]
        for what, block, limit, unblock in cases:
            with self.subTest(page_file=what):
                block(self.page_file(4))
                door = self.start_at_menu()
                if limit:
                    limit(door.proc.pid)
                door.send("4")
                door.wait_for("Enter message to send to ELLA VANCE:")
                door.send("are you there\r")
                door.wait_for("Cannot open file for output")
                door.wait_for("Press any key to continue")
                door.settle()
                self.assertIsNone(door.find(SENT % 4), door.dump())
                self.back_to_menu(door, "Cannot open file")
                self.assertIsNone(door.find(SENT % 4), door.dump())

                # The node was not marked: once the file can be written,
                # the message goes.
                unblock(self.page_file(4), door.proc.pid)
                door.send("4")
                door.wait_for("Enter message to send to ELLA VANCE:")
                door.send("second try\r")
                door.wait_for(SENT % 4)
                self.assertEqual(self.read_page(4),
                                 b"Sysop: second try\r\n\r")
                door.stop()
                self.doors.remove(door)
                os.remove(self.page_file(4))


class TwoDoorsPagingOneNode(DoorTest):
    """page.003 holds one message, the board's until it takes it (deletes
    or empties the file): a second door's page over one not yet taken is
    refused, and the first stays whole."""

    WAITING = "Sorry, node 3 already has a message waiting."

    def page(self, door, text):
        door.send("3")
        door.wait_for("Enter message to send to")
        door.send(text)
        door.wait_for(text)

    def answer(self, door):
        """The screen the Enter brought: sent, or refused."""
        door.wait_for("ress any key to continue")
        return "sent" if door.find(SENT % 3) else \
            "waiting" if door.find(self.WAITING) else door.dump()

    def back(self, door):
        door.send(" ")
        door.wait_for(MENU_TEXT)
        door.settle()

    def test_the_second_page_is_refused_until_the_board_takes_the_first(self):
        first, second = self.start_at_menu(), self.start_at_menu()
        self.page(first, "first message")
        first.send("\r")
        self.assertEqual(self.answer(first), "sent")
        self.page(second, "second message")
        second.send("\r")
        self.assertEqual(self.answer(second), "waiting")
        second.wait_for("Try again once its caller has seen it.")
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Sysop: first message\r\n\r")
        self.back(second)

        # Nothing was sent, so the node is not marked: once the board has
        # taken the first page, the second goes.
        os.remove(self.page_file(3))
        self.page(second, "second message")
        second.send("\r")
        self.assertEqual(self.answer(second), "sent")
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Sysop: second message\r\n\r")
        for door in (first, second):
            self.back(door)
            door.send("q")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_pages_sent_at_once_one_goes_and_one_is_told(self):
        for taken in ("deleted", "emptied"):
            with self.subTest(board=taken):
                if taken == "emptied":
                    open(self.page_file(3), "wb").close()
                doors = [self.start_at_menu(), self.start_at_menu()]
                for n, door in enumerate(doors):
                    self.page(door, "page %d" % n)
                for door in doors:
                    door.send("\r")
                answers = sorted(self.answer(door) for door in doors)
                self.assertEqual(answers, ["sent", "waiting"])
                winner = [self.answer(d) for d in doors].index("sent")
                with open(self.page_file(3), "rb") as f:
                    self.assertEqual(f.read(),
                                     b"Sysop: page %d\r\n\r" % winner)
                self.assertEqual(sorted(n.lower() for n in
                                        os.listdir(self.mwork)),
                                 ["page.003", "whoson.1", "whoson.2",
                                  "whoson.4"])
                for door in doors:
                    door.stop()
                    self.doors.remove(door)
                os.remove(self.page_file(3))


if __name__ == "__main__":
    unittest.main()
