"""The kit's configuration surface on the real door: door.cfg read only when
the door is started with arguments, its SystemName and SysopName in local
mode, a custom drop file's caller on the status line, DoorDir as the place
sysop.cfg is read, each status-line style, InactivityTimeout, and the
command line's help and missing-parameter message."""

import os
import shutil
import subprocess
import time
import unittest

from doorterm import DoorTest, dos_text, mkboard

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_CFG = os.path.join(HERE, "..", "..", "tools", "door.cfg")
NO_DROP_FILE = "Unable to read door information (drop) file."


class ConfigTest(DoorTest):
    def write(self, directory, name, *lines):
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, name), "wb") as f:
            f.write(dos_text(*lines))

    def start_dir(self, name="START"):
        """A directory of its own on drive C:, with no drop file in it."""
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def copy_sysop_cfg(self, directory):
        shutil.copy(os.path.join(self.door_dir, "SYSOP.CFG"), directory)

    def run_to_quit(self, door):
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class ReadOnlyWithArguments(ConfigTest):
    def test_dash_local_reads_door_cfg_and_local_does_not(self):
        self.write(self.door_dir, "door.cfg",
                   "SystemName The Pub; Grill",
                   "  sysopname   Ada Lovelace   ; the caller in local mode")
        door = self.start_at_menu(args=("-local",))
        self.assertIn(" Ada Lovelace of The Pub ", door.row(24), door.dump())
        self.run_to_quit(door)

        door = self.start_at_menu(args=("local",))
        self.assertIn(" Sysop of Unknown Location ", door.row(24),
                      door.dump())
        self.run_to_quit(door)

    def test_no_arguments_ignores_door_cfg(self):
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        self.write(start, "door.cfg", "LocalMode", "SystemName Not Read")
        errors = os.path.join(self.tmp, "stderr")
        door = self.start(args=(), cwd=start, wrapper=(
            "sh", "-c", 'exec "$@" 2>"%s"' % errors, "sh"))
        self.assertEqual(door.wait_exit(), 0, door.dump())
        self.assertIsNone(door.find("to send message,"), door.dump())
        # Said once, so the sysop knows why the file changes nothing.
        with open(errors) as f:
            said = f.read().splitlines()
        self.assertEqual(said[:2], [
            "door.cfg is here but not read: the door reads it only when "
            "started with options (-NODE 1, say).", NO_DROP_FILE])
        self.assertEqual(sum("door.cfg" in line for line in said), 1, said)

        # The same file with an argument: LocalMode takes effect.
        door = self.start_at_menu(args=("-N", "2"), cwd=start)
        self.assertIn(" Sysop of Not Read ", door.row(24), door.dump())
        self.assertIn("Node 2 ", door.row(24), door.dump())
        self.run_to_quit(door)

    def test_config_option_and_second_try_in_the_current_directory(self):
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        self.write(start, "MY.CFG", "LocalMode", "SystemName From My Cfg")
        # A DOS name or a host name, neither there: the bare name is tried.
        for name in (r"C:\DOORS\MY.CFG", "/NOPE/MY.CFG"):
            with self.subTest(name=name):
                door = self.start_at_menu(args=("-C", name), cwd=start)
                self.assertIn(" Sysop of From My Cfg ", door.row(24),
                              door.dump())
                self.run_to_quit(door)

    def test_config_option_with_a_leading_slash_is_a_dos_path_too(self):
        # No host file /CFGS/MY.CFG: the name is C:\CFGS\MY.CFG, as
        # -DROPFILE takes such a name, found in any case.
        self.assertFalse(os.path.exists("/CFGS"))
        self.write(os.path.join(self.root, "CFGS"), "MY.CFG", "LocalMode",
                   "SystemName From Cfgs")
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        for name in ("/CFGS/MY.CFG", "/cfgs/my.cfg"):
            with self.subTest(name=name):
                door = self.start_at_menu(args=("-C", name), cwd=start)
                self.assertIn(" Sysop of From Cfgs ", door.row(24),
                              door.dump())
                self.run_to_quit(door)

        # Started on drive D:, the same name is D:\CFGS\MY.CFG: the drive
        # the door starts on, not C: always.
        d = os.path.join(self.tmp, "d")
        self.write(os.path.join(d, "CFGS"), "MY.CFG", "LocalMode",
                   "SystemName From Drive D")
        self.copy_sysop_cfg(d)
        door = self.start_at_menu(args=("-C", "/CFGS/MY.CFG"), cwd=d,
                                  env=self.env(DOOR_DRIVE_D=d))
        self.assertIn(" Sysop of From Drive D ", door.row(24), door.dump())
        self.run_to_quit(door)

    def test_sample_door_cfg_copied_as_it_is_changes_nothing(self):
        # The same screens with the sample as with no door.cfg: sysop.cfg is
        # read where the door starts (no DoorDir), and the caller's names
        # are the drop file's, or local mode's own (no SystemName or
        # SysopName).
        start = self.start_dir()
        self.write(start, "SYSOP.CFG", "Elsewhere Board", "Ann Other", "1",
                   "10", "N", "N", "4", r"C:\BBS\MWORK", r"C:\BBS\GUESTREG")
        mkboard("dropfile", "DOOR.SYS", start, "45", "2")
        cfg = os.path.join(start, "door.cfg")
        cases = (
            # arguments, what the status line shows
            (("-local",), " Sysop of Unknown Location "),
            (("-N", "2"), " Mara Quill of Lantern Quay "),
        )
        for args, caller in cases:
            with self.subTest(args=args):
                shown = {}
                for sample in (True, False):
                    if sample:
                        shutil.copy(SAMPLE_CFG, cfg)
                    elif os.path.exists(cfg):
                        os.remove(cfg)
                    door = self.start_at_menu(args=args, cwd=start)
                    shown[sample] = door.row(24)
                    self.assertIn(caller, door.row(24), door.dump())
                    # The goodbye names the board of this sysop.cfg.
                    door.send("q")
                    door.wait_for("Elsewhere Board")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                self.assertEqual(shown[True], shown[False])


class CustomDropFile(ConfigTest):
    def test_caller_and_time_from_the_custom_file(self):
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        node2 = os.path.join(self.root, "BBS", "NODE2")
        self.write(start, "door.cfg",
                   r"BBSDir C:\BBS\NODE2",
                   "CustomFileName CALLER.DAT",
                   "CustomFileLine UserName",
                   "CustomFileLine Ignore",
                   "CustomFileLine MinutesLeft",
                   "CustomFileLine ComPort",
                   "CustomFileLine City")
        # The drop-file directory comes before the current one.
        self.write(node2, "CALLER.DAT", "JOHN SMITH", "x", "1:30", "0",
                   "SPRINGFIELD")
        self.write(start, "CALLER.DAT", "WRONG FILE", "x", "0:10", "0", "X")
        door = self.start_at_menu(args=("-N", "2"), cwd=start)
        row = door.row(24)
        self.assertIn(" John Smith of Springfield ", row, door.dump())
        self.assertIn("Time left:   90 min", row, door.dump())
        self.assertIn("Node 2 ", row, door.dump())
        self.run_to_quit(door)

    def test_no_time_line_gives_30_minutes(self):
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        self.write(start, "door.cfg", "CustomFileName caller.dat",
                   "CustomFileLine UserFirstName",
                   "CustomFileLine UserLastName", "CustomFileLine ComPort")
        self.write(start, "CALLER.DAT", "ANN", "LEE", "0")
        door = self.start_at_menu(args=("-N", "1"), cwd=start)
        self.assertIn(" Ann Lee of Unknown Location ", door.row(24),
                      door.dump())
        self.assertIn("Time left:   30 min", door.row(24), door.dump())
        self.run_to_quit(door)


    def test_custom_file_found_through_the_board_variables(self):
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        self.write(start, "door.cfg", "CustomFileName CALLER.DAT",
                   "CustomFileLine UserName", "CustomFileLine SecondsLeft",
                   "CustomFileLine ComPort")
        self.write(os.path.join(self.root, "PCB"), "CALLER.DAT",
                   "mary o'brien", "1:30:59", "0")
        door = self.start_at_menu(args=("-N", "1"), cwd=start,
                                  env=self.env(QUICK=r"C:\NOWHERE",
                                               PCB=r"C:\PCB"))
        self.assertIn(" Mary O'brien of Unknown Location ", door.row(24),
                      door.dump())
        self.assertIn("Time left:   90 min", door.row(24), door.dump())
        self.run_to_quit(door)


class HostPaths(ConfigTest):
    """Host paths outside the drive map (C: is mapped in every test): the
    custom drop file in a host directory, and -C or CustomFileName naming
    a host file."""

    CUSTOM_LINES = ("CustomFileName CALLER.DAT", "CustomFileLine UserName",
                    "CustomFileLine MinutesLeft", "CustomFileLine ComPort")

    def host_dir(self, *parts):
        path = os.path.join(self.tmp, "host", *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def test_custom_drop_file_in_a_host_directory(self):
        node2 = self.host_dir("nodes", "node2")
        # Found as DOS names are, without regard to case.
        self.write(node2, "caller.dat", "ANN LEE", "42", "0")
        # A standard drop file beside it must not be the one read.
        self.write(node2, "DORINFO1.DEF", "X")
        cases = (
            ("BBSDir", ("-N", "2"), ("BBSDir " + node2,), {}),
            ("-DROPFILE", ("-N", "2", "-DROPFILE", node2), (), {}),
            ("RA", ("-N", "2"), (), {"RA": node2}),
            ("BBS", ("-N", "2"), (), {"QUICK": "/nowhere", "BBS": node2}),
        )
        for name, args, lines, env in cases:
            with self.subTest(named_by=name):
                start = self.start_dir("START_" + name.strip("-"))
                self.copy_sysop_cfg(start)
                self.write(start, "door.cfg", *lines, *self.CUSTOM_LINES)
                door = self.start_at_menu(args=args, cwd=start,
                                          env=self.env(**env))
                row = door.row(24)
                self.assertIn(" Ann Lee of Unknown Location ", row,
                              door.dump())
                self.assertIn("Time left:   42 min", row, door.dump())
                self.run_to_quit(door)

    def test_config_and_custom_file_named_by_host_path(self):
        etc = self.host_dir("etc")
        self.write(etc, "my.cfg", "SystemName From Host Cfg",
                   "CustomFileName " + os.path.join(etc, "Caller.Dat"),
                   "CustomFileLine UserName", "CustomFileLine MinutesLeft",
                   "CustomFileLine ComPort")
        self.write(etc, "Caller.Dat", "mary quill", "33", "0")
        # The same names under C:'s directory, which a name beginning with
        # "/" does not go through.
        decoy = self.root + etc
        self.write(decoy, "my.cfg", "LocalMode", "SystemName Through C")
        self.write(decoy, "Caller.Dat", "wrong caller", "5", "0")
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        door = self.start_at_menu(args=("-C", os.path.join(etc, "my.cfg"),
                                        "-N", "1"), cwd=start)
        row = door.row(24)
        self.assertIn(" Mary Quill of Unknown Location ", row, door.dump())
        self.assertIn("Time left:   33 min", row, door.dump())
        self.run_to_quit(door)


class LongValues(ConfigTest):
    def test_over_long_lines_are_one_line(self):
        # Past character 256: a comment's tail and a long SystemName's tail
        # belong to their lines.
        cases = (
            ("comment", ("; " + "-" * 254 + "LocalMode",),
             lambda door: door.wait_for(NO_DROP_FILE), 0),
            ("SystemName", ("LocalMode", "SystemName " + "S" * 245 + "Node 7"),
             lambda door: self.assertIn("Node 1 ", door.row(24),
                                        door.dump()), None),
        )
        for name, lines, check, code in cases:
            with self.subTest(line=name):
                start = self.start_dir("START_" + name)
                self.copy_sysop_cfg(start)
                self.write(start, "door.cfg", *lines)
                door = self.start(args=("-N", "1"), cwd=start)
                if code is None:
                    door.wait_for("to send message,")
                    door.settle()
                    check(door)
                    self.assertIn(" Sysop of " + "S" * 20, door.row(24),
                                  door.dump())
                    self.run_to_quit(door)
                else:
                    check(door)
                    self.assertEqual(door.wait_exit(), code, door.dump())
                    self.assertIsNone(door.find("to send message,"),
                                      door.dump())

    def test_a_door_cfg_past_64_kb_is_read_whole(self):
        # Comments past 64 KB, the settings at the end: they are read, up to
        # a file of 1 MB exactly. One byte more is not, and standard error
        # says why.
        settings = dos_text("LocalMode", "SystemName Past The Comments")
        comment = dos_text("; " + "-" * 76)

        def padded_to(size):
            body = comment * ((size - len(settings)) // len(comment))
            fill = size - len(settings) - len(body)
            # The last comment line takes up what is left over.
            body += b";" + b"-" * (fill - 3) + b"\r\n" if fill else b""
            return body + settings

        cases = (
            ("100 KB", padded_to(100 * 1024), True),
            ("1 MB", padded_to(1024 * 1024), True),
            ("1 MB and a byte", padded_to(1024 * 1024 + 1), False),
        )
        for what, data, read in cases:
            with self.subTest(size=what):
                start = self.start_dir("START_" + what.replace(" ", "_"))
                self.copy_sysop_cfg(start)
                with open(os.path.join(start, "door.cfg"), "wb") as f:
                    f.write(data)
                if read:
                    door = self.start(args=("-N", "1"), cwd=start)
                    door.wait_for("to send message,")
                    door.settle()
                    self.assertIn(" Sysop of Past The Comments ",
                                  door.row(24), door.dump())
                    self.run_to_quit(door)
                else:
                    # Standard error apart from the terminal: a notice
                    # from before the line is open reaches only that.
                    result = subprocess.run(
                        [self.bin, "-N", "1"], cwd=start, env=self.env(),
                        stdin=subprocess.DEVNULL, capture_output=True,
                        timeout=10)
                    self.assertIn(b"door.cfg is larger than 1024 KB, too "
                                  b"large for a configuration file: not read.",
                                  result.stderr)
                    self.assertIn(NO_DROP_FILE.encode(),
                                  result.stdout + result.stderr)
                    self.assertEqual(result.returncode, 0, result.stderr)

    def test_mistakes_in_the_file_are_said_with_file_and_line(self):
        start = self.start_dir()
        self.copy_sysop_cfg(start)
        self.write(start, "MY.CFG", "; the board's settings",
                   "InactivityTimeout 3O", "MaximumDoorTime 1O",
                   "LocalMod", "NoFossil No", "LiveNodes maybe")
        cases = (
            (("-C", "MY.CFG"), [
                "MY.CFG line 2: InactivityTimeout 3O: read as 3",
                "MY.CFG line 3: MaximumDoorTime 1O: read as 1",
                "MY.CFG line 4: LocalMod: no such keyword: the line is "
                "ignored",
                "MY.CFG line 5: NoFossil No: takes no value: set all the "
                "same",
                "MY.CFG line 6: LiveNodes maybe: not Yes or No; the node "
                "list follows the board"]),
            # Not there as named: the file read by its bare name is the one
            # the notices name.
            (("-C", "/NOPE/MY.CFG"), [
                "MY.CFG line 2: InactivityTimeout 3O: read as 3"]),
            (("-C", "/NOPE/MISSING.CFG"), [
                "The configuration file /NOPE/MISSING.CFG (or MISSING.CFG "
                "here) cannot be opened: none is read."]),
        )
        for args, said in cases:
            with self.subTest(args=args):
                # Standard error apart from the terminal, as a board's log.
                result = subprocess.run(
                    [self.bin, "-N", "1", *args], cwd=start, env=self.env(),
                    stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=10)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(lines[:len(said)], said, lines)
                self.assertEqual(result.returncode, 0)

    def test_a_path_too_long_to_hold_is_a_start_up_failure(self):
        too_long = "/srv/" + "p" * 4100
        cases = (
            ("-C", ("-C", too_long), (), "Value too long for option: -C"),
            ("BBSDir", ("-N", "1"), ("LocalMode", "BBSDir " + too_long),
             "Value too long for configuration keyword: BBSDir"),
            ("CustomFileName", ("-N", "1"),
             ("CustomFileName " + too_long, "CustomFileLine UserName"),
             "Value too long for configuration keyword: CustomFileName"),
        )
        for name, args, lines, message in cases:
            with self.subTest(value=name):
                start = self.start_dir("START_" + name.strip("-"))
                self.copy_sysop_cfg(start)
                self.write(start, "door.cfg", *lines)
                door = self.start(args=args, cwd=start)
                door.wait_for(message)
                self.assertEqual(door.wait_exit(), 0, door.dump())
                self.assertIsNone(door.find("to send message,"), door.dump())
                self.assertIsNone(door.find(NO_DROP_FILE), door.dump())


class DoorDir(ConfigTest):
    def test_sysop_cfg_is_read_in_the_door_directory(self):
        start = self.start_dir()
        # A sysop.cfg here that must not be the one read.
        self.write(start, "SYSOP.CFG", "Wrong Board", "Nobody", "1", "10",
                   "N", "N", "1", r"C:\NOWHERE", r"C:\NOWHERE")
        self.write(start, "door.cfg", "LocalMode",
                   "DoorDir " + "C:\\DOORS\\VELNORA\\")
        door = self.start_at_menu(args=("-N", "1"), cwd=start)
        door.send("q")
        door.wait_for("Quorvale Station")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_door_directory_past_79_characters_is_held_whole(self):
        # NODE10's path is 80 characters: cut to 79 it would be NODE1's,
        # whose sysop.cfg names no board.
        base = "C:\\DOORS\\" + "N" * 64
        node10 = base + "\\NODE10"
        self.assertEqual(len(node10), 80)

        def host(dos):
            return os.path.join(self.root, *dos[3:].split("\\"))

        os.makedirs(host(node10))
        self.copy_sysop_cfg(host(node10))
        self.write(host(base + "\\NODE1"), "SYSOP.CFG", "Wrong Board",
                   "Nobody", "1", "10", "N", "N", "1", r"C:\NOWHERE",
                   r"C:\NOWHERE")
        start = self.start_dir()
        self.write(start, "door.cfg", "LocalMode", "DoorDir " + node10)
        door = self.start_at_menu(args=("-N", "1"), cwd=start)
        door.send("q")
        door.wait_for("Quorvale Station")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class Personalities(ConfigTest):
    STYLES = (
        ("STANDARD", "Time left:   60 min", "Alt: H=Hang up"),
        ("remoteaccess", "Left:  60", "[H]ang up"),
        ("Wildcat", "60 min left", "Alt+ H:Hang up"),
        ("PCBOARD", "TIME(60)", "ALT H-HANG UP"),
        ("PCB", "Time left:   60 min", "Alt: H=Hang up"),
    )

    def test_each_personality_draws_its_status_line(self):
        for name, caller_mark, keys_mark in self.STYLES:
            with self.subTest(personality=name):
                self.write(self.door_dir, "door.cfg", "Personality " + name,
                           "SystemName Quorvale")
                door = self.start_at_menu(args=("-local",))
                self.assertIn(caller_mark, door.row(24), door.dump())
                self.assertIn(keys_mark, door.row(25), door.dump())
                self.assertIn("SYSOP" if name == "PCBOARD" else "Sysop",
                              door.row(24), door.dump())
                self.run_to_quit(door)


class InactivityTimeout(ConfigTest):
    def test_inactivity_timeout_applies_after_the_start_up(self):
        self.write(self.door_dir, "door.cfg", "InactivityTimeout 3")
        door = self.start(args=("-local",))
        door.wait_for("to send message,")
        started = time.monotonic()
        # The kit's default would be 200 seconds.
        self.assertEqual(door.wait_exit(timeout=15), 4, door.dump())
        self.assertLess(time.monotonic() - started, 15)


class CommandLineOutput(ConfigTest):
    def run_door(self, *args):
        return subprocess.run([self.bin, *args], cwd=self.door_dir,
                              env=self.env(), capture_output=True,
                              timeout=10)

    def test_help_ends_with_0_and_a_missing_parameter_with_1(self):
        for word in ("?", "-h", "--help"):
            with self.subTest(word=word):
                result = self.run_door("-N", "3", word)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith(b"AVALIABLE"))
                self.assertEqual(result.stderr, b"")
        result = self.run_door("-N", "3", "?")
        lines = result.stdout.decode().split("\n")
        self.assertEqual(lines[0], "AVALIABLE COMMAND LINE OPTIONS (Some can "
                         "be overriden by config/drop file)")
        self.assertEqual(lines[-2], " -?, -H or -HELP  - Displays "
                         "command-line help and exits.")
        self.assertEqual(len(lines), 23)  # 22 lines, each with its line end

        for args, named in ((("-N",), "-N"),
                            (("-N", "2", "-USERNAME"), "-USERNAME")):
            result = self.run_door(*args)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout,
                             b"Missing parameter for option: %s\n"
                             % named.encode())


if __name__ == "__main__":
    unittest.main()
