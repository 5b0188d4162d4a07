"""What the README, the pages of docs/, the manual pages and the sample
door.cfg promise: in the files themselves, links that lead somewhere, host
recipes that fit the field they are typed into, a sample and a reference
that name every keyword the door reads (the reference with its default),
make targets and tools that exist, one manual entry per environment
variable, a message page in step with the programs, pictures drawn from the
door as it is; each host page's trial run as written; of the door on its
console, MaximumDoorTime's range, the
Down key's floor, no status-line key, and a sysop.cfg without its last
line."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import pyte

from binaries import binary
from consoleterm import ConsoleDoorTest
from doorterm import Door, DoorTest, dos_text, mkboard

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")


def read(*path):
    with open(os.path.join(TOP, *path), encoding="utf-8") as f:
        return f.read()


def paragraph(text, start, end):
    """The page's text from the line starting with `start` to the one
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
        text = paragraph(read("docs", "wwiv.md"), "**WWIV.**", "## ")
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
                # The page gives the socket lines' lengths: true ones.
                if "-HANDLE" in recipe:
                    self.assertIn("(%d" % len(recipe), " ".join(text))


class HostSections(unittest.TestCase):
    """What each host's recipe must tell a sysop before the first caller."""

    # Synchronet's program settings bits (its sbbsdefs.h).
    UNTRANSLATED = 0x800

    def section(self, page, start, end="## Its node data"):
        return readme_words("\n".join(paragraph(read("docs", page), start,
                                                 end)))

    def test_synchronet_says_when_it_translates_and_how_not_to(self):
        text = self.section("synchronet.md", "**Synchronet.**")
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
        text = self.section("enigma.md", "**ENiGMA½.**")
        self.assertLess(text.index("dropFileType: DOOR32"),
                        text.index("dropFileType: BBSDEV"))
        bbsdev = text[text.index("*ENiGMA½ with BBSDEV.DRP*"):]
        self.assertIn("unconfirmed", bbsdev[:200])
        self.assertIn("`grep -n BBSDEV core/dropfile.js`", bbsdev)
        self.assertNotIn("since September 2026", text)

    def test_wwiv_says_what_was_confirmed_live(self):
        text = self.section("wwiv.md", "**WWIV.**")
        self.assertNotIn("unconfirmed", text)
        for words in ("`chain.txt` and `door.sys`", "service user",
                      "must be writable by that user",
                      "`[SYSTEM ANNOUNCEMENT] > ...`"):
            self.assertIn(words, text)
        untried = readme_words(read("docs", "hosts.md").split(
            "**What was tried on a live board.**", 1)[1])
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
    """A page's text as one line, blanks run together."""
    return " ".join(text.split())


class WordsThatHold(DoorTest):
    """Sentences of the pages held against what the door does."""

    def test_the_activity_codes_named_are_the_ones_the_door_shows(self):
        text = readme_words(read("docs", "dos-board.md"))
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
        text = paragraph(read("docs", "wwiv.md"), "**WWIV.**", "## ")
        recipe = next(l.strip() for l in text if l.startswith("    "))
        said = re.search(r"would make the line above (\d+) characters",
                         readme_words("\n".join(text)))
        self.assertIsNotNone(said, "no length given for the socket line")
        self.assertEqual(int(said.group(1)), len(recipe + " -HANDLE %H"))

    def test_an_empty_bbsdev_drp_is_taken_as_unset(self):
        self.assertIn("an empty `BBSDEV_DRP` is taken as unset",
                      readme_words(read("docs", "drop-files.md")))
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

    def test_each_signal_ends_the_door_as_the_page_says(self):
        text = readme_words(read("docs", "console.md"))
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
    def test_the_sample_and_the_reference_name_the_same_keywords(self):
        lines = read("tools", "door.cfg").splitlines()
        first = next(i for i, l in enumerate(lines)
                     if l.startswith("; -- Read and kept, with no effect"))
        last = next(i for i in range(first + 1, len(lines))
                    if lines[i].startswith("; --"))
        sample = {l[1:].split()[0] for l in lines[first:last]
                  if re.match(r";[A-Za-z]", l)}
        text = readme_words(read("docs", "configuration.md"))
        part = text[text.index("Read and kept, but with no effect on Linux"):]
        part = part[:part.index("## Command-line options")]
        readme = set()
        for word in re.findall(r"`([A-Za-z.]+)`", part):
            if "..." in word:
                head, tail = word.split("...")
                readme |= {w for w in sample
                           if w.startswith(head) and w.endswith(tail)}
            else:
                readme.add(word)
        self.assertEqual(sample, readme)


def pages():
    """Every page a reader follows: the README, docs/ and tests/README.md,
    as (path from the top, text)."""
    names = ["README.md", os.path.join("tests", "README.md")]
    names += [os.path.join("docs", n)
              for n in sorted(os.listdir(os.path.join(TOP, "docs")))
              if n.endswith(".md")]
    return [(n, read(n)) for n in names]


def anchors(text):
    """The anchors of a page's headings, as GitHub makes them."""
    out = set()
    for heading in re.findall(r"^#+ (.*)$", text, re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower())
        out.add(slug.replace(" ", "-"))
    return out


def code_free(text):
    """The page without its code blocks (indented four blanks)."""
    return "\n".join(l for l in text.splitlines() if not l.startswith("    "))


class Links(unittest.TestCase):
    def test_every_internal_link_leads_to_a_file_and_heading(self):
        for name, text in pages():
            for target in re.findall(r"\]\(([^)\s]+)\)", code_free(text)):
                if re.match(r"[a-z]+:", target):
                    continue
                with self.subTest(page=name, link=target):
                    path, _, anchor = target.partition("#")
                    full = os.path.normpath(os.path.join(
                        TOP, os.path.dirname(name), path)) if path else \
                        os.path.join(TOP, name)
                    self.assertTrue(os.path.exists(full), full)
                    if anchor:
                        with open(full, encoding="utf-8") as f:
                            self.assertIn(anchor, anchors(f.read()))

    def test_the_front_page_leads_to_every_page_and_shows_the_door(self):
        text = read("README.md")
        linked = set(re.findall(r"\]\(docs/([\w.-]+\.md)", text))
        for page in os.listdir(os.path.join(TOP, "docs")):
            if page.endswith(".md"):
                with self.subTest(page=page):
                    self.assertIn(page, linked)
        self.assertIn("](docs/pictures/whos-on.svg)", text)
        for command in ("make run", "make test"):
            self.assertIn("    " + command, text)
        # The front door stays short: the rest is on the pages.
        self.assertLess(len(text.splitlines()), 200)

    def test_each_page_opens_with_what_it_answers(self):
        for name, text in pages():
            if name.startswith("docs"):
                with self.subTest(page=name):
                    body = text.split("\n\n", 2)[1]
                    self.assertTrue(body.startswith("*This page answers:*"),
                                    body[:80])


class NamedThingsExist(unittest.TestCase):
    def make_targets(self):
        makefile = read("Makefile")
        phony = re.search(r"^\.PHONY: (.*)$", makefile, re.M).group(1).split()
        return set(phony) | set(re.findall(r"^([\w-]+):", makefile, re.M))

    def test_every_make_target_and_tool_named_exists(self):
        targets = self.make_targets()
        programs = set(re.findall(r"add_executable\(([\w-]+)",
                                  read("CMakeLists.txt")))
        for name, text in pages():
            spans = re.findall(r"`([^`]+)`", text) + [
                l for l in text.splitlines() if l.startswith("    ")]
            for target in re.findall(r"\bmake ([a-z][\w-]*)",
                                     "\n".join(spans)):
                with self.subTest(page=name, make=target):
                    self.assertIn(target, targets)
            for tool in re.findall(r"\btools/([\w.-]+[\w])", text):
                with self.subTest(page=name, tool=tool):
                    self.assertTrue(os.path.exists(
                        os.path.join(TOP, "tools", tool)), tool)
            for program in re.findall(r"\bbuild/([\w.-]*\w)", text):
                # The release's tarball and package are named by version.
                if re.match(r"velnora[-_]\d", program):
                    continue
                with self.subTest(page=name, program=program):
                    self.assertIn(program, programs | {
                        "sample-board", "tests", "velnora-run"})


def kit_and_door_keywords():
    source = read("kit", "config", "config_file.cpp")
    words = []
    for table in re.findall(r"constexpr Keyword \w+\[\] = \{(.*?)\n\};",
                            source, re.S):
        words += re.findall(r'^\s*\{"(\w+)",', table, re.M)
    for name in os.listdir(os.path.join(TOP, "door")):
        if name.endswith(".cpp"):
            words += re.findall(r'ascii_same\(keyword, "(\w+)"\)',
                                read("door", name))
    return words


class ConfigurationReference(unittest.TestCase):
    def test_every_keyword_has_one_entry_with_its_default(self):
        words = kit_and_door_keywords()
        self.assertIn("LiveNodes", words)
        text = read("docs", "configuration.md")
        table = text.split("## Every keyword", 1)[1].split("\n## ", 1)[0]
        rows = re.findall(r"^\| `(\w+)` \|(.*)\|(.*)\|$", table, re.M)
        named = [row[0] for row in rows]
        for word in words:
            with self.subTest(keyword=word):
                self.assertEqual(named.count(word), 1, named)
        for word, _, default in rows:
            with self.subTest(row=word):
                self.assertIn(word, words)
                self.assertNotEqual(default.strip(), "")

    def test_the_file_page_names_every_keyword(self):
        page = read("tools", "door.cfg.5").replace("\\", "")
        for word in kit_and_door_keywords():
            with self.subTest(keyword=word):
                self.assertTrue(
                    word in page or word.startswith(("FileList", "Popup"))
                    and ("FileList...Colour" in page and
                         "PopupMenu...Colour" in page), word)


class RecipesFitTheirFields(unittest.TestCase):
    # Synchronet keeps an external program's command line in 63
    # characters (its LEN_CMD).
    SYNCHRONET_CMD = 63

    def test_synchronet_command_lines_fit(self):
        text = read("docs", "synchronet.md")
        cmds = re.findall(r"^\s*cmd=(.*)$", text, re.M)
        self.assertTrue(cmds)
        socket = [c + " -HANDLE %h" for c in cmds]
        for cmd in cmds + socket:
            with self.subTest(cmd=cmd):
                self.assertLessEqual(len(cmd), self.SYNCHRONET_CMD)


def c_literals(path):
    """The string literals of a C++ file, adjacent ones joined, escapes
    undone, comments left out."""
    src = read(path)
    src = re.sub(r"//[^\n]*|/\*.*?\*/", "", src, flags=re.S)
    src = re.sub(r'"\s+"', "", src)
    out = []
    for lit in re.findall(r'"((?:[^"\\\n]|\\.)*)"', src):
        out.append(lit.replace('\\"', '"').replace("\\n", "\n")
                   .replace("\\\\", "\\"))
    return out


def message_section(section):
    text = read("docs", "messages.md")
    return text.split("## " + section + "\n", 1)[1].split("\n## ", 1)[0]


def message_rows(section):
    """The messages of a section of the messages page: the texts in
    backquotes in the first column of its tables."""
    out = []
    for first in re.findall(r"^\| (.+?) \|", message_section(section), re.M):
        out += re.findall(r"`([^`]+)`", first)
    return [m for m in out if m != "message"]


# Where a program's message is put together: the calls that say or print
# it, and the strings that hold a reason for one.
NOTICE = re.compile(
    r"\b(dos_notice|add_notice|fprintf\(stderr|UsageError\{|noted\(l|"
    r"one_of\(l|fail\(|Failure\{|kit_start_failure|end_for_want|"
    r"char \w+\[\d*\] =|(?:error|why|said|missing|notice|note|failure)"
    r"\s*\+?=|out \+=|return\s+(?:std::string\()?\")")


def notice_texts(path):
    """The fixed words of every message the C++ file `path` puts together
    (a string of three words or more between the conversions and the
    values joined to it), as a sysop reads them."""
    src = re.sub(r"//[^\n]*", "", read(path))
    src = re.sub(r'"\s+"', "", src)
    out = []
    for m in NOTICE.finditer(src):
        # The statement runs to the first ; outside a string.
        stmt, i, quoted = [], m.start(), False
        while i < len(src) and (quoted or src[i] != ";"):
            if src[i] == "\\" and quoted:
                stmt.append(src[i:i + 2])
                i += 2
                continue
            quoted ^= src[i] == '"'
            stmt.append(src[i])
            i += 1
        for lit in re.findall(r'"((?:[^"\\\n]|\\.)*)"', "".join(stmt)):
            lit = (lit.replace('\\"', '"').replace("\\n", "\n")
                   .replace("\\r", "\r"))
            for seg in re.split(r"%[-0-9.]*[a-z]+", lit):
                seg = seg.strip(' "():.,;\r\n')
                # Words a sysop reads: not a file's JSON or a table's key.
                if (len(re.findall(r"[A-Za-z]{2,}", seg)) >= 3 and
                        seg.count(" ") >= 2):
                    out.append(seg)
    return out


def cpp_files(*dirs):
    return [os.path.relpath(os.path.join(root, n), TOP)
            for d in dirs for root, _, files in os.walk(os.path.join(TOP, d))
            for n in sorted(files) if n.endswith(".cpp")]


def fixed_pieces(message):
    """The words of a message that never change: split where `<...>`
    stands for what does."""
    return [p.strip() for p in re.split(r"<[^>]*>", message) if p.strip()]


class MessagesInStep(unittest.TestCase):
    def test_velnora_run_every_message_on_the_page_and_no_other(self):
        script = read("tools", "velnora-run")
        said = set()
        for text in re.findall(r'\bfail "((?:[^"\\]|\\.)*)"', script):
            text = text.replace('\\"', '"').replace("$where", "<file> in <dir>")
            text = re.sub(r"\$\([^)]*\)|\$\w+", "<x>", text)
            said.add(tuple(fixed_pieces(text)))
        self.assertGreater(len(said), 10)
        page = {tuple(fixed_pieces(m)) for m in message_rows("velnora-run")}
        self.assertEqual(sorted(said - page), [], "printed, not on the page")
        self.assertEqual(sorted(page - said), [], "on the page, not printed")

    PROGRAMS = {
        "mkboard": ["tools/mkboard.cpp"],
        "velnora (the door)": cpp_files("door", "kit", "hostdata",
                                        "features", "dos", "common"),
    }

    def test_every_message_printed_is_on_the_page(self):
        for section, files in self.PROGRAMS.items():
            page = " ".join(message_section(section).split())
            for f in files:
                for text in notice_texts(f):
                    with self.subTest(program=section, file=f, text=text):
                        self.assertTrue(" ".join(text.split()) in page,
                                        "not on docs/messages.md")

    def test_every_message_on_the_page_is_still_printed(self):
        for section, files in self.PROGRAMS.items():
            segments = set()
            for f in files:
                for lit in c_literals(f):
                    # A printf format's conversions stand where a
                    # message's <...> does.
                    segments.update(re.split(r"%[-0-9.]*[a-z]+", lit))
            segments.discard("")
            for message in message_rows(section):
                for piece in fixed_pieces(message):
                    with self.subTest(program=section, piece=piece):
                        self.assertTrue(pieced(piece, segments), piece)


def pieced(piece, segments):
    """Whether the program can print `piece`: it lies within one of its
    literals, or is the end of one, whole literals, then the start of
    another, as a message is put together."""
    if any(piece in s for s in segments):
        return True

    def rest(text):  # text starts a literal or runs on through whole ones
        if any(s.startswith(text) for s in segments):
            return True
        return any(text.startswith(s) and rest(text[len(s):])
                   for s in segments if len(s) < len(text))

    return any(s.endswith(piece[:k]) and rest(piece[k:])
               for k in range(1, len(piece)) for s in segments)


class HostTrials(unittest.TestCase):
    """Each host page's way to try the door, run as written: in a tree of
    its own whose build/ holds the programs and a sample board as make
    run lays it out, its /tmp/ in a directory of the test's."""

    PAGES = {"synchronet.md": "UNKNOWN USER", "wwiv.md": "ANN ARCHER",
             "talisman.md": "Cy Cipher", "mystic.md": "Bob Byte",
             "enigma.md": None}

    def blocks(self, page):
        """The command blocks of the page's "Trying it", each a list of
        commands (continued lines joined)."""
        text = read("docs", page).split("## Trying it", 1)[1]
        blocks, block = [], []
        for line in text.splitlines() + [""]:
            if line.startswith("    "):
                block.append(line[4:])
            elif block:
                joined = "\n".join(block).replace("\\\n", " ")
                blocks.append([c.strip() for c in joined.splitlines()])
                block = []
        return blocks

    def tree(self):
        """A source tree's build/ with the programs and the sample board."""
        tree = tempfile.mkdtemp(prefix="velnora-trial-")
        self.addCleanup(shutil.rmtree, tree, True)
        build = os.path.join(tree, "build")
        os.mkdir(build)
        for name, variable in (("velnora", "VELNORA_BIN"),
                               ("mkboard", "MKBOARD_BIN"),
                               ("hosttree", "HOSTTREE_BIN"),
                               ("velnora-telnet", "VELNORA_TELNET_BIN")):
            os.symlink(os.path.abspath(binary(variable)),
                       os.path.join(build, name))
        # velnora-run finds the door beside itself, through links.
        shutil.copy(os.path.join(TOP, "tools", "velnora-run"), build)
        mkboard(os.path.join(build, "sample-board"))
        return tree

    def run_block(self, tree, block):
        """Runs all but the last command; returns the last, which starts
        the door."""
        block = [c.replace("/tmp/", tree + "/tmp-") for c in block]
        for command in block[:-1]:
            subprocess.run(command, shell=True, check=True, cwd=tree,
                           capture_output=True)
        self.assertIn("velnora-", block[-1])
        return block[-1]

    def assertShown(self, rows, shown, dump):
        rows = "\n".join(rows)
        if shown:
            self.assertIn(shown, rows, dump)
        else:
            self.assertEqual(rows.count("Waiting for a caller"), 4, dump)

    def test_each_host_pages_trial_shows_its_nodes(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "TERM": "xterm", "LANG": "C.UTF-8"}
        for page, shown in self.PAGES.items():
            with self.subTest(page=page):
                tree = self.tree()
                blocks = self.blocks(page)
                last = self.run_block(tree, blocks[0])
                door = Door(["/bin/sh", "-c", last], tree,
                            {**env, "HOME": tree})
                try:
                    door.wait_for("to send message,")
                    door.settle()
                    self.assertShown(door.rows()[8:16], shown, door.dump())
                    door.send("q")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                finally:
                    door.stop()
                for block in blocks[1:]:
                    self.assertIn("velnora-telnet", block[-1])
                    self.telnet_caller(tree, self.run_block(tree, block),
                                       shown, {**env, "HOME": tree})

    def telnet_caller(self, tree, command, shown, env):
        """The door under velnora-telnet, a caller on its port."""
        host = subprocess.Popen(["/bin/sh", "-c", command], cwd=tree,
                                env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        self.addCleanup(host.stdout.close)
        self.addCleanup(host.kill)
        port = int(re.search(r"(\d+)\s*$", host.stdout.readline()).group(1))
        caller = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.addCleanup(caller.close)
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        got, deadline = b"", time.monotonic() + 5
        while b"to send message," not in got and time.monotonic() < deadline:
            got += caller.recv(65536)
        # The host's telnet negotiation is no part of the screen.
        stream.feed(re.sub(rb"\xff[\xfb-\xfe].", b"", got))
        self.assertShown(screen.display[8:16], shown,
                         "\n".join(screen.display))
        caller.sendall(b"q")
        self.assertEqual(host.wait(timeout=5), 0)
        host.stdout.read()


class Pictures(unittest.TestCase):
    def test_the_pictures_are_the_door_as_it_draws_now(self):
        import importlib.machinery
        import importlib.util
        path = os.path.join(TOP, "tools", "draw-screens")
        loader = importlib.machinery.SourceFileLoader("draw_screens", path)
        found = importlib.util.spec_from_loader("draw_screens", loader)
        tool = importlib.util.module_from_spec(found)
        loader.exec_module(tool)
        out = tempfile.mkdtemp(prefix="velnora-pictures-")
        self.addCleanup(shutil.rmtree, out, True)
        made = tool.draw(out)
        self.assertEqual(sorted(made), sorted(p[0] for p in tool.PICTURES))
        for name in made:
            with self.subTest(picture=name):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    now = f.read()
                self.assertEqual(now, read("docs", "pictures", name),
                                 "tools/draw-screens draws it otherwise now")
        # What each shows, so a picture of the wrong screen is caught.
        for name, words in (("whos-on.svg", "to send message,"),
                            ("message.svg", "free for a chat at nine?"),
                            ("guest-entry.svg", "John Smith"),
                            ("console.svg", "Time left:")):
            with self.subTest(shows=name):
                self.assertIn(words, read("docs", "pictures", name))


if __name__ == "__main__":
    unittest.main()
