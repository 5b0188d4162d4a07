"""A real telnet client as the caller: Debian's inetutils telnet, in a
terminal read through pyte, against velnora-telnet, which negotiates as a
board's telnet server does and hands the socket to the door, started as the
README's recipe starts it (with an option, so that it reads door.cfg)."""

import os
import shutil
import subprocess
import unittest

from binaries import binary
from doorterm import GREEN, RED, WHITE, YELLOW, Door, DoorTest



class RealTelnetClient(DoorTest):
    def setUp(self):
        super().setUp()
        self.telnet = shutil.which("telnet")
        if not self.telnet:
            self.skipTest("telnet is not installed (apt-get install "
                          "inetutils-telnet)")

    def test_whos_on_and_a_message_without_doubled_echo(self):
        # A setting of door.cfg the caller's screen shows: the inactivity
        # limit's warning, 20 s before its end, comes after 10 s (not 180).
        with open(os.path.join(self.door_dir, "DOOR.CFG"), "ab") as f:
            f.write(b"InactivityTimeout 30\r\n")
        launcher = subprocess.Popen(
            [binary("VELNORA_TELNET_BIN"), "--dir", self.door_dir,
             "--name", "Ada Quill", "--", self.bin, "-NODE", "1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            env=self.env())
        self.addCleanup(launcher.stdout.close)
        self.addCleanup(launcher.wait)
        self.addCleanup(launcher.kill)
        port = launcher.stdout.readline().decode().strip()
        self.assertTrue(port.isdigit(), "the launcher did not start")

        client = Door([self.telnet, "127.0.0.1", port], self.tmp,
                      self.env(TERM="ansi"))
        self.doors.append(client)
        client.wait_for("Enter node # to send message,")
        client.settle()
        header = client.find("Node    Name")
        self.assertIsNotNone(header, client.dump())
        self.assertColour(client, header[0], header[1], WHITE)
        self.assertColour(client, header[0] + 1, header[1], RED)
        self.assertColour(client, header[0] + 3, header[1] + 8, YELLOW)

        client.send("3")
        prompt = client.wait_for("Enter message to send to")
        self.assertColour(client, prompt[0], prompt[1], GREEN)
        client.send("hello there")
        client.wait_for("hello there")
        client.settle()
        # Echoed once, by the door: a client echoing too would show
        # "hheelllloo  tthheerree".
        self.assertEqual(client.row(prompt[0] + 1).rstrip(), "hello there",
                         client.dump())
        client.send("\r")
        client.wait_for("Your message has been sent to Node 3")
        with open(self.page_file(3), "rb") as f:
            self.assertEqual(f.read(), b"Ada Quill: hello there\r\n\r")
        client.send(" ")
        client.wait_for("to send message,")
        client.wait_for("No input for a while", timeout=30)
        client.send("q")
        self.assertEqual(launcher.wait(timeout=10), 0, client.dump())
        client.wait_for("Connection closed by foreign host.")


if __name__ == "__main__":
    unittest.main()
