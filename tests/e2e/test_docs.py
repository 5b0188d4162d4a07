"""What the README, the manual page and the sample door.cfg promise that can
be counted in the files themselves: host recipes that fit the field they are
typed into, a sample that names every keyword the kit reads, one manual
entry per environment variable."""

import os
import re
import unittest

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


if __name__ == "__main__":
    unittest.main()
