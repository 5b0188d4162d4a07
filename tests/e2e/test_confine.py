"""The door confined once started: what /proc shows of a running door, the
sysop's shell (Alt-J) reading beyond the board where the door beside it
cannot, and a session on each kind of line making no call the confinement
refuses (strace shows none)."""

import ctypes
import os
import re
import shutil
import stat
import subprocess
import unittest

from callerline import LineTest
from doorterm import mkboard

MENU_TEXT = "to send message,"
ALT_J = "\x1bj"
# linux/landlock.h: landlock_create_ruleset (the same number on every
# architecture) asked for its ABI version.
LANDLOCK_CREATE_RULESET = 444
LANDLOCK_CREATE_RULESET_VERSION = 1


def landlock_abi():
    libc = ctypes.CDLL(None, use_errno=True)
    v = libc.syscall(LANDLOCK_CREATE_RULESET, None, 0,
                     LANDLOCK_CREATE_RULESET_VERSION)
    return v if v > 0 else 0


def emulated():
    return bool(os.environ.get("VELNORA_EMULATOR"))


def status_fields(pid):
    with open("/proc/%d/status" % pid) as f:
        return dict(line.split(":\t", 1) for line in f.read().splitlines()
                    if ":\t" in line)


class Confinement(LineTest):
    def test_a_running_door_has_no_new_privileges_and_its_filter(self):
        if emulated():
            self.skipTest("under qemu-user /proc shows the emulator, which "
                          "passes no seccomp filter on")
        door = self.start_at_menu()
        fields = status_fields(door.proc.pid)
        self.assertEqual(fields["NoNewPrivs"].strip(), "1")
        if "Seccomp" not in fields:
            self.skipTest("this kernel has no seccomp")
        self.assertEqual(fields["Seccomp"].strip(), "2")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_the_sysops_shell_reads_beyond_the_board_the_door_cannot(self):
        if not landlock_abi():
            self.skipTest("this kernel has no Landlock: the door's files "
                          "are not fenced in")
        # Node 3's file is a link to a record outside the board: the door
        # would show its caller were it not confined.
        outside = os.path.join(self.tmp, "outside")
        os.mkdir(outside)
        record = os.path.join(outside, "WHOSON.3")
        mkboard("whoson", record, "Outside Caller", "1")
        os.symlink(record, os.path.join(self.mwork, "WHOSON.3"))
        go = os.path.join(self.tmp, "go")
        script = os.path.join(self.tmp, "sysop-shell")
        with open(script, "w") as f:
            f.write('#!/bin/sh\n'
                    'printf "shell read: %%s\\n" "$(head -c 14 %s)"\n'
                    'while [ ! -e %s ]; do sleep 0.05; done\n'
                    % (record, go))
        os.chmod(script, stat.S_IRWXU)
        door = self.start_at_menu(env=self.env(COMSPEC=script))
        self.assertIsNone(door.find("Outside Caller"), door.dump())
        door.send(ALT_J)
        door.wait_for("shell read: Outside Caller")
        open(go, "w").close()
        door.wait_for(MENU_TEXT)
        door.settle()
        self.assertIsNone(door.find("Outside Caller"), door.dump())
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def traced(self, log):
        """self.bin run under strace, every process it starts followed."""
        wrapper = os.path.join(self.tmp, "traced-door")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec strace -f -qq -o %s %s "$@"\n'
                    % (log, self.bin))
        os.chmod(wrapper, stat.S_IRWXU)
        self.bin = wrapper

    def refusals(self, log):
        with open(log, errors="replace") as f:
            return [line for line in f
                    if re.search(r"= -1 (EACCES|EPERM|EXDEV)|--- SIGSYS", line)]

    def test_a_session_of_each_kind_makes_no_refused_call(self):
        if emulated():
            self.skipTest("strace follows the emulator, not the door")
        linked = subprocess.run(["ldd", self.bin], capture_output=True,
                                text=True).stdout
        if "libasan" in linked:
            self.skipTest("the sanitizers' leak check does not work under "
                          "strace")
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (apt-get install strace)")
        real = self.bin
        for kind in ("local", "socket", "stdio pty", "stdio pipes",
                     "serial"):
            with self.subTest(kind=kind):
                self.bin = real
                for name in os.listdir(self.mwork):
                    if name.lower().startswith("page."):
                        os.remove(os.path.join(self.mwork, name))
                log = os.path.join(self.tmp, "strace-%s" % kind.replace(
                    " ", "-"))
                self.traced(log)
                if kind == "local":
                    door = self.start_at_menu(wrapper=())
                else:
                    if kind == "serial":
                        self.custom_drop(com_port=1, bps=38400)
                        door = self.on_serial()
                    elif kind == "socket":
                        self.custom_drop()
                        door = self.on_socket()
                    else:
                        self.custom_drop()
                        door = self.on_stdio(args=("-HANDLE", "0"),
                                             pty=kind == "stdio pty")
                    door.wait_for(MENU_TEXT)
                # A message to node 3 (a page file), then Q.
                door.settle()
                door.send("3")
                door.wait_for("Enter message to send to")
                door.send("hello\r")
                door.wait_for("has been sent to Node 3")
                door.send(" ")
                door.wait_for(MENU_TEXT)
                door.settle()
                door.send("q")
                self.assertIn(door.wait_exit(), (0,), door.dump())
                self.assertEqual(self.refusals(log), [], kind)


if __name__ == "__main__":
    unittest.main()
