"""Runs one end-to-end module as ctest runs it, and says in its exit code
what became of it: 0 when every test passed, 1 when one failed (or the
module could not be loaded), and SKIPPED when none failed but one or more
were skipped (a tool they need, telnet or faketime, not installed), so
that ctest reports the module as skipped rather than passed. The output is
unittest's own, with the skipped tests and why listed at the end.

    /usr/bin/python3 run_module.py test_line_telnet
"""

import sys
import unittest

# The exit code ctest takes as "skipped" (SKIP_RETURN_CODE in
# tests/CMakeLists.txt): the Automake convention.
SKIPPED = 77


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: run_module.py <module>\n")
        return 2
    run = unittest.main(module=None, argv=[argv[0], "-v", argv[1]],
                        exit=False)
    result = run.result
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        sys.stderr.write("\n%d skipped, so the module is reported as "
                         "skipped:\n" % len(result.skipped))
        for test, why in result.skipped:
            sys.stderr.write("  %s: %s\n" % (test.id(), why))
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
