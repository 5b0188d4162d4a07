"""A real telnet client as the caller: Debian's inetutils telnet, in a
terminal read through pyte, against a launcher that negotiates as a board's
telnet server does and hands the socket to the door."""

import os
import shutil
import subprocess
import unittest

from doorterm import GREEN, RED, WHITE, YELLOW, Door, DoorTest

LAUNCHER = os.path.join(os.path.dirname(__file__), "..", "..", "tools",
                        "telnet-launcher")


class RealTelnetClient(DoorTest):
    def setUp(self):
        super().setUp()
        self.telnet = shutil.which("telnet")
        if not self.telnet:
            self.skipTest("telnet is not installed (apt-get install "
                          "inetutils-telnet)")

    def test_whos_on_and_a_message_without_doubled_echo(self):
        launcher = subprocess.Popen(
            ["/usr/bin/python3", LAUNCHER, "--dir", self.door_dir,
             "--name", "Ada Quill", "--", self.bin],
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
        client.send("q")
        self.assertEqual(launcher.wait(timeout=10), 0, client.dump())
        client.wait_for("Connection closed by foreign host.")


if __name__ == "__main__":
    unittest.main()
