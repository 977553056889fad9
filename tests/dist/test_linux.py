#!/usr/bin/env python3
"""Checks the Linux release as make-dist wrote it, read back with the system's own tools: the Debian
package's control fields, Depends against what dpkg-shlibdeps says now, its entries, owners, modes
and dates, its executable against the tested build, the desktop entry (desktop-file-validate) and
the AppStream metainfo (appstreamcli validate-tree), the icons against scripts/make_icon.py, the
manual pages (rendered by man with warnings on, and by groff -ww), the copyright file, changelog
and sample settings; then the portable archive, and SHA256SUMS over all three artefacts. Exits 77
(skipped) when the Linux build is not there.

    test_linux.py DIST_DIR LINUX_BINARY
"""
import gzip
import hashlib
import importlib.util
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest

from project import APP_ID, REPO, source, texts, version

DIST, BINARY = sys.argv[1:3] if len(sys.argv) >= 3 else (None, None)
SKIPPED = 77
PNG_SIZES = (16, 32, 48, 64, 128, 256)
DOC = "usr/share/doc/lunoxa/"
DESKTOP = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
ICONS = {f"usr/share/icons/hicolor/{size}x{size}/apps/lunoxa.png" for size in PNG_SIZES}
PACKAGE_FILES = {"usr/bin/lunoxa", DESKTOP, METAINFO, "usr/share/man/man1/lunoxa.1.gz",
                 "usr/share/man/ja/man1/lunoxa.1.gz", "usr/share/lunoxa/sample.png", DOC + "copyright",
                 DOC + "changelog.gz", DOC + "Lunoxa.ini.sample"} | ICONS
PORTABLE_FILES = {"lunoxa", "Lunoxa.ini.sample", "sample.png", "Readme.txt", "LICENSE"}
CONTROL_FIELDS = ["Package", "Version", "Architecture", "Maintainer", "Installed-Size", "Depends", "Section",
                  "Priority", "Description"]


def setting_keys():
    return re.findall(r'constexpr SettingKey KEY_\w+ = \{"(\w+)", "(\w+)"', source("src", "settings", "settings.h"))


def script(name):
    found = importlib.util.spec_from_file_location(name, os.path.join(REPO, "scripts", name + ".py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def commit_time():
    return int(subprocess.run(["git", "-C", REPO, "log", "-1", "--format=%ct", "HEAD"], check=True,
                              stdout=subprocess.PIPE, text=True).stdout)


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stripped(path):
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "lunoxa")
        subprocess.run(["strip", "--remove-section=.comment", "--remove-section=.note", "-o", out, path], check=True)
        return read(out)


class Files(unittest.TestCase):
    """Helpers for an archive's members: owner, mode and date."""

    def check_member(self, info, executable):
        self.assertEqual((info.uid, info.gid, info.uname, info.gname), (0, 0, "root", "root"), info.name)
        self.assertEqual(info.mtime, commit_time(), info.name)
        if info.isdir():
            self.assertEqual(info.mode, 0o755, info.name)
        else:
            self.assertTrue(info.isfile(), f"{info.name} is neither file nor folder")
            self.assertEqual(info.mode, 0o755 if executable else 0o644, info.name)

    def check_gzip(self, data, name):
        """gzip -9n as lintian asks: best compression flag, no time, no file name."""
        self.assertEqual(data[:3], b"\x1f\x8b\x08", name)
        self.assertEqual((data[3], data[4:8], data[8]), (0, b"\0\0\0\0", 2), f"{name}: flags, time or level")
        return gzip.decompress(data)


class Package(Files):
    @classmethod
    def setUpClass(cls):
        cls.deb = os.path.join(DIST, f"lunoxa_{version()}_amd64.deb")
        cls.work = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.work.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.control = subprocess.run(["dpkg-deb", "-f", cls.deb], check=True, stdout=subprocess.PIPE,
                                     text=True).stdout
        with subprocess.Popen(["dpkg-deb", "--fsys-tarfile", cls.deb], stdout=subprocess.PIPE) as tar:
            cls.members = tarfile.open(fileobj=tar.stdout, mode="r|").getmembers()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def file(self, path):
        return read(os.path.join(self.root, path))

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True, text=True).stdout.rstrip("\n")

    def test_control_fields(self):
        names = re.findall(r"^([A-Za-z-]+):", self.control, re.M)
        self.assertEqual(names, CONTROL_FIELDS)
        self.assertEqual(self.field("Package"), "lunoxa")
        self.assertEqual(self.field("Version"), version())
        self.assertEqual(self.field("Architecture"), "amd64")
        self.assertEqual(self.field("Section"), "graphics")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        self.assertEqual(self.field("Description").split("\n")[0], "picture in a see-through window")
        sizes = sum((os.path.getsize(os.path.join(folder, name)) + 1023) // 1024
                    for folder, _, names in os.walk(self.root) for name in names)
        self.assertGreaterEqual(int(self.field("Installed-Size")), sizes)

    def test_depends_is_what_dpkg_shlibdeps_reads_from_the_executable(self):
        work = os.path.join(self.work.name, "shlibdeps")
        os.makedirs(os.path.join(work, "debian", "lunoxa", "DEBIAN"))
        os.makedirs(os.path.join(work, "debian", "lunoxa", "usr", "bin"))
        with open(os.path.join(work, "debian", "lunoxa", "usr", "bin", "lunoxa"), "wb") as f:
            f.write(self.file("usr/bin/lunoxa"))
        with open(os.path.join(work, "debian", "control"), "w") as f:
            f.write("Source: lunoxa\n\nPackage: lunoxa\nArchitecture: amd64\n")
        done = run(["dpkg-shlibdeps", "-O", "-edebian/lunoxa/usr/bin/lunoxa"], cwd=work, check=True, text=True)
        self.assertEqual(done.stdout, f"shlibs:Depends={self.field('Depends')}\n")
        for library in ("libc6", "libgtk-3-0"):
            self.assertRegex(self.field("Depends"), rf"(^|, ){library} \(>= [0-9.~]+\)")

    def test_entries_owners_modes_dates(self):
        names = [info.name for info in self.members]
        self.assertEqual(names, sorted(names))
        files = {info.name[2:] for info in self.members if not info.isdir()}
        self.assertEqual(files, PACKAGE_FILES)
        for info in self.members:
            self.check_member(info, info.name == "./usr/bin/lunoxa")
        # The ar container around them: its three members, dated by the commit, owned by root.
        ar, at, headers = read(self.deb), 8, []
        self.assertEqual(ar[:8], b"!<arch>\n")
        while at < len(ar):
            name, date, uid, gid, mode, size = (ar[at + start:at + end].decode().strip() for start, end in
                                                ((0, 16), (16, 28), (28, 34), (34, 40), (40, 48), (48, 58)))
            headers.append((name.rstrip("/"), int(date), int(uid), int(gid), mode))
            at += 60 + int(size) + int(size) % 2
        self.assertEqual(headers, [(name, commit_time(), 0, 0, "100644")
                                   for name in ("debian-binary", "control.tar.xz", "data.tar.xz")])

    def test_md5sums_list_every_file(self):
        with tempfile.TemporaryDirectory() as control:
            subprocess.run(["dpkg-deb", "-e", self.deb, control], check=True)
            listed = dict(line.split("  ")[::-1] for line in read(os.path.join(control, "md5sums")).decode().split("\n")
                          if line)
        self.assertEqual(set(listed), PACKAGE_FILES)
        for path, digest in listed.items():
            self.assertEqual(hashlib.md5(self.file(path)).hexdigest(), digest, path)

    def test_executable_is_the_tested_build_without_build_folders(self):
        executable = self.file("usr/bin/lunoxa")
        self.assertTrue(executable == stripped(BINARY), f"usr/bin/lunoxa is not {BINARY} stripped")
        self.assertNotIn(REPO.encode(), executable)
        symbols = run(["nm", os.path.join(self.root, "usr/bin/lunoxa")], text=True)
        self.assertIn("no symbols", symbols.stderr)

    def test_desktop_entry(self):
        path = os.path.join(self.root, DESKTOP)
        done = run(["desktop-file-validate", path], text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        entry = dict(line.split("=", 1) for line in self.file(DESKTOP).decode()
                     .split("\n")[1:] if "=" in line)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Lunoxa")
        self.assertEqual(entry["Name[ja]"], texts()["TEXT_CAPTION_BASE"])
        self.assertRegex(entry["Comment[ja]"], r"[\u3040-\u30ff\u4e00-\u9fff]")
        self.assertEqual((entry["Exec"], entry["Icon"], entry["Terminal"]), ("lunoxa", "lunoxa", "false"))
        self.assertIn("Graphics", entry["Categories"].split(";"))
        self.assertNotIn("DBusActivatable", entry)

    def test_appstream_metadata_validates_against_the_installed_desktop_entry(self):
        self.assertTrue(self.file(METAINFO) == read(os.path.join(REPO, "dist", "linux", os.path.basename(METAINFO))))
        done = run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", "--format", "yaml", self.root],
                   text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # The one note: the id lies under the reserved domain "example" (see tests/dist/test_metainfo.py).
        self.assertEqual(re.findall(r"^- tag: (\S+)", done.stdout, re.M), ["cid-maybe-not-rdns"], done.stdout)

    def test_icons_are_what_the_generator_draws(self):
        icon = script("make_icon")
        for size in PNG_SIZES:
            data = self.file(f"usr/share/icons/hicolor/{size}x{size}/apps/lunoxa.png")
            self.assertEqual((data[:8], int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")),
                             (b"\x89PNG\r\n\x1a\n", size, size))
            self.assertTrue(data == icon.png_bytes(size), f"the {size}-pixel icon is not make_icon.py's")

    def test_manual_pages_render_without_warnings_and_say_what_matters(self):
        shown = texts()
        for path, locale in (("usr/share/man/man1/lunoxa.1.gz", "C.UTF-8"),
                             ("usr/share/man/ja/man1/lunoxa.1.gz", "ja_JP.UTF-8")):
            page = os.path.join(self.root, path)
            source_text = self.check_gzip(self.file(path), path)
            environment = dict(os.environ, LC_ALL=locale, MANWIDTH="80", MANROFFSEQ="")
            done = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", page], env=environment, text=True)
            self.assertEqual((done.returncode, done.stderr), (0, ""), path)
            groff = run(["groff", "-ww", "-k", "-man", "-Tutf8", "-z"], input=source_text, env=environment)
            self.assertEqual((groff.returncode, groff.stderr), (0, b""), path)
            # Without the overstrikes that make bold and underline, and with one space between words.
            rendered = " ".join(re.sub(r".\x08", "", done.stdout).split())
            for word in ("$XDG_CONFIG_HOME/lunoxa/Lunoxa.ini", "~/.config/lunoxa/Lunoxa.ini",
                         "/usr/share/doc/lunoxa/Lunoxa.ini.sample", "Lunoxa " + version(), "GdkPixbuf"):
                self.assertIn(word, rendered, f"{path} misses {word}")
            for name in ("TEXT_MENU_ALL", "TEXT_MENU_HALF", "TEXT_MENU_FRONT", "TEXT_MENU_END", "TEXT_ALREADY_RUNNING"):
                self.assertIn(shown[name], rendered, f"{path} misses {name}")
            for section, key in setting_keys():
                self.assertRegex(rendered, rf"\[{section}\] (\w+, )*{key}\b", f"{path} misses {key}")

    def test_copyright_changelog_and_sample_settings(self):
        copyright_text = self.file(DOC + "copyright").decode("ascii")
        self.assertEqual(copyright_text, source("debian", "copyright"))
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\n\nFiles: *\nCopyright: 2026 Lunoxa developers\nLicense: Expat\n", copyright_text)
        license_body = copyright_text.split("\n\nLicense: Expat\n", 1)[1]
        licence = source("LICENSE")
        self.assertEqual("\n".join("" if line == " ." else line[1:] for line in license_body.rstrip("\n").split("\n")),
                         licence[licence.index("Permission"):].rstrip("\n"))

        changelog = self.check_gzip(self.file(DOC + "changelog.gz"), "changelog.gz")
        self.assertEqual(changelog.decode("utf-8"), source("debian", "changelog"))
        unpacked = os.path.join(self.work.name, "changelog")
        with open(unpacked, "wb") as f:
            f.write(changelog)
        parsed = run(["dpkg-parsechangelog", "-l", unpacked], check=True, text=True).stdout
        self.assertIn(f"\nVersion: {version()}\n", parsed)
        self.assertRegex(parsed, r"^Source: lunoxa\n")

        sample = self.file(DOC + "Lunoxa.ini.sample").decode("utf-8")
        values = dict(line.split("=", 1) for line in sample.split("\n") if line and line[0] not in ";[")
        self.assertEqual(values, {"FileName": "/usr/share/lunoxa/sample.png", "Rate": "60"})
        picture = script("make_sample")
        self.assertTrue(self.file("usr/share/lunoxa/sample.png") ==
                        picture.png(picture.WIDTH, picture.HEIGHT, picture.colour_at))
        for section, key in setting_keys():
            self.assertIn(key, sample)


class Portable(Files):
    @classmethod
    def setUpClass(cls):
        cls.folder = f"lunoxa-{version()}-linux-x86_64"
        cls.path = os.path.join(DIST, cls.folder + ".tar.gz")
        cls.bytes = read(cls.path)
        with tarfile.open(cls.path) as archive:
            cls.members = archive.getmembers()
            cls.data = {info.name: archive.extractfile(info).read() for info in cls.members if info.isfile()}

    def member(self, name):
        return self.data[f"{self.folder}/{name}"]

    def test_entries_owners_modes_dates(self):
        self.check_gzip(self.bytes, self.path)
        names = [info.name for info in self.members]
        self.assertEqual(names, sorted(names))
        self.assertEqual(names, [self.folder] + sorted(f"{self.folder}/{name}" for name in PORTABLE_FILES))
        for info in self.members:
            self.check_member(info, info.name.endswith("/lunoxa"))

    def test_same_program_and_picture_as_the_package(self):
        self.assertTrue(self.member("lunoxa") == stripped(BINARY), f"lunoxa is not {BINARY} stripped")
        picture = script("make_sample")
        self.assertTrue(self.member("sample.png") == picture.png(picture.WIDTH, picture.HEIGHT, picture.colour_at))
        self.assertEqual(self.member("LICENSE").decode("ascii"), source("LICENSE"))

    def test_sample_settings_and_readme(self):
        sample = self.member("Lunoxa.ini.sample").decode("utf-8")
        values = dict(line.split("=", 1) for line in sample.split("\n") if line and line[0] not in ";[")
        self.assertEqual(values, {"FileName": "sample.png", "Rate": "60"})
        readme = self.member("Readme.txt").decode("utf-8")
        self.assertNotIn("\r", readme)
        shown = texts()
        for name in ("TEXT_MENU_ALL", "TEXT_MENU_HALF", "TEXT_MENU_FRONT", "TEXT_MENU_END", "TEXT_ALREADY_RUNNING",
                     "TEXT_CAPTION_BASE"):
            self.assertIn(shown[name], readme, name)
        for section, key in setting_keys():
            self.assertIn(key, readme, key)
        for word in sorted(PORTABLE_FILES) + ["Ver" + version(), "~/.config/lunoxa/Lunoxa.ini", "./lunoxa",
                                              os.path.basename(self.path), f"lunoxa_{version()}_amd64.deb"]:
            self.assertIn(word, readme)


class Sums(unittest.TestCase):
    def test_sha256sums_list_the_three_artefacts(self):
        expected = sorted([f"Lunoxa-{version()}.zip", f"lunoxa-{version()}-linux-x86_64.tar.gz",
                           f"lunoxa_{version()}_amd64.deb"])
        lines = read(os.path.join(DIST, "SHA256SUMS")).decode("ascii").split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual([line.split("  ")[1] for line in lines[:-1]], expected)
        for line in lines[:-1]:
            digest, name = line.split("  ")
            self.assertEqual(hashlib.sha256(read(os.path.join(DIST, name))).hexdigest(), digest, name)


if __name__ == "__main__":
    if BINARY is None:
        sys.exit(__doc__)
    if not os.path.exists(BINARY):
        print(f"SKIPPED: {BINARY} is not built (the Linux build, cmake --preset linux), so there is no Linux "
              "package or portable archive to check")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1], verbosity=2)
