"""A module whose tests skip (telnet or faketime not installed) is
reported by ctest as skipped, never as passed: run_module.py's exit code
says what became of the module, and every e2e test ctest knows runs
through it with that code as its SKIP_RETURN_CODE."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from binaries import binary

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "run_module.py")

PASS = "    def test_a(self):\n        pass\n"
SKIP = "    def test_b(self):\n        self.skipTest('no telnet')\n"
FAIL = "    def test_c(self):\n        self.fail('wrong')\n"
SKIP_CLASS = ("    @classmethod\n    def setUpClass(cls):\n"
              "        raise unittest.SkipTest('no faketime')\n")


def module(*bodies):
    return ("import unittest\n\n\nclass T(unittest.TestCase):\n" +
            "".join(bodies))


class Runner(unittest.TestCase):
    def run_module(self, text):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "test_sample.py"), "w") as f:
                f.write(text)
            env = dict(os.environ, PYTHONPATH=tmp)
            return subprocess.run([sys.executable, RUNNER, "test_sample"],
                                  cwd=tmp, env=env, capture_output=True,
                                  text=True, timeout=60)

    def test_exit_code_says_passed_skipped_or_failed(self):
        cases = [
            # what the module's tests do, the exit code
            ("all pass", module(PASS), 0),
            ("one skips", module(PASS, SKIP), 77),
            ("the class skips", module(SKIP_CLASS, PASS), 77),
            ("one fails, one skips", module(PASS, SKIP, FAIL), 1),
            ("it cannot be loaded", "import no_such_module_here\n", 1),
        ]
        for what, text, code in cases:
            with self.subTest(what):
                run = self.run_module(text)
                self.assertEqual(run.returncode, code, run.stderr)
                if code == 77:
                    self.assertIn("no ", run.stderr.split("skipped:")[-1])

    def test_ctest_runs_every_module_through_the_runner(self):
        build = os.path.dirname(binary("VELNORA_BIN"))
        while not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            parent = os.path.dirname(build)
            self.assertNotEqual(parent, build, "no build directory")
            build = parent
        shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        tests = [t for t in json.loads(shown.stdout)["tests"]
                 if t["name"].startswith("e2e.")]
        self.assertTrue(tests, "ctest knows no e2e test")
        for t in tests:
            with self.subTest(t["name"]):
                props = {p["name"]: p["value"] for p in t["properties"]}
                self.assertEqual(props.get("SKIP_RETURN_CODE"), 77)
                here = props["WORKING_DIRECTORY"]
                self.assertIn(os.path.realpath(RUNNER),
                              [os.path.realpath(os.path.join(here, a))
                               for a in t["command"]])


if __name__ == "__main__":
    unittest.main()
