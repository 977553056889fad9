#!/usr/bin/env python3
"""Builds the Debian source package as a distribution's maintainer does, from a copy of the source
tree in a temporary folder outside it, with nothing built and no git repository in it (what git
tracks or would track, build/ left out): dpkg-source --build
for the source package, then dpkg-buildpackage -us -uc -b in the copy. Then checks that lintian
finds nothing on either (no error, warning, information or pedantic note; the experimental tags are
shown), that appstreamcli validates the built package's metainfo against its desktop entry, and that
it holds the same entries, with the same modes and owners, and the same control fields but the size
as the package make-dist packs by hand. Exits 77 (skipped) when the Linux build, and so the
hand-packed package, is not there.

    test_debian.py HAND_PACKED_DEB LINUX_BINARY
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

from project import REPO, version

HAND_PACKED, BINARY = sys.argv[1:3] if len(sys.argv) >= 3 else (None, None)
SKIPPED = 77
# Installed-Size counts the executable, which the two builds compile with different flags.
DIFFERENT_FIELDS = {"Installed-Size"}
# What the validator says of the id under the reserved domain "example" (see tests/dist/test_metainfo.py).
APPSTREAM_EXPECTED = ["cid-maybe-not-rdns"]


def run(command, log, **options):
    """Runs command with its output in the log; fails with the log's end when it fails."""
    with open(log, "w") as f:
        done = subprocess.run(command, stdout=f, stderr=subprocess.STDOUT, **options)
    if done.returncode != 0:
        with open(log) as f:
            tail = f.read()[-4000:]
        raise AssertionError(f"{' '.join(command)} failed with status {done.returncode}:\n{tail}")


def copy_source(target):
    """The files git tracks or would track, as a release tarball would hold them."""
    listed = subprocess.run(["git", "-C", REPO, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in filter(None, listed):
        path = os.path.join(REPO, name)
        if os.path.isfile(path) and not os.path.islink(path):
            os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
            shutil.copy2(path, os.path.join(target, name))


def entries(deb):
    """The package's entries: path -> (type, mode, owner)."""
    with subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE) as tar:
        return {info.name: ("folder" if info.isdir() else "file" if info.isfile() else "other", oct(info.mode),
                            f"{info.uname}/{info.gname}")
                for info in tarfile.open(fileobj=tar.stdout, mode="r|")}


def fields(deb):
    control = subprocess.run(["dpkg-deb", "-f", deb], check=True, stdout=subprocess.PIPE, text=True).stdout
    return dict(re.findall(r"^([A-Za-z-]+): ?(.*(?:\n .*)*)", control, re.M))


class SourcePackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="lunoxa-debian.")
        cls.addClassCleanup(cls.work.cleanup)
        work = cls.work.name
        cls.folder = os.path.join(work, f"lunoxa-{version()}")
        copy_source(cls.folder)
        environment = {key: value for key, value in os.environ.items() if not key.startswith(("DEB_", "DH_"))}
        run(["dpkg-source", "--build", os.path.basename(cls.folder)], os.path.join(work, "source.log"), cwd=work,
            env=environment)
        run(["dpkg-buildpackage", "-us", "-uc", "-b"], os.path.join(work, "build.log"), cwd=cls.folder,
            env=environment)
        cls.dsc = os.path.join(work, f"lunoxa_{version()}.dsc")
        cls.deb = os.path.join(work, f"lunoxa_{version()}_amd64.deb")
        cls.root = os.path.join(work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    def test_rules_configure_as_the_linux_preset(self):
        with open(os.path.join(REPO, "CMakePresets.json"), encoding="utf-8") as f:
            preset = next(p for p in json.load(f)["configurePresets"] if p["name"] == "linux")
        with open(os.path.join(REPO, "debian", "rules"), encoding="utf-8") as f:
            rules = f.read()
        self.assertEqual(preset["generator"], "Ninja")
        self.assertIn("--buildsystem=cmake+ninja", rules)
        for name, value in preset["cacheVariables"].items():
            if name != "CMAKE_BUILD_TYPE":  # Debian's build type is None, its flags those of dpkg-buildflags
                self.assertIn(f"-D{name}={value}", rules)

    def test_lintian_finds_nothing_on_the_source_and_the_binary_package(self):
        for package in (self.dsc, self.deb):
            done = subprocess.run(["lintian", "--display-info", "--display-experimental", "--pedantic",
                                   "--show-overrides", "--fail-on", "error,warning,info,pedantic", package],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            report = "\n".join(line for line in done.stdout.split("\n") if "root privileges" not in line)
            experimental = [line for line in report.split("\n") if line.startswith("X: ")]
            print(f"lintian {os.path.basename(package)}: {len(experimental)} experimental tags "
                  f"{sorted({line.split()[3] for line in experimental})}", file=sys.stderr)
            self.assertEqual([line for line in report.split("\n") if re.match(r"[EWIPO]: ", line)], [], package)
            self.assertEqual(done.returncode, 0, report)

    def test_appstream_metadata_validates_against_the_installed_desktop_entry(self):
        done = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", "--format", "yaml",
                               self.root], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(re.findall(r"^- tag: (\S+)", done.stdout, re.M), APPSTREAM_EXPECTED, done.stdout)

    def test_same_files_as_the_hand_packed_package(self):
        built, packed = entries(self.deb), entries(HAND_PACKED)
        self.assertEqual(sorted(set(built) - set(packed)), [], "only in the debhelper package")
        self.assertEqual(sorted(set(packed) - set(built)), [], "only in the hand-packed package")
        self.assertEqual(built, packed)
        self.assertIn("./usr/share/metainfo/example.c_seed_bf383812.lunoxa.metainfo.xml", built)

    def test_same_control_fields_as_the_hand_packed_package(self):
        built, packed = fields(self.deb), fields(HAND_PACKED)
        self.assertEqual(list(built), list(packed))
        for name in set(built) - DIFFERENT_FIELDS:
            self.assertEqual(built[name], packed[name], name)

    def test_files_made_from_the_same_sources_are_the_same(self):
        """All but the executable and the manual pages (dated by the changelog here, by the commit there)."""
        hand = os.path.join(self.work.name, "hand-packed")
        subprocess.run(["dpkg-deb", "-x", HAND_PACKED, hand], check=True)
        for folder, _, names in os.walk(self.root):
            for name in names:
                path = os.path.relpath(os.path.join(folder, name), self.root)
                if path == "usr/bin/lunoxa" or path.startswith("usr/share/man/"):
                    continue
                with open(os.path.join(self.root, path), "rb") as a, open(os.path.join(hand, path), "rb") as b:
                    self.assertTrue(a.read() == b.read(), f"{path} differs")


if __name__ == "__main__":
    if BINARY is None:
        sys.exit(__doc__)
    if not os.path.exists(BINARY):
        print(f"SKIPPED: {BINARY} is not built (the Linux build, cmake --preset linux), so there is no hand-packed "
              "package to compare with")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1], verbosity=2)
