"""The sample-board tool's refusals: an existing board and bad arguments."""

import os
import subprocess
import tempfile
import unittest

from binaries import binary
from doorterm import board_paths


class MkBoard(unittest.TestCase):
    def setUp(self):
        self.tool = binary("MKBOARD_BIN")
        tmp = tempfile.TemporaryDirectory(prefix="velnora-mkboard-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def run_tool(self, *args):
        return subprocess.run([self.tool, *args], capture_output=True,
                              text=True)

    def test_refuses_to_lay_a_board_over_an_existing_one(self):
        root = os.path.join(self.tmp, "c")
        self.assertEqual(self.run_tool(root).returncode, 0)
        page = os.path.join(board_paths(root)["mwork"], "page.002")
        with open(page, "wb") as f:
            f.write(b"kept")
        again = self.run_tool(root)
        self.assertEqual(again.returncode, 1)
        self.assertIn("already holds a board", again.stderr)
        with open(page, "rb") as f:
            self.assertEqual(f.read(), b"kept")

    def test_bad_arguments_print_usage_and_exit_2(self):
        out = os.path.join(self.tmp, "rec")
        cases = [
            (),
            ("a", "b"),
            ("whoson", out, "NAME"),
            ("whoson", out, "NAME", "x3"),
            ("whoson", out, "NAME", "65536"),
            ("whoson", out, "N" * 32, "3"),
            ("questions", out, "L" * 16),
            ("guests", out, "G" * 40),
            ("answers", out, *(["a"] * 32)),
            ("dropfile", "DOOR.SYS"),
            ("dropfile", "DOOR.SY", self.tmp),
            ("dropfile", "DOOR.SYS", self.tmp, "x"),
            ("dropfile", "DOOR.SYS", self.tmp, "60", "0"),
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage:", result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_remote_callers_it_cannot_write(self):
        d = self.tmp
        cases = [
            # arguments, what stderr says
            (("DOOR.SYS", d, "--bps", "9600"), "--bps is the rate of a remote"),
            (("DOOR.SYS", d, "--handle", "5"), "--handle is a serial port's"),
            (("DOOR32.SYS", d, "--com", "1"), "add --handle FD"),
            (("DOOR.SYS", d, "--socket", "5", "--com", "1"), "not both"),
            (("EXITINFO.BBS", d, "--com", "2"), "names no port"),
            (("EXITINFO.BBS", d, "--com", "1", "--bps", "230400"),
             "no rate of 230400"),
            (("DOOR.SYS", d, "--com", "0"), "COM port \"0\""),
            (("DOOR.SYS", d, "--com"), "--com needs a value"),
            (("DOOR.SYS", d, "--socket", "x"), "socket descriptor \"x\""),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_tool("dropfile", *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(os.listdir(d), [])

    def test_the_hint_names_a_door_that_runs(self):
        result = self.run_tool(os.path.join(self.tmp, "c"))
        self.assertEqual(result.returncode, 0)
        command = result.stdout.splitlines()[-1].split()
        door = command[-2]
        self.assertEqual(command[-1], "local")
        self.assertTrue(os.path.isabs(door), result.stdout)
        self.assertTrue(os.access(door, os.X_OK), result.stdout)

    def test_a_31_byte_name_fills_the_field_without_a_nul(self):
        out = os.path.join(self.tmp, "WHOSON.3")
        name = "N" * 31
        self.assertEqual(self.run_tool("whoson", out, name, "515").returncode,
                         0)
        with open(out, "rb") as f:
            record = f.read()
        self.assertEqual(record, name.encode() + b"\x03\x02" + bytes(95))


if __name__ == "__main__":
    unittest.main()
