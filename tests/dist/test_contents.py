#!/usr/bin/env python3
"""Checks the release zip as make-dist wrote it: its entries, dates and checksum, that its
executables are the tested builds, and that the user texts are CP932 with CRLF and name what the
program really shows and reads (taken from src/resources/texts.h and src/settings/settings.h).

    test_contents.py ZIP EXE32 EXE64
"""
import hashlib
import os
import re
import sys
import unittest
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ZIP, EXE32, EXE64 = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
ENTRIES = {"LICENSE", "Lunoxa.exe", "Lunoxa.ini.sample", "Readme.txt", "sample.png", "x64/", "x64/Lunoxa.exe"}


def source(*parts):
    with open(os.path.join(REPO, *parts), encoding="utf-8") as f:
        return f.read()


def texts():
    return dict(re.findall(r'^#define (TEXT_\w+) "(.*)"', source("src", "resources", "texts.h"), re.M))


def setting_keys():
    """(section, key) of every key the program reads or writes."""
    return re.findall(r'constexpr SettingKey KEY_\w+ = \{"(\w+)", "(\w+)"', source("src", "settings", "settings.h"))


def version():
    return re.search(r'^#define LUNOXA_VERSION_TEXT "([^"]+)"', source("src", "app", "version.h"), re.M).group(1)


class Contents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ZIP, "rb") as f:
            cls.bytes = f.read()
        cls.zip = zipfile.ZipFile(ZIP)

    def member(self, name):
        return self.zip.read(name)

    def windows_text(self, name):
        data = self.member(name)
        text = data.decode("cp932")  # strict: every byte sequence is CP932
        self.assertNotIn("\n", text.replace("\r\n", ""), f"{name}: a line end that is not CRLF")
        self.assertNotIn("\r", text.replace("\r\n", ""), f"{name}: a line end that is not CRLF")
        self.assertTrue(text.endswith("\r\n"), name)
        return text

    def test_name_entries_dates_and_checksum(self):
        self.assertEqual(os.path.basename(ZIP), f"Lunoxa-{version()}.zip")
        infos = self.zip.infolist()
        names = [info.filename for info in infos]
        self.assertEqual(names, sorted(names))
        self.assertEqual(set(names), ENTRIES)
        for info in infos:
            self.assertEqual(info.date_time, (2000, 1, 1, 0, 0, 0), info.filename)
            self.assertTrue(info.filename.isascii(), info.filename)
            if not info.is_dir():
                self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED, info.filename)
        self.assertIsNone(self.zip.testzip())
        # The zip's line; the Linux artefacts' lines beside it are checked by test_linux.py.
        with open(os.path.join(os.path.dirname(ZIP), "SHA256SUMS"), encoding="ascii") as f:
            lines = f.read().split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual([line for line in lines if line.endswith("  " + os.path.basename(ZIP))],
                         [f"{hashlib.sha256(self.bytes).hexdigest()}  {os.path.basename(ZIP)}"])

    def test_executables_are_the_tested_builds(self):
        for name, path in (("Lunoxa.exe", EXE32), ("x64/Lunoxa.exe", EXE64)):
            with open(path, "rb") as f:
                self.assertTrue(self.member(name) == f.read(), f"{name} is not {path}")

    def test_readme_names_what_the_program_shows_and_reads(self):
        readme = self.windows_text("Readme.txt")
        shown = texts()
        for text in ("TEXT_MENU_ALL", "TEXT_MENU_HALF", "TEXT_MENU_FRONT", "TEXT_MENU_END", "TEXT_ALREADY_RUNNING",
                     "TEXT_CAPTION_BASE"):
            self.assertIn(shown[text], readme, text)
        for section, key in setting_keys():
            self.assertIn(key, readme, key)
        for name in ENTRIES - {"x64/"}:
            self.assertIn(name.replace("/", "\\"), readme, f"the list of files misses {name}")
        for word in ("Lunoxa.ini", "Ver" + version(), "Windows 2000", "twip", "PNG", "BMP", "JPEG", "GIF", "TIFF",
                     "ICO", "WMF", "EMF"):
            self.assertIn(word, readme)

    def test_readme_tells_windows_10_and_11_users_about_scaling_folders_and_smartscreen(self):
        readme = self.windows_text("Readme.txt")
        for word in ("Windows 10 と 11", "拡大率", "モニター", "C:\\Program Files", "VirtualStore",
                     "「Windows によって PC が保護されました」", "「詳細情報」", "「実行」"):
            self.assertIn(word, readme)

    def test_sample_settings_explain_every_key_and_name_the_sample_picture(self):
        sample = self.windows_text("Lunoxa.ini.sample")
        values, section = {}, None
        for line in sample.split("\r\n"):
            if line.startswith("["):
                section = line
            elif line and not line.startswith(";"):
                key, _, value = line.partition("=")
                values[(section, key)] = value
        self.assertEqual(set(values), {("[Picture]", "FileName"), ("[Window]", "Rate")})
        self.assertIn(values[("[Picture]", "FileName")], ENTRIES)
        self.assertTrue(5 <= int(values[("[Window]", "Rate")]) <= 100)
        for section, key in setting_keys():
            self.assertIn(key, sample, key)

    def test_license_is_the_repositorys(self):
        self.assertEqual(self.member("LICENSE").decode("ascii").replace("\r\n", "\n"), source("LICENSE"))
        self.windows_text("LICENSE")


if __name__ == "__main__":
    if ZIP is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
