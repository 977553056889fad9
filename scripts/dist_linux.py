"""The Linux release, packed by make-dist from build/linux/lunoxa: the Debian package and the portable
archive, both dated by the commit and made of the same stripped executable. Run alone, it writes only
those two (for the reproducibility test); with --data it writes the package's generated files, which
debian/rules installs in the source package's build:

    dist_linux.py LINUX_BINARY OUT_DIR
    dist_linux.py --data OUT_DIR

The package holds /usr/bin/lunoxa, the desktop entry and the AppStream metainfo named by the
program's AppStream id, the icon as PNGs in the hicolor theme (drawn by scripts/make_icon.py), the
English and Japanese manual pages, /usr/share/lunoxa/sample.png and, in /usr/share/doc/lunoxa, the
copyright file (debian/copyright, in Debian's machine-readable format), the changelog
(debian/changelog) and the sample settings file. Its control fields come from debian/control,
dpkg-shlibdeps computes Depends from the executable's libraries, and dpkg-deb packs it with root as
the owner of every file. The portable archive is one folder with lunoxa, its sample settings, the
sample picture, the Readme and the licence.

The files of dist/linux are UTF-8 with LF line ends; @VERSION@, @DATE@ and @FILENAME@ in them are
replaced here. Every file gets a fixed mode and the commit's time, entries are sorted, compressed
files carry no time or name of their own, so the same commit gives the same bytes anywhere.
"""
import datetime
import gzip
import hashlib
import importlib.util
import io
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = os.path.join(TOP, "dist", "linux")
DEBIAN = os.path.join(TOP, "debian")
PACKAGE = "lunoxa"
APP_ID = "example.c_seed_bf383812.lunoxa"
ARCHITECTURE = "amd64"
SAMPLE_PICTURE = "/usr/share/lunoxa/sample.png"
DOC = "usr/share/doc/lunoxa/"
FILE_MODE = 0o644
EXE_MODE = 0o755
FOLDER_MODE = 0o755
ELF_X86_64 = 62


def fail(message):
    sys.exit("make-dist: " + message)


def load(script):
    found = importlib.util.spec_from_file_location(script, os.path.join(TOP, "scripts", script + ".py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def commit_time():
    """The time of the commit the tree is at, in seconds since 1970: the date of everything packed."""
    done = subprocess.run(["git", "-C", TOP, "log", "-1", "--format=%ct", "HEAD"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0 or not done.stdout.strip().isdigit():
        fail(f"the Linux release is dated by its commit, and {TOP} has none: {done.stderr.strip()}")
    return int(done.stdout)


def stripped_executable(path):
    """The bytes of the x86-64 ELF executable at path with its symbols and notes of the build removed,
    as Debian ships programs."""
    try:
        with open(path, "rb") as f:
            head = f.read(20)
    except OSError as error:
        fail(f"{path}: {error.strerror}; build it first (make build)")
    if head[:4] != b"\x7fELF" or head[4] != 2 or struct.unpack_from("<H", head, 18)[0] != ELF_X86_64:
        fail(f"{path} is no x86-64 Linux executable")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "lunoxa")
        subprocess.run(["strip", "--remove-section=.comment", "--remove-section=.note", "-o", out, path],
                       check=True)
        with open(out, "rb") as f:
            return f.read()


def text(name, substitutions, folder=SOURCES):
    """A file of dist/linux (or of folder) with its @NAMES@ replaced, as bytes."""
    path = os.path.join(folder, name)
    with open(path, encoding="utf-8", newline="") as f:
        content = f.read()
    if "\r" in content:
        fail(f"{path} must have LF line ends")
    for key, value in substitutions.items():
        content = content.replace(key, value)
    left = re.search(r"@[A-Z]+@", content)
    if left:
        fail(f"{path}: {left.group(0)} is not replaced")
    return content.encode("utf-8")


def compressed(data):
    """gzip at the highest level with no time and no name in its header, as gzip -9n writes it."""
    return gzip.compress(data, compresslevel=9, mtime=0)


def license_text():
    with open(os.path.join(TOP, "LICENSE"), encoding="ascii") as f:
        return f.read()


def changelog(version):
    """debian/changelog as dpkg-parsechangelog reads it; its newest entry must be this version."""
    path = os.path.join(DEBIAN, "changelog")
    done = subprocess.run(["dpkg-parsechangelog", "-l", path, "-S", "Version"], stdout=subprocess.PIPE, text=True)
    if done.returncode != 0 or done.stdout.strip() != version:
        fail(f"{path}: the newest entry is {done.stdout.strip()!r}, not the version {version}")
    return text("changelog", {}, DEBIAN)


def binary_paragraph():
    """The binary package's fields as debian/control gives them, each with its continuation lines: the
    source paragraph's, such as Maintainer and Section, and over them the binary package's own."""
    with open(os.path.join(DEBIAN, "control"), encoding="utf-8") as f:
        paragraphs = f.read().strip("\n").split("\n\n")
    fields = {}
    for paragraph in paragraphs:
        fields.update(re.findall(r"^([A-Za-z-]+):[ \t]*(.*(?:\n[ \t].*)*)", paragraph, re.M))
    return fields


def shared_files(version, epoch):
    """The texts both the package and the portable folder are made from, and the sample picture."""
    date = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d")
    sample = load("make_sample")
    return {
        "man": text("lunoxa.1", {"@VERSION@": version, "@DATE@": date}),
        "man-ja": text("lunoxa.ja.1", {"@VERSION@": version, "@DATE@": date}),
        "sample.png": sample.png(sample.WIDTH, sample.HEIGHT, sample.colour_at),
    }


def package_files(executable, version, epoch):
    """The package's files below its root: path -> (bytes, mode)."""
    shared = shared_files(version, epoch)
    icon = load("make_icon")
    files = {
        "usr/bin/lunoxa": (executable, EXE_MODE),
        f"usr/share/applications/{APP_ID}.desktop": (text(f"{APP_ID}.desktop", {}), FILE_MODE),
        f"usr/share/metainfo/{APP_ID}.metainfo.xml": (text(f"{APP_ID}.metainfo.xml", {}), FILE_MODE),
        "usr/share/man/man1/lunoxa.1.gz": (compressed(shared["man"]), FILE_MODE),
        "usr/share/man/ja/man1/lunoxa.1.gz": (compressed(shared["man-ja"]), FILE_MODE),
        "usr/share/lunoxa/sample.png": (shared["sample.png"], FILE_MODE),
        DOC + "copyright": (text("copyright", {}, DEBIAN), FILE_MODE),
        DOC + "changelog.gz": (compressed(changelog(version)), FILE_MODE),
        DOC + "Lunoxa.ini.sample": (text("Lunoxa.ini.sample", {"@FILENAME@": SAMPLE_PICTURE}), FILE_MODE),
    }
    for size in icon.PNG_SIZES:
        files[f"usr/share/icons/hicolor/{size}x{size}/apps/lunoxa.png"] = (icon.png_bytes(size), FILE_MODE)
    return files


def folders_of(paths):
    """Every folder above the paths, each once."""
    folders = set()
    for path in paths:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:depth]) for depth in range(1, len(parts) + 1))
    return folders


def installed_size(files):
    """Installed-Size in KiB, counted as dpkg-gencontrol does: each file's size rounded up to a KiB, and
    one KiB for each folder."""
    return sum((len(data) + 1023) // 1024 for data, _ in files.values()) + len(folders_of(files))


def write_tree(root, files, epoch):
    for path, (data, mode) in files.items():
        target = os.path.join(root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        os.chmod(target, mode)
    for folder in [root] + [os.path.join(root, folder) for folder in folders_of(files)]:
        os.chmod(folder, FOLDER_MODE)
    for folder, subfolders, names in os.walk(root):
        for name in subfolders + names:
            os.utime(os.path.join(folder, name), (epoch, epoch))
    os.utime(root, (epoch, epoch))


def depends(work):
    """Depends as dpkg-shlibdeps reads it from the executable's libraries."""
    with open(os.path.join(work, "debian", "control"), "w", encoding="ascii") as f:
        f.write(f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: {ARCHITECTURE}\n")
    done = subprocess.run(["dpkg-shlibdeps", "-O", f"-edebian/{PACKAGE}/usr/bin/lunoxa"], cwd=work,
                          stdout=subprocess.PIPE, text=True)
    found = re.search(r"^shlibs:Depends=(.+)$", done.stdout, re.M)
    if done.returncode != 0 or not found:
        fail("dpkg-shlibdeps found no libraries for usr/bin/lunoxa")
    return found.group(1)


def control(version, files, depends_line):
    """The control file: Maintainer, Section, Priority and Description as debian/control says them."""
    fields = binary_paragraph()
    return (f"Package: {PACKAGE}\nVersion: {version}\nArchitecture: {ARCHITECTURE}\n"
            f"Maintainer: {fields['Maintainer']}\n"
            f"Installed-Size: {installed_size(files)}\nDepends: {depends_line}\nSection: {fields['Section']}\n"
            f"Priority: {fields['Priority']}\nDescription: {fields['Description']}\n").encode("utf-8")


def md5sums(files):
    return "".join(f"{hashlib.md5(files[path][0]).hexdigest()}  {path}\n" for path in sorted(files)).encode("ascii")


def debian_package(executable, version, epoch):
    """The .deb's bytes, built by dpkg-deb from a tree in a temporary folder."""
    files = package_files(executable, version, epoch)
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "debian", PACKAGE)
        write_tree(root, files, epoch)
        # dpkg-shlibdeps finds the package's root by its DEBIAN folder.
        os.mkdir(os.path.join(root, "DEBIAN"))
        meta = {"DEBIAN/control": (control(version, files, depends(work)), FILE_MODE),
                "DEBIAN/md5sums": (md5sums(files), FILE_MODE)}
        write_tree(root, meta, epoch)
        out = os.path.join(work, "package.deb")
        # One compressor thread: xz cuts its output into blocks by the number of threads.
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--threads-max=1", "--build", root, out],
                       check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
        with open(out, "rb") as f:
            return f.read()


def portable_archive(executable, version, epoch):
    """The .tar.gz's bytes: the folder lunoxa-VERSION-linux-x86_64 with the program and its files."""
    shared = shared_files(version, epoch)
    folder = f"lunoxa-{version}-linux-x86_64"
    files = {
        "lunoxa": (executable, EXE_MODE),
        "Lunoxa.ini.sample": (text("Lunoxa.ini.sample", {"@FILENAME@": "sample.png"}), FILE_MODE),
        "sample.png": (shared["sample.png"], FILE_MODE),
        "Readme.txt": (text("Readme.txt", {"@VERSION@": version}), FILE_MODE),
        "LICENSE": (license_text().encode("ascii"), FILE_MODE),
    }
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        entries = [(folder, None, FOLDER_MODE)] + [(f"{folder}/{name}", data, mode)
                                                     for name, (data, mode) in files.items()]
        for name, data, mode in sorted(entries):
            info = tarfile.TarInfo(name)
            info.type = tarfile.DIRTYPE if data is None else tarfile.REGTYPE
            info.size = 0 if data is None else len(data)
            info.mode, info.mtime = mode, epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            archive.addfile(info, None if data is None else io.BytesIO(data))
    return gzip.compress(buffer.getvalue(), compresslevel=9, mtime=0)


def release(binary, version):
    """The Linux artefacts: file name -> bytes."""
    epoch = commit_time()
    executable = stripped_executable(binary)
    return {
        f"{PACKAGE}_{version}_{ARCHITECTURE}.deb": debian_package(executable, version, epoch),
        f"lunoxa-{version}-linux-x86_64.tar.gz": portable_archive(executable, version, epoch),
    }


def generated_files(version):
    """What debian/rules installs besides the program and debian/'s own files: the manual pages before
    dh_installman compresses them, the sample settings, the sample picture and the icons in a hicolor
    folder. They are dated by SOURCE_DATE_EPOCH, which dpkg-buildpackage sets from debian/changelog,
    as a source package need not be a git checkout."""
    epoch = int(os.environ["SOURCE_DATE_EPOCH"]) if os.environ.get("SOURCE_DATE_EPOCH") else commit_time()
    shared = shared_files(version, epoch)
    icon = load("make_icon")
    files = {
        "lunoxa.1": shared["man"],
        "lunoxa.ja.1": shared["man-ja"],
        "Lunoxa.ini.sample": text("Lunoxa.ini.sample", {"@FILENAME@": SAMPLE_PICTURE}),
        "sample.png": shared["sample.png"],
    }
    for size in icon.PNG_SIZES:
        files[f"hicolor/{size}x{size}/apps/lunoxa.png"] = icon.png_bytes(size)
    return files


def main():
    data_only = len(sys.argv) == 3 and sys.argv[1] == "--data"
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(os.path.join(TOP, "src", "app", "version.h"), encoding="utf-8") as f:
        version = re.search(r'^#define LUNOXA_VERSION_TEXT "([^"]+)"', f.read(), re.M).group(1)
    out = sys.argv[2]
    files = generated_files(version) if data_only else release(sys.argv[1], version)
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        if not data_only:
            print(f"dist_linux: {os.path.join(out, name)}, {len(data)} bytes")


if __name__ == "__main__":
    main()
