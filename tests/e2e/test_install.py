"""The door as a sysop installs it: `cmake --install` into a staging
directory, then the installed velnora-run started as each board host starts
a door (its drop file in the host's own layout and place, its start
directory, its shell, its line: a cooked pty on standard input and output, a
socket handed over, a pty for a serial port), with the caller's screen read
back; the wrapper's refusals; the uninstall; the release tarball."""

import ctypes
import fcntl
import os
import shlex
import shutil
import socket
import struct
import subprocess
import tarfile
import tempfile
import termios
import unittest

from binaries import binary
from callerline import Caller

MENU = "to send message,"
BOARD = "Quorvale Station"
NOTICE = "taking standard input and output instead"
NAME = "Ada Quill"


def _build_dir():
    return os.path.dirname(binary("VELNORA_BIN"))


# A cross build's tests run its programs under qemu-user (VELNORA_EMULATOR):
# the installed and unpacked programs here are started as a board starts
# them, by their own names, which takes binfmt. tools/deb-check installs
# the package on a fresh Debian of the machine's own architecture.
EMULATED = "a cross build: the installed programs cannot be started here"


def install(destdir, prefix="/usr/local"):
    """cmake --install of the build the tests run, staged under destdir; its
    manifest goes beside the build's own, not over it."""
    build = _build_dir()
    subprocess.run(
        ["cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix,
         "-DCMAKE_INSTALL_COMPONENT=Unspecified",
         "-P", os.path.join(build, "cmake_install.cmake")],
        check=True, capture_output=True, env={**os.environ, "DESTDIR": destdir})
    return os.path.join(build, "install_manifest_Unspecified.txt")


def without_reading_every_file():
    """Drops root's power to read and search any file (a no-op for other
    users, who never had it) before the wrapper starts."""
    libc = ctypes.CDLL(None, use_errno=True)
    for cap in (1, 2):  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
        libc.prctl(24, cap, 0, 0, 0)  # PR_CAPBSET_DROP


def door32(comm, handle, bbsid, minutes, baud="38400"):
    return [comm, str(handle), baud, bbsid, "7", NAME, "AdaQ", "50",
            str(minutes), "1", "1"]


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.environ.get("VELNORA_EMULATOR"):
            raise unittest.SkipTest(EMULATED)
        cls.stage = tempfile.mkdtemp(prefix="velnora-install-")
        cls.destdir = os.path.join(cls.stage, "root")
        cls.manifest = install(cls.destdir)
        cls.bindir = os.path.join(cls.destdir, "usr", "local", "bin")
        cls.run_door = os.path.join(cls.bindir, "velnora-run")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, True)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velnora-host-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        # The board's drive C: and the door's directory in it, laid out by
        # the installed mkboard; drive_c tells velnora-run where C: is.
        self.root = os.path.join(self.tmp, "c")
        subprocess.run([os.path.join(self.bindir, "mkboard"), self.root],
                       check=True, capture_output=True)
        self.door_dir = os.path.join(self.root, "DOORS", "VELNORA")
        with open(os.path.join(self.door_dir, "drive_c"), "w") as f:
            f.write(self.root + "\r\n")
        self.stderr_path = os.path.join(self.tmp, "stderr")
        self.callers = []

    def tearDown(self):
        for c in self.callers:
            c.stop()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def env(self, **extra):
        # No DOOR_DRIVE_C: the wrapper sets it.
        env = {"PATH": "/usr/bin:/bin", "HOME": self.tmp, "TERM": "pc3",
               "LANG": "C.UTF-8", "ASAN_OPTIONS": "verify_asan_link_order=0"}
        env.update(extra)
        return env

    def drop(self, directory, name, lines, ending):
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write("".join(line + ending for line in lines).encode())
        return path

    def popen(self, argv, cwd, stdin, stdout, shell=None, env=None,
              pass_fds=(), preexec_fn=None):
        if shell:
            argv = [shell, "-c", " ".join(shlex.quote(a) for a in argv)]
        with open(self.stderr_path, "wb") as err:
            return subprocess.Popen(argv, cwd=cwd, env=env or self.env(),
                                    stdin=stdin, stdout=stdout, stderr=err,
                                    pass_fds=pass_fds, start_new_session=True,
                                    preexec_fn=preexec_fn)

    def on_pty(self, argv, cwd, shell=None, rows=24, env=None):
        """Standard input and output on a pty left as a host leaves it:
        cooked (echo, canonical input), the door's controlling terminal."""
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, 80, 0, 0))
        mode = termios.tcgetattr(slave)
        self.assertTrue(mode[3] & termios.ICANON and mode[3] & termios.ECHO)
        proc = self.popen(argv, cwd, slave, slave, shell=shell, env=env,
                          preexec_fn=lambda: fcntl.ioctl(
                              0, termios.TIOCSCTTY, 0))
        os.close(slave)
        c = Caller(proc, master, master, owned=[master])
        self.callers.append(c)
        return c

    def on_socket(self, argv, cwd, door_end, shell=None):
        fd = door_end.fileno()
        proc = self.popen(argv, cwd, subprocess.DEVNULL, subprocess.DEVNULL,
                          shell=shell, pass_fds=(fd,))
        door_end.close()
        return proc

    def reach_menu_and_quit(self, caller, host):
        try:
            caller.wait_for(MENU)
        except AssertionError as e:
            raise AssertionError("%s\n%s: stderr: %s" % (e, host,
                                                          self.stderr()))
        caller.settle()
        # One key, no Enter: the door put a cooked line into raw mode.
        caller.send("q")
        caller.wait_for(BOARD)
        self.assertEqual(caller.wait_exit(), 0, host + "\n" + self.stderr())
        self.assertNotIn("Cannot open", "\n".join(caller.rows()))
        self.assertNotIn("Could not find drive", "\n".join(caller.rows()))

    # -- the hosts -----------------------------------------------------------

    def test_hosts_with_the_caller_on_standard_input_and_output(self):
        host_root = os.path.join(self.tmp, "host")
        cases = (
            # host, drop-file dir (under the host), file, lines, line end,
            # start directory, arguments after velnora-run, shell, notice
            ("Synchronet stdio", "node1", "DOOR32.SYS",
             door32("0", -1, "Synchronet BBS for Linux  Version 3.22a", 45),
             "\n", "door", ["-NODE", "1", "-DROPFILE", "{drop}/"], None,
             False),
            # Mystic starts the door in its own root through /bin/sh, with
            # comm type 2 and handle 0 on a pty.
            ("Mystic", "temp1", "door32.sys",
             door32("2", 0, "Mystic 1.12 A48", 45), "\n", "host",
             ["--dir", "{door}", "-NODE", "1", "-DROPFILE", "{drop}/"],
             "/bin/sh", False),
            # ENiGMA: handle -1 and a fixed 546 minutes, CR LF, the board's
            # name on line 4, {dropFileDir} without a trailing slash; -1
            # names no descriptor on purpose, so no notice.
            ("ENiGMA", "drop/node1", "door32.sys",
             door32("2", -1, "wwiv", 546, baud="115200"), "\r\n", "door",
             ["-NODE", "1", "-DROPFILE", "{drop}"], None, False),
            # WWIV: all its drop files, lower case, comm type 0 with the
            # socket's number on line 2 and seconds on line 9, from the BBS
            # root through bash, on an 80x25 pty.
            ("WWIV stdio", "e/1/temp", "door32.sys",
             door32("0", 9, "WWIV 5.9.0", 2700), "\n", "host",
             ["--dir", "{door}", "-NODE", "1", "-DROPFILE", "{drop}"],
             "/bin/bash", False),
        )
        for host, sub, name, lines, ending, start, args, shell, notice in cases:
            with self.subTest(host=host):
                drop_dir = os.path.join(host_root, host.replace(" ", "_"), sub)
                path = self.drop(drop_dir, name, lines, ending)
                if host == "WWIV stdio":
                    self.drop(drop_dir, "chain.txt", ["1", "ADAQ", NAME],
                              "\n")
                before = open(path, "rb").read()
                cwd = self.door_dir if start == "door" else os.path.dirname(
                    drop_dir)
                argv = [self.run_door] + [
                    a.replace("{drop}", drop_dir).replace(
                        "{door}", self.door_dir) for a in args]
                caller = self.on_pty(argv, cwd, shell=shell,
                                     rows=25 if host == "WWIV stdio" else 24)
                self.reach_menu_and_quit(caller, host)
                self.assertEqual(NOTICE in self.stderr(), notice,
                                 self.stderr())
                # DOOR32.SYS is left as the host wrote it.
                self.assertEqual(open(path, "rb").read(), before)

    def test_each_hosts_node_data_through_the_wrapper(self):
        # The boards keep their nodes in files of their own. Synchronet
        # exports where they are to every door; the others give a door no
        # environment, so door.env beside sysop.cfg names them.
        tool = binary("HOSTTREE_BIN")
        mwork = os.path.join(self.root, "BBS", "MWORK")
        for name in os.listdir(mwork):
            os.remove(os.path.join(mwork, name))
        cases = (
            # host, drop-file dir (under the host), file, line 4, line end,
            # door.env lines ({host}: the board's tree), host environment,
            # start directory, arguments, shell, the caller on node 3
            ("synchronet", "node1", "DOOR32.SYS",
             "Synchronet BBS for Linux  Version 3.22a", "\n", [],
             {"SBBSCTRL": "{host}/ctrl", "SBBSDATA": "{host}/data",
              "SBBSNODE": "{host}/node1/", "SBBSNNUM": "1"},
             "door", ["-NODE", "1", "-DROPFILE", "{drop}/"], None,
             "Bob Byte"),
            ("wwiv", "e/1/temp", "door32.sys", "WWIV 5.9.0", "\n",
             ["VELNORA_HOST=wwiv", "VELNORA_HOST_DIR={host}"], {}, "host",
             ["--dir", "{door}", "-NODE", "1", "-DROPFILE", "{drop}"],
             "/bin/bash", "BOB BYTE"),
            ("mystic", "temp1", "door32.sys", "Mystic 1.12 A48", "\n",
             ["# Mystic's data path", "VELNORA_HOST=mystic",
              "VELNORA_HOST_DIR={host}/data"], {}, "host",
             ["--dir", "{door}", "-NODE", "1", "-DROPFILE", "{drop}/"],
             "/bin/sh", "Bob Byte"),
            # Talisman runs a script with the node as its only argument.
            ("talisman", "temp/1", "door32.sys", "Talisman v0.52", "\r\n",
             ["VELNORA_HOST=talisman", "VELNORA_HOST_DIR={host}/temp"], {},
             "host", None, None, "Bob Byte"),
        )
        for (host, sub, name, bbsid, ending, door_env, host_env, start, args,
             shell, on_node_3) in cases:
            with self.subTest(host=host):
                tree = os.path.join(self.tmp, "board-" + host)
                subprocess.run([tool, host, tree], check=True,
                               capture_output=True)
                fill = lambda t: t.replace("{host}", tree).replace(
                    "{drop}", os.path.join(tree, sub)).replace(
                    "{door}", self.door_dir)
                with open(os.path.join(self.door_dir, "door.env"), "w") as f:
                    f.write("".join(fill(line) + "\n" for line in door_env))
                drop_dir = os.path.join(tree, sub)
                comm, handle = ("2", 0) if host == "mystic" else ("0", -1)
                # WWIV writes seconds on line 9.
                self.drop(drop_dir, name, door32(
                    comm, handle, bbsid, 2700 if host == "wwiv" else 45),
                    ending)
                if args is None:
                    script = os.path.join(self.tmp, "velnora-talisman.sh")
                    with open(script, "w") as f:
                        f.write('#!/bin/sh\nexec %s --dir %s -NODE "$1" '
                                '-DROPFILE "%s/$1"\n' % (
                                    self.run_door, self.door_dir,
                                    os.path.join(tree, "temp")))
                    os.chmod(script, 0o755)
                    argv = [script, "1"]
                else:
                    argv = [self.run_door] + [fill(a) for a in args]
                cwd = self.door_dir if start == "door" else tree
                env = self.env(**{k: fill(v) for k, v in host_env.items()})
                caller = self.on_pty(argv, cwd, shell=shell, env=env)
                try:
                    caller.wait_for(on_node_3)
                except AssertionError as e:
                    raise AssertionError("%s\n%s: stderr: %s" % (
                        e, host, self.stderr()))
                row = [r for r in caller.rows() if on_node_3 in r][0]
                self.assertTrue(row.lstrip().startswith("3 "), row)
                self.assertIn("In A Door", row)
                self.reach_menu_and_quit(caller, host)

    def test_relative_host_directories_from_where_they_were_given(self):
        # door.env's from the door's directory, the board's environment's
        # from where the board started velnora-run (its BBS tree here),
        # though the door then works in the main work directory. The
        # Talisman tree is in the door's directory, as drive_c might be.
        tool = binary("HOSTTREE_BIN")
        mwork = os.path.join(self.root, "BBS", "MWORK")
        for name in os.listdir(mwork):
            os.remove(os.path.join(mwork, name))
        cases = (
            # host, door.env lines, the board's environment, node 3 shows,
            # standard error says
            ("talisman", ["VELNORA_HOST=talisman",
                          "VELNORA_HOST_DIR=board-talisman/temp"], {},
             "Bob Byte", ""),
            ("synchronet", [], {"SBBSCTRL": "ctrl", "SBBSDATA": "data"},
             "Bob Byte", ""),
            ("wwiv", ["VELNORA_HOST=wwiv"], {"VELNORA_HOST_DIR": "."},
             "BOB BYTE", ""),
            ("talisman", ["VELNORA_HOST=talisman",
                          "VELNORA_HOST_DIR=../gone/temp"], {},
             "Waiting for a caller",
             "velnora: VELNORA_HOST_DIR=../gone/temp: {door}/../gone/temp "
             "is not a directory\n"),
        )
        for host, door_env, host_env, on_node_3, said in cases:
            with self.subTest(host=host, door_env=door_env):
                tree = os.path.join(
                    self.door_dir if host == "talisman" else self.tmp,
                    "board-" + host)
                shutil.rmtree(tree, True)
                subprocess.run([tool, host, tree], check=True,
                               capture_output=True)
                fill = lambda t: t.replace("{door}", self.door_dir)
                with open(os.path.join(self.door_dir, "door.env"), "w") as f:
                    f.write("".join(fill(line) + "\n" for line in door_env))
                drop_dir = os.path.join(tree, "node1")
                self.drop(drop_dir, "DOOR32.SYS",
                          door32("0", -1, "a board", 45), "\n")
                argv = [self.run_door, "--dir", self.door_dir, "-NODE", "1",
                        "-DROPFILE", drop_dir]
                caller = self.on_pty(argv, tree, env=self.env(**host_env))
                caller.wait_for(MENU)
                caller.settle()
                row = [r for r in caller.rows()
                       if r.lstrip().startswith("3 ")][0]
                self.assertIn(on_node_3, row, self.stderr())
                self.reach_menu_and_quit(caller, host)
                self.assertEqual(self.stderr(), fill(said))

    def test_hosts_that_hand_over_the_socket(self):
        cases = (
            # host, comm type on line 1, line 4, minutes, hand it with
            # -HANDLE too, shell
            ("Synchronet socket", "2", "Synchronet BBS for Linux  Version "
             "3.22a", 45, True, None),
            # WWIV's DOOR32 (Socket) mode: comm type 0 all the same; the
            # recipe passes -HANDLE %H.
            ("WWIV socket", "0", "WWIV 5.9.0", 2700, True, "/bin/bash"),
        )
        for host, comm, bbsid, minutes, handle_arg, shell in cases:
            with self.subTest(host=host):
                door_end, caller_end = socket.socketpair()
                fd = door_end.fileno()
                drop_dir = os.path.join(self.tmp, host.replace(" ", "_"))
                self.drop(drop_dir, "door32.sys",
                          door32(comm, fd, bbsid, minutes), "\n")
                argv = [self.run_door, "-NODE", "1", "-DROPFILE", drop_dir]
                if handle_arg:
                    argv += ["-HANDLE", str(fd)]
                proc = self.on_socket(argv, self.door_dir, door_end,
                                      shell=shell)
                c = caller_end.detach()
                caller = Caller(proc, c, c, telnet=True, owned=[c])
                self.callers.append(caller)
                self.reach_menu_and_quit(caller, host)

    def test_a_modem_on_a_serial_port(self):
        mkboard = os.path.join(self.bindir, "mkboard")
        cases = (
            # drop file mkboard writes, its port, extra arguments for the
            # door, the device's variable
            ("DOOR.SYS", "1", [], "DOOR_COM1"),
            ("DORINFO1.DEF", "2", [], "DOOR_COM2"),
            ("CHAIN.TXT", "2", [], "DOOR_COM2"),
            ("SFDOORS.DAT", "3", [], "DOOR_COM3"),
            ("CALLINFO.BBS", "2", [], "DOOR_COM2"),
            ("EXITINFO.BBS", "1", [], "DOOR_COM1"),
            # DOOR32.SYS: comm type 1 and the open port's descriptor.
            ("DOOR32.SYS", "1", [], None),
            # -PORT COM1 forces COM1 over the drop file's COM2.
            ("DOOR.SYS", "2", ["-PORT", "COM1"], "DOOR_COM1"),
        )
        for name, port, extra, variable in cases:
            with self.subTest(drop=name, port=port, extra=extra):
                node = os.path.join(self.tmp, "node1")
                shutil.rmtree(node, True)
                os.makedirs(node)
                master, slave = os.openpty()
                line = ["--com", port, "--bps", "19200"]
                if variable is None:
                    line += ["--handle", str(slave)]
                subprocess.run([mkboard, "dropfile", name, node, "45", "1",
                                *line], check=True, capture_output=True)
                env = self.env(**({variable: os.ttyname(slave)}
                                  if variable else {}))
                proc = self.popen(
                    [self.run_door, "-NODE", "1", "-DROPFILE", node, *extra],
                    self.door_dir, subprocess.DEVNULL, subprocess.DEVNULL,
                    env=env, pass_fds=(slave,))
                caller = Caller(proc, master, master, owned=[master, slave])
                self.callers.append(caller)
                self.reach_menu_and_quit(caller, name)

    def test_the_wrapper_becomes_the_door(self):
        # Hosts signal the program they started: that must be the door.
        door_end, caller_end = socket.socketpair()
        fd = door_end.fileno()
        self.drop(self.tmp, "DOOR32.SYS", door32("2", fd, BOARD, 45), "\n")
        proc = self.on_socket([self.run_door, "-DROPFILE", self.tmp],
                              self.door_dir, door_end)
        c = caller_end.detach()
        caller = Caller(proc, c, c, telnet=True, owned=[c])
        self.callers.append(caller)
        caller.wait_for(MENU)
        self.assertEqual(os.readlink("/proc/%d/exe" % proc.pid),
                         os.path.join(self.bindir, "velnora"))
        os.kill(proc.pid, 1)
        self.assertEqual(caller.wait_exit(), 1)

    def test_each_program_s_help_on_standard_output(self):
        for program, start in (("velnora", "AVALIABLE COMMAND LINE OPTIONS"),
                               ("velnora-run", "usage: velnora-run "),
                               ("mkboard", "usage: mkboard DIR "),
                               ("velnora-telnet", "usage: velnora-telnet ")):
            for word in ("--help", "-h"):
                with self.subTest(program=program, word=word):
                    # From a directory with no sysop.cfg and no drop file:
                    # the help needs neither.
                    run = subprocess.run(
                        [os.path.join(self.bindir, program), word],
                        cwd=self.tmp, env=self.env(), capture_output=True,
                        text=True, stdin=subprocess.DEVNULL, timeout=10)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertTrue(run.stdout.startswith(start), run.stdout)
                    self.assertEqual(run.stderr, "")

    # -- what the wrapper refuses ----------------------------------------------

    def test_wrong_settings_are_reported_before_the_door_starts(self):
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere)
        not_a_dir = os.path.join(self.tmp, "file")
        open(not_a_dir, "w").close()
        cases = (
            # arguments, drive_c file's text (None: none), environment,
            # what stderr says
            (["--dir", elsewhere], None, {}, "no sysop.cfg in the door's "
             "directory " + elsewhere),
            ([], None, {}, "no sysop.cfg in the door's directory"),
            (["--dir", self.door_dir], not_a_dir, {},
             "drive C: is to be %s, which is not a directory" % not_a_dir),
            (["--dir", self.door_dir, "--drive-c", "/nowhere/at/all"],
             self.root, {}, "drive C: is to be /nowhere/at/all"),
            (["--dir", self.door_dir], "", {}, "drive_c in"),
            (["--dir", self.door_dir], None, {"DOOR_DRIVE_C": not_a_dir},
             "DOOR_DRIVE_C=%s is not a directory" % not_a_dir),
            # The wrapper's options come first; a value left out is
            # reported, not taken from the door's options.
            (["--dir"], None, {}, "--dir needs a directory"),
            (["--drive-c"], None, {}, "--drive-c needs a directory"),
            # An empty one is no directory either, not the start directory.
            (["--dir", self.door_dir, "--drive-c", ""], None, {},
             "--drive-c needs a directory"),
        )
        drive_c = os.path.join(self.door_dir, "drive_c")
        for args, text, env, message in cases:
            with self.subTest(args=args, drive_c=text, env=env):
                os.remove(drive_c) if os.path.exists(drive_c) else None
                if text is not None:
                    with open(drive_c, "w") as f:
                        f.write(text + "\n")
                run = subprocess.run(
                    [self.run_door, *args] + (["-NODE", "1"] if len(args) != 1
                                              else []), cwd=elsewhere,
                    env=self.env(**env), capture_output=True, text=True,
                    stdin=subprocess.DEVNULL, timeout=10)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn("velnora-run: " + message, run.stderr)
                # The door never ran: it would have said it found no drop
                # file.
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.stderr.count("\n"), 1, run.stderr)

    def test_door_env_lines_it_refuses(self):
        marker = os.path.join(self.tmp, "ran")
        cases = (
            # door.env's text, what stderr says
            ("PATH=/tmp\n", "door.env line 1: PATH is not one of the "
             "door's settings"),
            ("# the board\nLD_PRELOAD=/tmp/x.so\n", "door.env line 2: "
             "LD_PRELOAD is not"),
            ("VELNORA_HOST=wwiv\r\nVELNORA_HOST_DIR\r\n", "door.env line "
             "2: not NAME=value"),
            ("DOOR_DRIVE_D=/nowhere/at/all\n", "door.env line 1: "
             "DOOR_DRIVE_D=/nowhere/at/all is not a directory"),
            # The value is taken as it stands: nothing in it is run.
            ("DOOR_DRIVE_E=$(touch %s)\n" % marker, "DOOR_DRIVE_E=$(touch "
             "%s) is not a directory" % marker),
            ("DOOR_DRIVE_E=`touch %s`\n" % marker, "is not a directory"),
            # Blanks around the = are named where the sysop can see them.
            ("DOOR_DRIVE_C = /tmp\n", 'door.env line 1: a blank before the '
             '= in "DOOR_DRIVE_C = /tmp" (write NAME=value, with no '
             'blanks)'),
            # A line of blanks and an indented comment are skipped: the
            # line after them is the one refused.
            ("   \n\t# drive D: is the file base\nDOOR_DRIVE_D=/nowhere\n",
             "door.env line 3: DOOR_DRIVE_D=/nowhere is not a directory"),
            # CR-only line ends would run the settings into one line.
            ("VELNORA_HOST=dos\rDOOR_COM1=%s\r" % marker, "door.env line 1: "
             "a CR inside the line (CR-only line ends)"),
        )
        for text, message in cases:
            with self.subTest(door_env=text):
                with open(os.path.join(self.door_dir, "door.env"), "w") as f:
                    f.write(text)
                run = subprocess.run(
                    [self.run_door, "--dir", self.door_dir, "-NODE", "1"],
                    cwd=self.tmp, env=self.env(), capture_output=True,
                    text=True, stdin=subprocess.DEVNULL, timeout=10)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertTrue(run.stderr.startswith("velnora-run: "),
                                run.stderr)
                self.assertIn(message, run.stderr)
                self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
                self.assertEqual(run.stdout, "")
                self.assertFalse(os.path.exists(marker))

    def test_settings_files_it_cannot_take(self):
        # door.env and drive_c as the shell would read them wrong or not at
        # all: each is one line and exit 1, never the door without them.
        marker = os.path.join(self.tmp, "ran")

        def write(data):
            def make(path):
                with open(path, "wb") as f:
                    f.write(data)
            return make

        def fifo(path):
            os.mkfifo(path)

        def unreadable(path):
            write(b"DOOR_DRIVE_D=/tmp\n")(path)
            os.chmod(path, 0)

        def dangling(path):
            os.symlink(os.path.join(self.tmp, "gone"), path)

        # A value of 4095 bytes is taken (the drive then is no directory),
        # one of 4096 is not.
        at_limit = b"DOOR_DRIVE_D=/" + b"d" * 4094 + b"\n"
        long_value = b"DOOR_DRIVE_D=/" + b"d" * 4095 + b"\n"
        cases = (
            # the file, how it is made, what stderr says after its name
            ("door.env", unreadable, "cannot read door.env in "),
            ("door.env", fifo, " is not a regular file"),
            ("drive_c", fifo, " is not a regular file"),
            ("door.env", dangling, " is a symbolic link to nothing"),
            ("door.env", write(b"DOOR_DRIVE_D=/srv/a\0/etc\n"),
             " holds a NUL byte"),
            ("drive_c", write(self.root.encode() + b"\0\n"),
             " holds a NUL byte"),
            ("door.env", write(b"\xef\xbb\xbfDOOR_DRIVE_D=/tmp\n"),
             " begins with a byte-order mark"),
            ("drive_c", write(b"\xef\xbb\xbf" + self.root.encode() + b"\n"),
             " begins with a byte-order mark"),
            ("door.env", write(b"\xff\xfeD\0=\0"),
             " begins with a byte-order mark"),
            ("door.env", write(at_limit), "door.env line 1: DOOR_DRIVE_D=/"
             + "d" * 4094 + " is not a directory"),
            ("door.env", write(long_value), "door.env line 1: the value of "
             "DOOR_DRIVE_D is longer than 4095 bytes"),
            # More than exec can pass in one variable.
            ("door.env", write(b"VELNORA_HOST_DIR=/" + b"h" * 200000),
             "door.env line 1: the value of VELNORA_HOST_DIR is longer"),
        )
        for name, make, message in cases:
            with self.subTest(file=name, said=message):
                for old in ("door.env", "drive_c"):
                    path = os.path.join(self.door_dir, old)
                    if os.path.lexists(path):
                        os.remove(path)
                with open(os.path.join(self.door_dir, "drive_c"), "w") as f:
                    f.write(self.root + "\n")
                path = os.path.join(self.door_dir, name)
                if os.path.lexists(path):
                    os.remove(path)
                make(path)
                # Root reads any file: the wrapper runs without that power,
                # so an unreadable file is one to it too.
                run = subprocess.run(
                    [self.run_door, "--dir", self.door_dir, "-NODE", "1",
                     "-DROPFILE", marker], cwd=self.tmp, env=self.env(),
                    capture_output=True, text=True, errors="replace",
                    stdin=subprocess.DEVNULL, timeout=10,
                    preexec_fn=without_reading_every_file)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertTrue(run.stderr.startswith("velnora-run: "),
                                run.stderr)
                self.assertIn(message, run.stderr)
                self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
                self.assertNotIn("\ufffd", run.stderr)
                self.assertEqual(run.stdout, "")
                os.remove(path)

    def test_a_linked_sysop_cfg_is_the_door_s(self):
        # The door reads sysop.cfg through a symbolic link; the wrapper
        # takes one too, and still refuses a link to nothing or to a FIFO.
        drop_dir = os.path.join(self.tmp, "node1")
        self.drop(drop_dir, "DOOR32.SYS", door32("0", -1, BOARD, 45), "\n")
        shared = os.path.join(self.tmp, "shared")
        os.makedirs(shared)
        cfg = os.path.join(self.door_dir, "SYSOP.CFG")
        os.rename(cfg, os.path.join(shared, "sysop.cfg"))
        os.mkfifo(os.path.join(shared, "fifo"))
        cases = (
            # where the link points, whether the door starts
            ("../../../shared/sysop.cfg", True),
            (os.path.join(shared, "sysop.cfg"), True),
            (os.path.join(shared, "gone"), False),
            (os.path.join(shared, "fifo"), False),
        )
        for to, reaches in cases:
            with self.subTest(link=to):
                os.symlink(to, cfg)
                try:
                    argv = [self.run_door, "--dir", self.door_dir,
                            "-DROPFILE", drop_dir]
                    if reaches:
                        self.reach_menu_and_quit(
                            self.on_pty(argv, self.tmp), to)
                        continue
                    run = subprocess.run(argv, cwd=self.tmp, env=self.env(),
                                         capture_output=True, text=True,
                                         stdin=subprocess.DEVNULL, timeout=10)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn("velnora-run: no sysop.cfg in the door's "
                                  "directory", run.stderr)
                finally:
                    os.remove(cfg)

    def test_drive_c_argument_and_file_both_reach_the_door(self):
        # The caller's screen shows the node list only when drive C: is
        # the board: the argument wins over a drive_c file naming elsewhere.
        elsewhere = os.path.join(self.tmp, "empty")
        os.makedirs(elsewhere)
        drop_dir = os.path.join(self.tmp, "node1")
        self.drop(drop_dir, "DOOR32.SYS", door32("0", -1, BOARD, 45), "\n")
        door = ["--dir", self.door_dir]
        cases = (
            # arguments, drive_c's line, the start directory, reaches menu
            ([], self.root, self.door_dir, True),
            (["--drive-c", self.root], elsewhere, self.door_dir, True),
            ([], elsewhere, self.door_dir, False),
            # A relative drive_c line is the door directory's; a relative
            # --drive-c the start directory's.
            (door, "../..", self.tmp, True),
            (door + ["--drive-c", "c"], elsewhere, self.tmp, True),
        )
        for args, drive_c, cwd, reaches in cases:
            with self.subTest(args=args, drive_c=drive_c):
                with open(os.path.join(self.door_dir, "drive_c"), "w") as f:
                    f.write(drive_c + "\n")
                caller = self.on_pty(
                    [self.run_door, *args, "-DROPFILE", drop_dir], cwd)
                if reaches:
                    self.reach_menu_and_quit(caller, str(args))
                else:
                    caller.wait_for("Could not find path for mwork "
                                    "directory!!!")
                    caller.send("x")
                    self.assertEqual(caller.wait_exit(), 1)

    # -- the installed files -------------------------------------------------

    def test_installed_files_manual_and_uninstall(self):
        prefix = os.path.join(self.destdir, "usr", "local")
        for rel in ("bin/velnora", "bin/mkboard", "bin/velnora-run",
                    "bin/velnora-telnet",
                    "share/man/man1/velnora.1",
                    "share/man/man1/velnora-run.1",
                    "share/man/man1/mkboard.1",
                    "share/man/man1/velnora-telnet.1",
                    "share/man/man5/door.cfg.5",
                    "share/doc/velnora/README.md",
                    "share/doc/velnora/docs/README.md",
                    "share/doc/velnora/docs/pictures/whos-on.svg",
                    "share/doc/velnora/examples/door.cfg",
                    "share/doc/velnora/examples/sysop.cfg"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, rel)), rel)
        ldd = subprocess.run(["ldd", os.path.join(prefix, "bin", "velnora")],
                             capture_output=True, text=True).stdout
        self.assertNotIn("libtelnet", ldd)
        self.assertNotIn("libz", ldd)
        def man(page):
            return subprocess.run(
                ["man", "-l", os.path.join(prefix, "share/man", page)],
                cwd=os.path.join(prefix, "share/man"),
                capture_output=True, text=True, env={**os.environ,
                                                     "MANWIDTH": "80",
                                                     "MANPAGER": "cat",
                                                     "PAGER": "cat"})
        # Each page its own, with what it must hold; velnora(1) points to
        # the others.
        for page, words in (
                ("man1/velnora.1",
                 ("OPTIONS", "DOOR.CFG", "ENVIRONMENT", "FILES",
                  "EXIT STATUS", "DOOR_DRIVE_C", "VELNORA_HOST_DIR",
                  "VELNORA_WWIV_SCRATCH", "SBBSCTRL", "-CFGFILE",
                  "door.env", "hangup.now", "DOOR_COM1", "velnora-run(1)",
                  "door.cfg(5)", "mkboard(1)")),
                ("man1/velnora-run.1",
                 ("VELNORA-RUN(1)", "--dir", "--drive-c", "drive_c",
                  "door.env", "EXIT STATUS", "velnora(1)")),
                ("man5/door.cfg.5",
                 ("DOOR.CFG(5)", "InactivityTimeout", "LogFileName",
                  "CallerCharset", "LiveNodes", "Default: 200")),
                ("man1/velnora-telnet.1", ("MKBOARD(1)",))):
            shown = man(page)
            if shown.returncode != 0:
                continue
            with self.subTest(page=page):
                for word in words:
                    self.assertIn(word, shown.stdout)
                self.assertNotIn("LogFileName, DisableLogging, Swapping",
                                 shown.stdout)

        # A second staging, taken away again: nothing of the door is left.
        other = os.path.join(self.tmp, "stage")
        manifest = install(other, "/opt/velnora")
        # Each page names the paths of its own install.
        man1 = os.path.join(other, "opt/velnora/share/man/man1")
        for page, path in (("velnora.1", "/opt/velnora/bin/velnora-run"),
                           ("velnora.1", "/opt/velnora/share/doc/velnora/"
                            "examples/door.cfg"),
                           ("velnora-run.1", "/opt/velnora/bin/velnora-run"),
                           ("../man5/door.cfg.5", "/opt/velnora/share/doc/"
                            "velnora/examples/door.cfg"),
                           ("mkboard.1", "/opt/velnora/bin/velnora")):
            with open(os.path.join(man1, page)) as f:
                text = f.read()
            self.assertIn(path, text, page)
            self.assertNotIn("/usr/local", text, page)
        subprocess.run(
            ["cmake", "-DMANIFEST=" + manifest, "-P",
             os.path.join(_build_dir(), "uninstall.cmake")],
            check=True, capture_output=True, env={**os.environ,
                                                  "DESTDIR": other})
        left = [os.path.join(d, f) for d, _, files in os.walk(other)
                for f in files]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(
            os.path.join(other, "opt/velnora/share/doc/velnora")))


class ReleaseTarball(unittest.TestCase):
    def test_unpacked_tarball_runs_the_door(self):
        build = _build_dir()
        if os.environ.get("VELNORA_EMULATOR"):
            self.skipTest(EMULATED)
        made = subprocess.run(["cmake", "--build", build, "--target", "dist"],
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        tarball = [line for line in made.stdout.splitlines()
                   if line.endswith(".tar.gz")][-1]
        tmp = tempfile.mkdtemp(prefix="velnora-dist-")
        self.addCleanup(shutil.rmtree, tmp, True)
        with tarfile.open(tarball) as t:
            t.extractall(tmp)
        (top,) = os.listdir(tmp)
        door_dir = os.path.join(tmp, top)
        # A remote caller can be tried from the tarball alone.
        for name in ("velnora-telnet", "mkboard.1", "velnora.1",
                     "velnora-run.1", "door.cfg.5", "docs/README.md"):
            self.assertTrue(os.path.isfile(os.path.join(door_dir, name)), name)
        self.assertEqual(subprocess.run(
            [os.path.join(door_dir, "velnora-telnet"), "--help"],
            capture_output=True).returncode, 0)
        # As the README says: the samples copied, drive_c written.
        root = os.path.join(tmp, "c")
        subprocess.run([os.path.join(door_dir, "mkboard"), root], check=True,
                       capture_output=True)
        shutil.copy(os.path.join(door_dir, "sysop.cfg.sample"),
                    os.path.join(door_dir, "sysop.cfg"))
        shutil.copy(os.path.join(door_dir, "door.cfg.sample"),
                    os.path.join(door_dir, "door.cfg"))
        with open(os.path.join(door_dir, "drive_c"), "w") as f:
            f.write(root + "\n")
        ldd = subprocess.run(["ldd", os.path.join(door_dir, "velnora")],
                             capture_output=True, text=True).stdout
        self.assertNotIn("libtelnet", ldd)
        # Started from elsewhere, as a board's menu would: the wrapper finds
        # sysop.cfg beside itself. The caller on a socket, its drop file
        # from the unpacked mkboard.
        door_end, caller_end = socket.socketpair()
        fd = door_end.fileno()
        node = os.path.join(tmp, "node1")
        os.makedirs(node)
        subprocess.run([os.path.join(door_dir, "mkboard"), "dropfile",
                        "DOOR32.SYS", node, "45", "1", "--socket", str(fd)],
                       check=True, capture_output=True)
        proc = subprocess.Popen(
            [os.path.join(door_dir, "velnora-run"), "-N", "1", "-DROPFILE",
             node], cwd=tmp, env={"PATH": "/usr/bin:/bin"},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, pass_fds=(fd,), start_new_session=True)
        door_end.close()
        c = caller_end.detach()
        caller = Caller(proc, c, c, telnet=True, owned=[c])
        self.addCleanup(caller.stop)
        caller.wait_for(MENU)
        self.assertIn("JOHN SMITH", "\n".join(caller.rows()))
        caller.send("q")
        self.assertEqual(caller.wait_exit(), 0, proc.stderr.read())


if __name__ == "__main__":
    unittest.main()
