"""One board on two machines, as a network filesystem shares it: the board's
directory mounted twice through FUSE (bindfs, started and ended by the
test), the door on mount A and the other machine's nodes writing through
mount B. As across two machines, the kernel's change notices on A tell
nothing of B's writes and record locks taken on A do not hold on B.

The door says once that the board is on a shared filesystem and that its
locks do not hold across machines (and says neither on a local disk); a
whoson file and a Synchronet node.dab record written through B reach the
caller's screen on A within door.cfg's LiveNodesReread interval and a
second, with no key; and when mount A goes away under the door, each way
on ends by itself within a few seconds of the next file call, with the
exit code and the terminal given back. Where /dev/fuse or bindfs is
missing the FUSE tests are skipped, and say so."""

import errno
import os
import shutil
import signal
import subprocess
import termios
import time
import unittest

from binaries import binary
from doorterm import DoorTest, board_paths
from test_hostdata import hosttree, node_row
from test_live_nodes import LiveBase, wakeups

SHARED = "on a shared filesystem"
LOCKS = ("keeps its locks on this machine only: messages to the host's "
         "node files are not safe against another machine's writes")
REREAD = 1.0  # LiveNodesReread in these tests, to keep them short


def fuse_missing():
    """Why two FUSE mounts cannot be made here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    for tool in ("bindfs", "fusermount"):
        if shutil.which(tool) is None:
            return "no %s (Debian's bindfs package)" % tool
    return None


class Mounts:
    """`real` mounted at a and at b, each by its own bindfs (in the
    foreground, so the test holds its process)."""

    def __init__(self, real, tmp):
        self.points = {}
        self.procs = {}
        for name in ("a", "b"):
            point = os.path.join(tmp, "mount-" + name)
            os.makedirs(point)
            proc = subprocess.Popen(
                ["bindfs", "-f", "--no-allow-other", real, point],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)
            self.points[name], self.procs[name] = point, proc
        for name, point in self.points.items():
            t0 = time.monotonic()
            while not os.path.ismount(point):
                if self.procs[name].poll() is not None or \
                        time.monotonic() - t0 > 5:
                    err = self.procs[name].stderr.read().decode()
                    self.end()
                    raise unittest.SkipTest("bindfs did not mount: " + err)
                time.sleep(0.02)

    def kill(self, name):
        """The mount's daemon gone: every call on it fails from now on."""
        self.procs[name].send_signal(signal.SIGKILL)
        self.procs[name].wait()

    def end(self):
        for name, point in self.points.items():
            if os.path.ismount(point) or self.procs[name].poll() is not None:
                subprocess.run(["fusermount", "-u", "-z", point],
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            if self.procs[name].poll() is None:
                self.procs[name].terminate()
                try:
                    self.procs[name].wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self.procs[name].kill()
            self.procs[name].stderr.close()


class OnTwoMounts:
    """The sample board (and any host tree beside it) reached through mount
    A by the door, and written through mount B by the test."""

    def share(self):
        why = fuse_missing()
        if why:
            self.skipTest("two FUSE mounts cannot be made here: " + why)
        self.real = self.root
        self.mounts = Mounts(self.real, self.tmp)
        self.addCleanup(self.mounts.end)
        self.on_a = self.mounts.points["a"]
        self.on_b = self.mounts.points["b"]
        # The door's board is mount A's; the other machine's writes go
        # through B.
        self.root = self.on_a
        paths = board_paths(self.on_a)
        self.door_dir, self.guestreg = paths["door"], paths["guestreg"]
        self.mwork = board_paths(self.on_b)["mwork"]


class SharedBoard(OnTwoMounts, LiveBase):
    def setUp(self):
        super().setUp()
        self.share()

    def test_said_once_and_the_other_mounts_writes_reach_the_screen(self):
        caller = self.begin(door_cfg=("LiveNodesReread %g" % REREAD,))
        said = self.stderr()
        self.assertEqual(said.count(SHARED), 1, said)
        self.assertIn(self.on_a, said)
        self.assertEqual(said.count(LOCKS), 1, said)

        delays = []
        for name in ("Zed Zephyr", "Amy Other"):
            self.rewrite(3, name, 4)
            delays.append(self.wait_row(
                caller, 11, node_row(3, name, "In A Door"),
                within=REREAD + 1))
        print("\n  whoson.3 written through the other mount: on screen "
              "after %s s" % ", ".join("%.2f" % d for d in delays))

        # Idle, the door wakes for each re-read and for nothing else.
        caller.settle()
        first = wakeups(caller.proc.pid)
        time.sleep(6)
        woke = wakeups(caller.proc.pid) - first
        print("  6 s idle on the shared board: %d wake-ups" % woke)
        # Each re-read: the door's wake, and its waits on the mount's
        # daemon for the directory and each node file there (a few each);
        # far from a door that spins.
        self.assertLessEqual(woke, 6 / REREAD * 30)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)
        self.assertEqual(self.stderr().count(SHARED), 1)

    def test_synchronet_record_written_through_the_other_mount(self):
        self.board_for_another_host()
        hosttree("synchronet", os.path.join(self.real, "host"))
        caller = self.begin(
            door_cfg=("LiveNodesReread %g" % REREAD,),
            env={"SBBSCTRL": os.path.join(self.on_a, "host", "ctrl"),
                 "SBBSDATA": os.path.join(self.on_a, "host", "data")})
        caller.wait_for(node_row(1, "Waiting for a caller", ""), row=9)
        said = self.stderr()
        self.assertIn(os.path.join(self.on_a, "host", "ctrl"), said)
        self.assertEqual(said.count(LOCKS), 1, said)
        took = self.node_1_in_use(caller,
                                  os.path.join(self.on_b, "host", "ctrl"),
                                  within=REREAD + 1)
        print("\n  node.dab written through the other mount: on screen "
              "after %.2f s" % took)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)


class NoNotices(LiveBase):
    """The kernel refusing change notices on a local disk (the test build
    velnora_faults failing inotify_init1): the node files are read again
    on the timer instead, and their changes still reach the caller."""

    def setUp(self):
        super().setUp()
        self.bin = binary("VELNORA_FAULTS_BIN")

    def test_changes_reach_the_caller_through_the_re_read(self):
        log = os.path.join(self.tmp, "calls.log")
        caller = self.begin(env={"VELNORA_FAULT_LOG": log})
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)
        caller.stop()
        with open(log) as f:
            at = [line.split()[0] for line in f
                  if line.split()[1] == "inotify_init1"]
        self.assertEqual(len(at), 1, at)
        self.env_extra["VELNORA_FAULT"] = "%s error %d" % (at[0],
                                                           errno.EMFILE)
        caller = self.begin(door_cfg=("LiveNodesReread %g" % REREAD,))
        self.rewrite(3, "Zed Zephyr", 4)
        took = self.wait_row(caller, 11, node_row(3, "Zed Zephyr",
                                                  "In A Door"),
                             within=REREAD + 1)
        print("\n  no notices, local disk: on screen after %.2f s" % took)
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)


class LocalBoard(LiveBase):
    def test_nothing_said_of_a_local_disk(self):
        caller = self.begin()
        caller.send("Q")
        self.assertEqual(caller.wait_exit(), 0)
        said = self.stderr()
        self.assertNotIn(SHARED, said)
        self.assertNotIn(LOCKS, said)


class MountGoingAway(OnTwoMounts, DoorTest):
    """Mount A's daemon killed while the door runs on it (local mode, on
    the sysop's terminal): whatever the caller does next, the door ends by
    itself within a few seconds of its next file call, with the exit code
    and the terminal as they were."""

    def setUp(self):
        super().setUp()
        self.share()

    def test_every_way_on_ends_by_itself(self):
        cases = (
            # (the caller's keys, then each text they bring and the key
            # typed at it; the exit code)
            ("Q", (), 0),
            # An empty message, then the menu's scan finds the work
            # directory gone: the door's last word, and no key needed.
            ("1\r", (("An error has occured!!", ""),), 1),
            # A message that cannot be written, then the same.
            ("4hello\r", (("Cannot open file for output", " "),), 1),
            # The guest registry: each prompt waits for the caller, as it
            # would on a board whose files are there; then the same.
            ("V", (("Cannot Find Question File", " "),
                   ("search string for guest", "ada\r"),
                   ("(Press a key)", " ")), 1),
        )
        for n, (keys, steps, code) in enumerate(cases):
            with self.subTest(keys=keys):
                place = "%s-%d" % (self.tmp, n)
                mounts = Mounts(self.real, place)
                try:
                    self.root = mounts.points["a"]
                    self.door_dir = board_paths(self.root)["door"]
                    door = self.start_at_menu()
                    mounts.kill("a")
                    door.send(keys)
                    typed = keys
                    for text, then in steps:
                        door.wait_for(text, timeout=5)
                        door.send(then)
                        typed += then
                    t0 = time.monotonic()
                    self.assertEqual(door.wait_exit(timeout=6), code,
                                     door.dump())
                    took = time.monotonic() - t0
                    print("\n  %r after the mount went: exit %d %.2f s "
                          "after the last key" % (typed, code, took))
                    self.assertLess(took, 4)
                    modes = door.tty_local_modes()
                    self.assertTrue(modes & termios.ICANON and
                                    modes & termios.ECHO)
                    door.stop()
                    self.doors.remove(door)
                finally:
                    mounts.end()
                    shutil.rmtree(place, True)

if __name__ == "__main__":
    unittest.main()
