#!/usr/bin/env python3
"""Reads the resources out of built Windows executables, as Windows finds them through the PE resource
directory, and checks what Windows 10 and 11 take from them: the application manifest (resource 1 of
type 24, parsed as XML with its namespaces: Common Controls 6, asInvoker, the supportedOS list, system
DPI awareness and nothing per monitor) and the icon group (every size and bit count, PNG for 256
pixels, each image the committed icon's).

Usage: test_resources.py EXE...   Exits non-zero on the first failure."""

import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON = os.path.join(REPO, "src", "resources", "lunoxa.ico")
VERSION_H = os.path.join(REPO, "src", "app", "version.h")

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V2 = "urn:schemas-microsoft-com:asm.v2"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"

# The supportedOS ids Windows defines, oldest first.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}

# The icon group: (width, height, colour count, bits per pixel), 0 meaning 256 pixels or more colours.
ICON_ENTRIES = [(32, 32, 2, 1), (32, 32, 16, 4), (16, 16, 16, 4), (0, 0, 0, 32), (16, 16, 0, 32), (20, 20, 0, 32),
                (24, 24, 0, 32), (32, 32, 0, 32), (40, 40, 0, 32), (48, 48, 0, 32), (64, 64, 0, 32)]
FIRST_ICON_ID = 30001
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def resources(image):
    """Every resource of a PE image as {(type, name, language): bytes}; names that are strings are
    kept as strings."""
    check(image[:2] == b"MZ", "no MZ header")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    check(image[pe:pe + 4] == b"PE\0\0", "no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    check(magic in (0x10B, 0x20B), "optional header magic %#x" % magic)
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva, resource_size = struct.unpack_from("<II", image, directories + 8 * 2)
    check(resource_rva and resource_size, "no resource directory")
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", image, table + 40 * n) for n in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw_at in spans:
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw_at
        raise AssertionError("RVA %#x lies in no section" % rva)

    base = offset(resource_rva)

    def name_of(field):
        if field & 0x80000000:
            at = base + (field & 0x7FFFFFFF)
            length = struct.unpack_from("<H", image, at)[0]
            return image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return field

    def entries(at):
        named, numbered = struct.unpack_from("<12xHH", image, base + at)
        for n in range(named + numbered):
            name, target = struct.unpack_from("<II", image, base + at + 16 + 8 * n)
            yield name_of(name), target

    found = {}
    for kind, to_names in entries(0):
        check(to_names & 0x80000000, "type %r is no directory" % (kind,))
        for name, to_languages in entries(to_names & 0x7FFFFFFF):
            check(to_languages & 0x80000000, "resource %r/%r is no directory" % (kind, name))
            for language, leaf in entries(to_languages & 0x7FFFFFFF):
                check(not leaf & 0x80000000, "resource %r/%r/%r is no data entry" % (kind, name, language))
                data_rva, size = struct.unpack_from("<II", image, base + leaf)
                at = offset(data_rva)
                found[(kind, name, language)] = image[at:at + size]
    return found


def of_kind(found, kind):
    """The resources of one type as {name: bytes}; each must exist in one language only."""
    named = {}
    for (k, name, _), data in found.items():
        if k == kind:
            check(name not in named, "resource %r of type %d in more than one language" % (name, kind))
            named[name] = data
    return named


def assembly_version():
    """The version resource's numbers from src/app/version.h, as an assembly version a.b.c.0."""
    with open(VERSION_H, encoding="ascii") as f:
        text = f.read()
    parts = [re.search(r"#define LUNOXA_VERSION_%s (\d+)" % part, text).group(1)
             for part in ("MAJOR", "MINOR", "REVISION")]
    return ".".join(parts + ["0"])


def only(parent, path, namespaces, what):
    found = parent.findall(path, namespaces)
    check(len(found) == 1, "%s: %d elements, not one" % (what, len(found)))
    return found[0]


def check_manifest(data):
    check(data.startswith(b"<?xml"), "the manifest does not begin with an XML declaration")
    root = ET.fromstring(data)
    ns = {"v1": ASM_V1, "v2": ASM_V2, "v3": ASM_V3, "c": COMPATIBILITY, "s": SETTINGS_2005}
    check(root.tag == "{%s}assembly" % ASM_V1, "root element is %s" % root.tag)
    check(root.get("manifestVersion") == "1.0", "manifestVersion %r" % root.get("manifestVersion"))

    identity = only(root, "v1:assemblyIdentity", ns, "the program's assemblyIdentity")
    check((identity.get("type"), identity.get("name"), identity.get("version")) ==
          ("win32", "Lunoxa", assembly_version()),
          "the program's identity %r, not the version resource's %s" % (identity.attrib, assembly_version()))

    # Common Controls 6, the themed controls and message boxes.
    controls = only(root, "v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns, "the dependency")
    expected = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    check(controls.attrib == expected, "the dependency is %r" % controls.attrib)

    # asInvoker, without UI access; trustInfo in the asm.v2 namespace, which Windows XP's parser accepts.
    level = only(root, "v2:trustInfo/v2:security/v2:requestedPrivileges/v2:requestedExecutionLevel", ns,
                 "requestedExecutionLevel in asm.v2's trustInfo")
    check(level.attrib == {"level": "asInvoker", "uiAccess": "false"}, "requestedExecutionLevel %r" % level.attrib)

    # Every Windows from Vista to 10 and 11, each once.
    ids = [e.get("Id") for e in root.findall("c:compatibility/c:application/c:supportedOS", ns)]
    check(sorted(ids) == sorted(SUPPORTED_OS) and len(ids) == len(set(ids)),
          "supportedOS %r, not Vista, 7, 8, 8.1, 10 and 11" % [SUPPORTED_OS.get(i, i) for i in ids])

    # System DPI aware: dpiAware true in the 2005 settings, and nothing that makes it per monitor
    # (true/pm, per monitor, or the dpiAwareness setting of Windows 10, which overrides dpiAware).
    aware = only(root, "v3:application/v3:windowsSettings/s:dpiAware", ns, "dpiAware")
    check((aware.text or "").strip() == "true", "dpiAware is %r, not system aware" % aware.text)
    names = [element.tag.rsplit("}", 1)[-1] for element in root.iter()]
    check(names.count("dpiAware") == 1 and "dpiAwareness" not in names,
          "more DPI declarations than one dpiAware: %r" % [n for n in names if n.startswith("dpi")])


def check_icons(found):
    with open(ICON, "rb") as f:
        ico = f.read()
    groups = of_kind(found, RT_GROUP_ICON)
    check(list(groups) == [1], "icon groups %r, not 1" % list(groups))
    group = groups[1]
    reserved, kind, count = struct.unpack_from("<HHH", group)
    check((reserved, kind, count) == (0, 1, len(ICON_ENTRIES)), "group header %r" % ((reserved, kind, count),))
    images = of_kind(found, RT_ICON)
    check(sorted(images) == list(range(FIRST_ICON_ID, FIRST_ICON_ID + count)), "icon images %r" % sorted(images))
    for n, expected in enumerate(ICON_ENTRIES):
        w, h, colours, _, planes, bpp, size, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * n)
        check((w, h, colours, bpp, planes) == expected + (1,), "group entry %d is %r" % (n, (w, h, colours, bpp)))
        check(image_id == FIRST_ICON_ID + n, "group entry %d names image %d" % (n, image_id))
        data = images[image_id]
        check(size == len(data), "group entry %d gives %d bytes, the image has %d" % (n, size, len(data)))
        if w == 0:
            check(data.startswith(PNG_SIGNATURE), "the 256-pixel image is not stored as PNG")
            ihdr = struct.unpack_from(">I4sIIBB", data, 8)
            check(ihdr == (13, b"IHDR", 256, 256, 8, 6), "the 256-pixel PNG's header %r: not 256 x 256 RGBA" % (ihdr,))
        else:
            header = struct.unpack_from("<IiiHH", data)
            check(header == (40, w, 2 * h, 1, bpp), "image %d's BITMAPINFOHEADER %r" % (image_id, header))
        offset_in_ico, = struct.unpack_from("<I", ico, 6 + 16 * n + 12)
        check(ico[offset_in_ico:offset_in_ico + size] == data, "image %d is not lunoxa.ico's image %d" % (image_id, n))


def main(paths):
    check(paths, "usage: test_resources.py EXE...")
    for path in paths:
        with open(path, "rb") as f:
            found = resources(f.read())
        kinds = sorted({kind for kind, _, _ in found})
        check(kinds == [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST], "%s: resource types %r" % (path, kinds))
        manifests = of_kind(found, RT_MANIFEST)
        check(list(manifests) == [CREATEPROCESS_MANIFEST_RESOURCE_ID],
              "%s: manifests %r, not one as resource 1" % (path, list(manifests)))
        try:
            check_manifest(manifests[CREATEPROCESS_MANIFEST_RESOURCE_ID])
            check_icons(found)
        except AssertionError as e:
            raise AssertionError("%s: %s" % (path, e))
        print("%s: manifest and %d icon images OK (%d bytes)" % (path, len(ICON_ENTRIES), os.path.getsize(path)))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except AssertionError as e:
        print("FAIL:", e, file=sys.stderr)
        sys.exit(1)
