#!/usr/bin/env python3
"""Checks the layering of src/: app/, settings/ and window/ reach the system only through
platform/platform.h, and every platform file includes only platform/ headers of the project, so
the program sits above the platform layer with no include pointing back. Exits non-zero and names
every include that breaks the rule."""

import os
import re
import sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(REPO, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# System headers that name a platform: only platform/ may include them.
PLATFORM_HEADERS = re.compile(r"^(windows\.h|gtk/|gdk/|gdk-pixbuf/|glib|X11/|cairo|wincodec|ole|objbase)")


def main():
    faults = []
    for folder in ("app", "settings", "window", "platform"):
        for name in sorted(os.listdir(os.path.join(SRC, folder))):
            if not name.endswith((".cpp", ".h")):
                continue
            path = f"{folder}/{name}"
            with open(os.path.join(SRC, folder, name), encoding="utf-8") as source:
                includes = INCLUDE.findall(source.read())
            for kind, header in includes:
                if folder == "platform":
                    if kind == '"' and not header.startswith("platform/"):
                        faults.append(f"{path} includes {header}, above the platform layer")
                elif kind == "<" and PLATFORM_HEADERS.match(header):
                    faults.append(f"{path} includes the system header {header}")
                elif kind == '"' and header.startswith("platform/") and header != "platform/platform.h":
                    faults.append(f"{path} includes {header}, inside the platform layer")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
