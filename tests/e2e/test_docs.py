"""What the README, the manual page and the sample door.cfg promise: in the
files themselves, host recipes that fit the field they are typed into, a
sample that names every keyword the kit reads, one manual entry per
environment variable; of the door on its console, MaximumDoorTime's range,
the Down key's floor, no status-line key, and a sysop.cfg without its last
line."""

import os
import re
import signal
import unittest

from consoleterm import ConsoleDoorTest
from doorterm import DoorTest, dos_text, mkboard

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")


def read(*path):
    with open(os.path.join(TOP, *path), encoding="utf-8") as f:
        return f.read()


def paragraph(text, start, end):
    """The README's text from the line starting with `start` to the one
    starting with `end`."""
    lines = text.splitlines()
    first = next(i for i, l in enumerate(lines) if l.startswith(start))
    last = next(i for i in range(first + 1, len(lines))
                if lines[i].startswith(end))
    return lines[first:last]


class HostRecipes(unittest.TestCase):
    # WWIV's chain editor keeps the first 79 characters of B Filename and
    # drops the rest without a word: the door then has no drop file.
    WWIV_FIELD = 79

    def test_wwiv_command_lines_fit_b_filename(self):
        text = paragraph(read("README.md"), "**WWIV.**", "**Talisman.**")
        recipes = [l.strip() for l in text if l.startswith("    ")]
        self.assertTrue(any("-HANDLE %H" in r for r in recipes), recipes)
        self.assertTrue(any("-HANDLE" not in r for r in recipes), recipes)
        for recipe in recipes:
            with self.subTest(recipe=recipe):
                # One line each: a continued line cannot be typed there.
                self.assertFalse(recipe.endswith("\\"))
                self.assertIn("velnora-run", recipe.split()[0])
                self.assertIn("-DROPFILE %I", recipe)
                self.assertLessEqual(len(recipe), self.WWIV_FIELD)
                # The README gives the socket lines' lengths: true ones.
                if "-HANDLE" in recipe:
                    self.assertIn("(%d" % len(recipe), " ".join(text))


class HostSections(unittest.TestCase):
    """What each host's recipe must tell a sysop before the first caller."""

    # Synchronet's program settings bits (its sbbsdefs.h).
    UNTRANSLATED = 0x800

    def section(self, start, end):
        return readme_words("\n".join(paragraph(read("README.md"), start,
                                                 end)))

    def test_synchronet_says_when_it_translates_and_how_not_to(self):
        text = self.section("**Synchronet.**", "**Mystic.**")
        recipes = [int(v, 16) for v in
                   re.findall(r"settings=(0x[0-9a-fA-F]+)", text)]
        plain = [v for v in recipes if not v & self.UNTRANSLATED]
        raw = [v for v in recipes if v & self.UNTRANSLATED]
        # The Untranslated form of each recipe, for a door sending UTF-8.
        self.assertEqual(sorted(v | self.UNTRANSLATED for v in set(plain)),
                         sorted(set(raw)), text)
        for words in ("CP437 and converts it to UTF-8",
                      "`CallerCharset UTF-8`, or a drop file that says "
                      "UTF-8, is encoded twice",
                      "Synchronet discards the door's standard error"):
            self.assertIn(words, text)

    def test_enigma_bbsdev_recipe_comes_second_marked_unconfirmed(self):
        text = self.section("**ENiGMA½.**", "**WWIV.**")
        self.assertLess(text.index("dropFileType: DOOR32"),
                        text.index("dropFileType: BBSDEV"))
        bbsdev = text[text.index("*ENiGMA½ with BBSDEV.DRP*"):]
        self.assertIn("unconfirmed", bbsdev[:200])
        self.assertIn("`grep -n BBSDEV core/dropfile.js`", bbsdev)
        self.assertNotIn("since September 2026", text)

    def test_wwiv_says_what_was_confirmed_live(self):
        text = self.section("**WWIV.**", "**Talisman.**")
        self.assertNotIn("unconfirmed", text)
        for words in ("`chain.txt` and `door.sys`", "service user",
                      "must be writable by that user",
                      "`[SYSTEM ANNOUNCEMENT] > ...`"):
            self.assertIn(words, text)
        untried = self.section("**What was tried on a live board.**",
                               "## Started by a board")
        self.assertNotIn("message_type` (its source", untried)


class SampleDoorCfg(unittest.TestCase):
    def kit_keywords(self):
        source = read("kit", "config", "config_file.cpp")
        tables = re.findall(
            r"constexpr Keyword \w+\[\] = \{(.*?)\n\};", source, re.S)
        self.assertEqual(len(tables), 2)
        words = []
        for table in tables:
            words += re.findall(r'^\s*\{"(\w+)",', table, re.M)
        self.assertGreater(len(words), 40)
        return words

    def test_the_sample_names_every_keyword_commented_out(self):
        lines = read("tools", "door.cfg").splitlines()
        named = {l[1:].split()[0].upper() for l in lines
                 if re.match(r";[A-Za-z]", l)}
        for word in self.kit_keywords():
            with self.subTest(keyword=word):
                self.assertIn(word.upper(), named)
        for line in lines:
            self.assertTrue(line == "" or line.startswith(";"), line)


class ManualPage(unittest.TestCase):
    def test_each_environment_variable_once(self):
        page = read("tools", "velnora.1")
        section = page.split(".SH ENVIRONMENT\n", 1)[1].split("\n.SH ", 1)[0]
        entries = re.findall(r"^\.TP\n(.*)$", section, re.M)
        names = []
        for entry in entries:
            names += re.findall(r"\b[A-Z][A-Z0-9_]{1,}\b", entry)
        for name in ("VELNORA_HOST", "VELNORA_HOST_DIR", "VELNORA_WWIV_DATA",
                     "VELNORA_WWIV_SCRATCH", "SBBSCTRL", "TASK"):
            with self.subTest(name=name):
                self.assertEqual(names.count(name), 1, entries)


class ConsoleAsDescribed(DoorTest):
    def door_cfg(self, *lines):
        with open(os.path.join(self.door_dir, "door.cfg"), "wb") as f:
            f.write(dos_text(*lines))

    def quit(self, door):
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_maximum_door_time_caps_only_from_1_to_1440(self):
        # A local caller whose drop file gives 1500 minutes.
        mkboard("dropfile", "DOOR.SYS", self.door_dir, "1500", "1")
        for value, left in (("7", 7), ("1440", 1440), ("1441", 1500),
                            ("0", 1500)):
            with self.subTest(MaximumDoorTime=value):
                self.door_cfg("MaximumDoorTime " + value)
                door = self.start_at_menu(args=("-N", "1"))
                self.assertIn("Time left: %4d min" % left, door.row(24),
                              door.dump())
                self.quit(door)

    def test_down_stops_at_one_minute_and_no_key_changes_the_status_line(self):
        self.door_cfg("MaximumDoorTime 2")
        door = self.start_at_menu(args=("-local",))
        status = (door.row(24), door.row(25))
        # F1, F2, F10, as xterm sends them.
        door.send("\x1bOP\x1bOQ\x1b[21~")
        door.settle()
        self.assertEqual((door.row(24), door.row(25)), status, door.dump())
        for _ in range(3):
            door.send("\x1b[B")  # Down
            door.settle()
        self.assertIn("Time left:    1 min", door.row(24), door.dump())
        door.send("\x1b[A")  # Up
        door.wait_for("Time left:    2 min", row=24)
        self.quit(door)

    def test_sysop_cfg_without_the_guest_registry_still_shows_the_menu(self):
        with open(os.path.join(self.door_dir, "SYSOP.CFG"), "rb") as f:
            lines = f.read().decode().splitlines()
        with open(os.path.join(self.door_dir, "SYSOP.CFG"), "wb") as f:
            f.write(dos_text(*lines[:8]))
        door = self.start_at_menu()
        self.assertIsNone(door.find("Could not find drive"), door.dump())
        door.send("v")
        door.wait_for("Warning, Cannot Find Question File!")
        door.send("\r")
        door.wait_for("Cant open file guest.usr")
        door.send("smi\r")
        door.wait_for("Search was unsuccessful.")
        door.send("\r")
        door.wait_for("to send message,")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())
        # Standard error says which line stopped the reading (shown on the
        # terminal once the door's screen is gone).
        self.assertIsNotNone(
            door.find("sysop.cfg line 9: guest registry directory: missing"),
            door.dump())


def readme_words(text):
    """The README's text as one line, blanks run together."""
    return " ".join(text.split())


class WordsThatHold(DoorTest):
    """Sentences of the README held against what the door does."""

    def test_the_activity_codes_named_are_the_ones_the_door_shows(self):
        text = readme_words(read("README.md"))
        listed = re.search(r"at byte 31: (.*?), \.\.\.\)", text)
        self.assertIsNotNone(listed, "no list of activity codes")
        codes = [re.fullmatch(r"(\d+) (.+)", pair.strip()).groups()
                 for pair in listed.group(1).split(",")]
        self.assertGreater(len(codes), 2, codes)
        self.write_sysop_cfg(totalnodes=str(len(codes)))
        for node, (code, _) in enumerate(codes, 1):
            self.whoson(node, "CALLER %d" % node, int(code))
        door = self.start_at_menu()
        for node, (code, words) in enumerate(codes, 1):
            with self.subTest(code=code):
                row = door.row(8 + node)
                self.assertIn("CALLER %d" % node, row, door.dump())
                self.assertEqual(row.split("CALLER %d" % node)[1].strip()
                                 .lower(), words.lower(), door.dump())
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_the_socket_recipes_length_is_the_one_given(self):
        text = paragraph(read("README.md"), "**WWIV.**", "**Talisman.**")
        recipe = next(l.strip() for l in text if l.startswith("    "))
        said = re.search(r"would make the line above (\d+) characters",
                         readme_words("\n".join(text)))
        self.assertIsNotNone(said, "no length given for the socket line")
        self.assertEqual(int(said.group(1)), len(recipe + " -HANDLE %H"))

    def test_an_empty_bbsdev_drp_is_taken_as_unset(self):
        self.assertIn("an empty `BBSDEV_DRP` is taken as unset",
                      readme_words(read("README.md")))
        mkboard("dropfile", "DOOR.SYS", self.door_dir, "45", "1")
        door = self.start_at_menu(args=(), env=self.env(BBSDEV_DRP=""))
        door.wait_for("Mara Quill", row=24)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0, door.dump())


class SignalsAsDescribed(ConsoleDoorTest):
    def signals_in(self, text, start, end):
        part = text[text.index(start):]
        part = part[:part.index(end)]
        return [getattr(signal, name)
                for name in re.findall(r"\bSIG[A-Z0-9]+\b", part)]

    def test_each_signal_ends_the_door_as_the_readme_says(self):
        text = readme_words(read("README.md"))
        ending = self.signals_in(text, "A signal sent to end the process",
                                 "ends the door as SIGTERM does")
        faults = self.signals_in(text, "A signal of a fault",
                                 "ends it by that signal")
        self.assertIn("SIGPIPE is ignored", text)
        self.assertGreater(len(ending), 3)
        self.assertGreater(len(faults), 3)
        cases = ([(sig, 1) for sig in ending] +
                 [(sig, -sig) for sig in faults] + [(signal.SIGPIPE, 0)])
        for sig, code in cases:
            with self.subTest(signal=sig.name):
                # No core file of the faults left behind.
                door = self.start_at_menu(wrapper=(
                    "/bin/sh", "-c", 'ulimit -c 0; exec "$@"', "sh"))
                door.proc.send_signal(sig)
                if code == 0:
                    door.idle(0.3)
                    self.assertIsNone(door.proc.poll(), sig.name)
                    door.send("q")
                self.assertEqual(door.wait_exit(timeout=3), code, door.dump())
                self.assertRawModeOff(door)
                self.assertNormalScreen(door)
                door.stop()
                self.doors.remove(door)


class NoEffectKeywords(unittest.TestCase):
    def test_the_sample_and_the_readme_name_the_same_keywords(self):
        lines = read("tools", "door.cfg").splitlines()
        first = next(i for i, l in enumerate(lines)
                     if l.startswith("; -- Read and kept, with no effect"))
        last = next(i for i in range(first + 1, len(lines))
                    if lines[i].startswith("; --"))
        sample = {l[1:].split()[0] for l in lines[first:last]
                  if re.match(r";[A-Za-z]", l)}
        text = readme_words(read("README.md"))
        part = text[text.index("Read and kept, but with no effect on Linux"):]
        part = part[:part.index("The status line styles")]
        readme = set()
        for word in re.findall(r"`([A-Za-z.]+)`", part):
            if "..." in word:
                head, tail = word.split("...")
                readme |= {w for w in sample
                           if w.startswith(head) and w.endswith(tail)}
            else:
                readme.add(word)
        self.assertEqual(sample, readme)


if __name__ == "__main__":
    unittest.main()
