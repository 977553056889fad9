#!/usr/bin/env python3
"""Checks the AppStream metainfo of dist/linux, from which software centres list the program: that
appstreamcli validates it without network with no issue but the one named below, and that it says
what the rest of the tree says: its id names the desktop entry it launches, its Japanese name is
the window's title, its release is the version with the date of debian/changelog, its licence is
the one of LICENSE, and its screenshots are the repository's pictures at their own sizes.

    test_metainfo.py
"""
import email.utils
import os
import re
import struct
import subprocess
import unittest

from project import APP_ID, REPO, source, texts, version
import xml.etree.ElementTree as ElementTree

METAINFO = os.path.join(REPO, "dist", "linux", APP_ID + ".metainfo.xml")
DESKTOP = os.path.join(REPO, "dist", "linux", APP_ID + ".desktop")
LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# The id is the reverse of the maintainers' domain, which lies under the reserved top-level domain
# "example" until the project has a public address; the validator says it does not know that domain.
EXPECTED_ISSUES = ["cid-maybe-not-rdns"]


def tracked(path):
    return subprocess.run(["git", "-C", REPO, "ls-files", "--error-unmatch", path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class Metainfo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = ElementTree.parse(METAINFO).getroot()

    def texts_of(self, tag):
        """The element's text in each language: None for the untranslated one."""
        return {element.get(LANG): " ".join(element.text.split()) for element in self.root.findall(tag)}

    def test_appstreamcli_finds_no_issue_but_the_unknown_domain(self):
        done = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", "--format", "yaml", METAINFO],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(re.findall(r"^- tag: (\S+)", done.stdout, re.M), EXPECTED_ISSUES, done.stdout)
        self.assertEqual(re.findall(r"^  severity: (\S+)", done.stdout, re.M), ["info"], done.stdout)

    def test_id_and_launchable_name_the_desktop_entry(self):
        self.assertEqual(self.root.get("type"), "desktop-application")
        self.assertEqual(self.root.findtext("id"), APP_ID)
        launchables = [(element.get("type"), element.text) for element in self.root.findall("launchable")]
        self.assertEqual(launchables, [("desktop-id", os.path.basename(DESKTOP))])
        self.assertTrue(tracked(os.path.relpath(DESKTOP, REPO)), f"{DESKTOP} is not in the repository")
        self.assertIn("\nExec=lunoxa\n", source(DESKTOP))
        self.assertEqual(self.root.findtext("provides/binary"), "lunoxa")

    def test_name_summary_and_description_in_english_and_japanese(self):
        self.assertEqual(self.texts_of("name"), {None: "Lunoxa", "ja": texts()["TEXT_CAPTION_BASE"]})
        entry = dict(line.split("=", 1) for line in source(DESKTOP).split("\n") if "=" in line)
        self.assertEqual(entry["Name[ja]"], texts()["TEXT_CAPTION_BASE"])
        summaries = self.texts_of("summary")
        self.assertEqual(set(summaries), {None, "ja"})
        self.assertRegex(summaries["ja"], r"[\u3040-\u30ff\u4e00-\u9fff]")
        paragraphs = self.root.findall("description/p") + self.root.findall("description/ul/li")
        languages = [element.get(LANG) for element in paragraphs]
        self.assertEqual(languages.count(None), languages.count("ja"), "each paragraph has its Japanese one")
        japanese = " ".join(element.text for element in paragraphs if element.get(LANG) == "ja")
        for name in ("TEXT_MENU_ALL", "TEXT_MENU_HALF"):
            self.assertIn(texts()[name], japanese, name)

    def test_release_is_the_version_of_the_changelog(self):
        releases = [(element.get("version"), element.get("date")) for element in self.root.findall("releases/release")]
        changelog = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(REPO, "debian", "changelog")],
                                   check=True, stdout=subprocess.PIPE, text=True).stdout
        fields = dict(re.findall(r"^(Version|Date): (.*)$", changelog, re.M))
        date = email.utils.parsedate_to_datetime(fields["Date"]).strftime("%Y-%m-%d")
        self.assertEqual(fields["Version"], version())
        self.assertEqual(releases[0], (version(), date))

    def test_licences_and_content_rating(self):
        self.assertTrue(source("LICENSE").startswith("MIT License\n"))
        self.assertEqual(self.root.findtext("project_license"), "MIT")
        self.assertEqual(self.root.findtext("metadata_license"), "MIT")
        self.assertEqual(self.root.find("content_rating").get("type"), "oars-1.1")
        self.assertEqual(list(self.root.find("content_rating")), [], "a picture viewer has none of the attributes")

    def test_screenshots_are_the_repository_pictures_at_their_sizes(self):
        images = self.root.findall("screenshots/screenshot/image")
        self.assertGreaterEqual(len(images), 2)
        homepage = self.root.findtext("url[@type='homepage']")
        for image in images:
            found = re.fullmatch(re.escape(homepage) + r"/raw/main/(docs/[\w-]+\.png)", image.text)
            self.assertTrue(found, image.text)
            self.assertTrue(tracked(found.group(1)), f"{found.group(1)} is not in the repository")
            with open(os.path.join(REPO, found.group(1)), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (int(image.get("width")), int(image.get("height"))),
                             found.group(1))
        self.assertEqual([shot.get("type") for shot in self.root.findall("screenshots/screenshot")][0], "default")


if __name__ == "__main__":
    unittest.main(verbosity=2)
