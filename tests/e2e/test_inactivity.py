"""The inactivity limit (200 seconds), run under faketime so that the door's
clock goes 40 times as fast: the limit comes after 5 real seconds."""

import time
import unittest

from doorterm import DoorTest

SPEEDUP = 40
# The warning names the seconds left when it is shown: 20 on time, fewer
# when a loaded machine wakes the door late (each real tenth of a second is
# four seconds on the sped-up clock).
WARNING = "No input for a while: press a key, or the door closes in"
CLOSING = "Maximum inactivity time exceeded: returning you to the BBS."


class Inactivity(DoorTest):
    def test_a_key_restarts_the_wait_then_warning_and_exit_4(self):
        door = self.start(wrapper=self.fast_clock(SPEEDUP))
        door.wait_for("to send message,")
        # 40 s into the wait, a key (one the menu ignores still counts as
        # input) starts it again.
        door.idle(40 / SPEEDUP)
        door.send("x")
        pressed = time.monotonic()
        door.wait_for(WARNING, timeout=20)
        # The warning comes 20 s before the limit, 180 s after the key;
        # without the restart it would come 140 s after it. Load can only
        # make it later.
        self.assertGreater(time.monotonic() - pressed, 165 / SPEEDUP,
                           door.dump())
        self.assertIsNone(door.find(CLOSING), door.dump())
        door.wait_for(CLOSING, timeout=20)
        self.assertEqual(door.wait_exit(), 4, door.dump())

if __name__ == "__main__":
    unittest.main()
