"""The end-to-end tests, run from the top of the tree: python3 -m unittest
tests/e2e/test_menu.py, python3 -m unittest discover tests/e2e, or
python3 -m unittest for them all (tests/README.md).

The tests import their helpers (doorterm, callerline, ...) by their own
names, as they do when run from this directory (as make test runs them):
this directory goes on the import path first.
"""

import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))
if _HERE not in sys.path:
    sys.path.insert(0, _HERE)

try:
    import pyte  # noqa: F401
except ImportError:
    raise ImportError(
        "the end-to-end tests read the door's screens through pyte, which %s "
        "does not have: run them with /usr/bin/python3 (Debian's "
        "python3-pyte, which make test installs)" % sys.executable) from None
