"""A host that relays the door's output and sends each line feed as CR LF
(WWIV's standard I/O, ENiGMA's terminal writer): the caller sees the same
screens as one that gets the bytes as they are. Every screen the door
draws is read both ways, through two terminals."""

import unittest

import pyte

from callerline import LineTest

MENU = "to send message,"


def shown(data, relayed):
    """The rows an 80x24 terminal shows for the door's bytes."""
    if relayed:
        data = data.replace(b"\n", b"\r\n")
    screen = pyte.Screen(80, 24)
    pyte.Stream(screen).feed(data.decode("cp437"))
    return screen.display


class RelayAddingCR(LineTest):
    def assertSameThroughTheRelay(self, caller, what):
        data = bytes(caller.data)
        direct, relayed = shown(data, False), shown(data, True)
        for n, (want, got) in enumerate(zip(direct, relayed), 1):
            self.assertEqual(got, want, "%s, row %d:\n%s" % (
                what, n, "\n".join(relayed)))

    def test_every_screen_shows_the_same_through_the_relay(self):
        # ANSI, as pyte reads it (the encoder's AVATAR moves are held to the
        # same rule by the unit tests' reference terminal).
        self.door32("2", "{fd}")
        caller = self.on_socket(args=("-N", "1"))
        caller.wait_for(MENU)
        caller.settle()
        self.assertSameThroughTheRelay(caller, "who's-on")
        caller.send("V")
        caller.wait_for("search string")
        caller.send("4\r")
        caller.wait_for("Viewing Guest Registry")
        caller.settle()
        self.assertSameThroughTheRelay(caller, "guest entry")
        caller.send(" ")
        caller.wait_for(MENU)
        caller.send("4")
        caller.wait_for("Enter message to send")
        caller.send("lunch\r")
        caller.wait_for("Your message has been sent")
        caller.settle()
        self.assertSameThroughTheRelay(caller, "message sent")
        caller.send(" ")
        caller.wait_for(MENU)
        caller.settle()
        self.assertSameThroughTheRelay(caller, "who's-on again")
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0)

if __name__ == "__main__":
    unittest.main()
