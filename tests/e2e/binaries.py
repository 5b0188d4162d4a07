"""Where the end-to-end tests find the programs they run.

Each program is named by a variable (VELNORA_BIN, MKBOARD_BIN, HOSTTREE_BIN,
VELNORA_FAULTS_BIN, VELNORA_TELNET_BIN) whose path may be relative to the directory the tests
were started in. With the variable unset the program is the one a source
checkout builds, build/<name> from the top of the tree (make test runs the
tests with every variable set, to its build's own programs). A program that
is not there fails the test that needs it: a run that could start nothing
says so rather than passing.
"""

import os

# The directory the tests were started in, which relative paths are taken
# from, whatever a test changes to later.
_STARTED_IN = os.getcwd()
_TOP = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

# Each variable and the program under build/ it stands for.
PROGRAMS = {
    "VELNORA_BIN": "velnora",
    "MKBOARD_BIN": "mkboard",
    "HOSTTREE_BIN": "hosttree",
    "VELNORA_FAULTS_BIN": "tests/velnora_faults",
    "VELNORA_TELNET_BIN": "velnora-telnet",
}


def binary(variable):
    """The absolute path of the program `variable` names (build/<program>
    when it is unset); fails the test when there is no such program."""
    given = os.environ.get(variable)
    if given:
        path = os.path.join(_STARTED_IN, given)
        named = "%s=%s" % (variable, given)
    else:
        path = os.path.join(_TOP, "build", PROGRAMS[variable])
        named = "%s is not set, and %s" % (variable, path)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise AssertionError(
            "%s: no such program (make test builds it and runs the tests "
            "with it; or name one in %s)" % (named, variable))
    return os.path.normpath(path)
