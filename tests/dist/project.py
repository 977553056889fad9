"""What the packaging checks read out of the source tree: its folder, the AppStream id, the version
and the program's own texts."""
import os
import re

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "example.c_seed_bf383812.lunoxa"


def source(*parts):
    with open(os.path.join(REPO, *parts), encoding="utf-8") as f:
        return f.read()


def version():
    return re.search(r'^#define LUNOXA_VERSION_TEXT "([^"]+)"', source("src", "app", "version.h"), re.M).group(1)


def texts():
    return dict(re.findall(r'^#define (TEXT_\w+) "(.*)"', source("src", "resources", "texts.h"), re.M))
