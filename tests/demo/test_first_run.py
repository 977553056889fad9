#!/usr/bin/env python3
"""A newcomer's first `make run`: scripts/run-demo with no DISPLAY, a Wine prefix that does not exist
yet and a fresh demo folder, ended by Ctrl-C as a terminal sends it, to the script's whole process
group. The screenshot must show the window with the figure over the desktop, and the close button's
cross drawn with Marlett; afterwards the script has ended with everything it started, and
Lunoxa.ini holds the state the program stores on closing.

   test_first_run.py REPOSITORY EXE WORK

WORK is made afresh; the script's output, its run files and the screenshot stay there as evidence.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

DESKTOP = (58, 110, 165)
BODY = (255, 170, 60)
STORED_KEYS = ("Top", "Left", "Width", "Height", "Half", "Front")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def group_ended(group):
    try:
        os.killpg(group, 0)
    except ProcessLookupError:
        return True
    return False


def processes_of_prefix(prefix):
    """Processes whose environment names the prefix: the program, wineserver and Wine's own."""
    found = []
    mark = ("WINEPREFIX=" + prefix).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if mark in f.read().split(b"\0") and not ended(int(entry)):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def read_screenshot(path):
    ppm = subprocess.run(["/usr/bin/convert", path, "-alpha", "off", "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    fields = ppm.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    data = fields[4]
    return width, height, lambda x, y: tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])


def near(colour, reference, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


def check_screenshot(path, wine_frame=True):
    """The figure stands in a window over the desktop under its caption bar, its white background
    keyed out. With wine_frame, the frame is Wine's own: borders beside the figure, and Marlett's
    cross on the close button. (openbox cuts its frame's sides to the window's shape: none show.)"""
    width, height, pixel = read_screenshot(path)
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        if not near(pixel(x, y), DESKTOP):
            fail("the desktop does not show at the screen's corner %d,%d: %s" % (x, y, pixel(x, y)))
    body = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2) if near(pixel(x, y), BODY)]
    if len(body) < 2000:
        fail("the figure's body colour covers only %d sampled pixels" % len(body))
    left, right = min(x for x, _ in body), max(x for x, _ in body)
    top, bottom = min(y for _, y in body), max(y for _, y in body)
    if not (100 <= right - left <= 400 and 100 <= bottom - top <= 400):
        fail("the figure is %dx%d pixels, not the sample stretched over the window" % (right - left, bottom - top))
    middle = (top + bottom) // 2
    # Left of the figure: the keyed-out white shows the desktop, then the window's frame.
    row = [pixel(x, middle) for x in range(left - 1, -1, -1)]
    gap = next((i for i, colour in enumerate(row) if near(colour, DESKTOP)), None)
    if gap is None or gap > 20:
        fail("no desktop shows between the figure and the frame at row %d" % middle)
    frame = next((i for i in range(gap, len(row)) if not near(row[i], DESKTOP)), None)
    if wine_frame and (frame is None or frame > 150):
        fail("no window frame left of the figure at row %d" % middle)
    # Above the figure: the caption, a bar wider than the figure across the window's top.
    caption = [y for y in range(top - 1, max(top - 150, 0), -1)
               if sum(not near(pixel(x, y), DESKTOP) for x in range(left, right)) == right - left]
    if not caption:
        fail("no caption bar above the figure")
    if not wine_frame:
        return
    # Right of the figure: the keyed-out white, the frame, then the desktop outside the window.
    gap = next(x for x in range(right, width) if near(pixel(x, middle), DESKTOP))
    frame = next(x for x in range(gap, width) if not near(pixel(x, middle), DESKTOP))
    edge = next(x for x in range(frame, width) if near(pixel(x, middle), DESKTOP)) - 1
    check_close_button(pixel, edge, min(caption), max(caption))


def check_close_button(pixel, edge, top, bottom):
    """The caption's last button shows Marlett's cross, not a letter of a text font standing in:
    its dark pixels reach all four corners of their box, and its middle."""
    dark = [(x, y) for y in range(top + 2, bottom + 1) for x in range(edge - 30, edge - 3)
            if max(pixel(x, y)) < 90]
    if not dark:
        fail("no symbol on the close button")
    left, right = min(x for x, _ in dark), max(x for x, _ in dark)
    top, bottom = min(y for _, y in dark), max(y for _, y in dark)
    corners = [(left, top), (right, top), (left, bottom), (right, bottom)]
    reached = [any(abs(x - cx) <= 1 and abs(y - cy) <= 1 for x, y in dark) for cx, cy in corners]
    middle = any(abs(x - (left + right) / 2) <= 1 and abs(y - (top + bottom) / 2) <= 1 for x, y in dark)
    if right - left < 4 or bottom - top < 4 or not all(reached) or not middle:
        rows = ["".join("#" if (x, y) in dark else "." for x in range(left, right + 1)) for y in range(top, bottom + 1)]
        fail("the close button does not show a cross (a text font stands in for Marlett):\n" + "\n".join(rows))


def start_demo(command, environment, log_path):
    """Starts a demo script in a session of its own, as a terminal gives its foreground job a process
    group of its own; returns it and a function that reads its output so far."""
    with open(log_path, "w") as log:
        script = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                  env=environment, start_new_session=True)

    def output():
        with open(log_path) as f:
            return f.read()

    return script, output


def wait_ready(script, output, name, seconds):
    if not wait_until(lambda: "press Ctrl-C" in output() or script.poll() is not None, seconds):
        fail("%s did not get ready within %d s:\n%s" % (name, seconds, output()))
    if script.poll() is not None:
        fail("%s ended with status %d before Ctrl-C:\n%s" % (name, script.returncode, output()))


def running(pids_path, expected):
    """The processes the script started, by name, all still running and as expected."""
    started = {}
    for line in open(pids_path):
        name, pid = line.split()
        started[name] = int(pid)
    if sorted(started) != sorted(expected) or any(ended(pid) for pid in started.values()):
        fail("not the running processes expected (%s): %s" % (", ".join(expected), started))
    return started


def interrupt(script, started, output, name, seconds):
    """Ctrl-C to the script's whole process group: it ends well, with everything it started."""
    os.killpg(script.pid, signal.SIGINT)
    try:
        status = script.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        fail("%s did not end within %d s of Ctrl-C:\n%s" % (name, seconds, output()))
    if status != 0:
        fail("%s ended with status %d after Ctrl-C:\n%s" % (name, status, output()))
    left = [name for name, pid in started.items() if not wait_until(lambda: ended(pid), 30)]
    if left:
        fail("left running after Ctrl-C: %s" % left)
    if not group_ended(script.pid):
        fail("something of the script's process group is still running")


def check_stored(path, encoding, file_name):
    """The settings file holds the state stored on closing and the FileName line it started with."""
    lines = open(path, encoding=encoding).read().splitlines()
    keys = [line.split("=", 1)[0] for line in lines if "=" in line]
    missing = [key for key in STORED_KEYS if key not in keys]
    if missing or "FileName=" + file_name not in lines:
        fail("Lunoxa.ini lacks %s or the FileName line:\n%s" % (missing, "\n".join(lines)))


def end_leftovers(script, pids_path, seconds):
    """After a failure: the script and what it started, ended by process group and process id."""
    if script.poll() is None:
        os.killpg(script.pid, signal.SIGTERM)
        try:
            script.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(script.pid, signal.SIGKILL)
    if os.path.exists(pids_path):
        for line in open(pids_path):
            pid = int(line.split()[1])
            if not ended(pid):
                os.kill(pid, signal.SIGKILL)


def main():
    repository, exe, work = (os.path.abspath(argument) for argument in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    demo, prefix, home = (os.path.join(work, name) for name in ("demo", "prefix", "home"))
    os.makedirs(home)
    environment = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WINEPREFIX")}
    environment.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
    log_path = os.path.join(work, "run-demo.log")
    pids_path = os.path.join(demo, "run", "pids")
    command = [os.path.join(repository, "scripts", "run-demo"), "--exe", exe, "--demo", demo, "--prefix", prefix]
    script, output = start_demo(command, environment, log_path)
    try:
        wait_ready(script, output, "run-demo", 600)
        if "preparing the Wine prefix" not in output():
            fail("run-demo did not make a new prefix:\n" + output())
        check_screenshot(os.path.join(demo, "screenshot.png"))
        started = running(pids_path, ["Lunoxa", "Xvfb", "xcompmgr"])
        interrupt(script, started, output, "run-demo", 180)
        if not wait_until(lambda: not processes_of_prefix(prefix), 30):
            fail("processes of the prefix still run: %s" % processes_of_prefix(prefix))
        if not os.path.isfile(os.path.join(prefix, "system.reg")):
            fail("the new prefix holds no registry")
        check_stored(os.path.join(demo, "Lunoxa.ini"), "cp932", "sample.png")
        print(output(), end="")
        print("PASS: the first run showed the window, and Ctrl-C closed it with its state stored")
    finally:
        end_leftovers(script, pids_path, 120)
        if processes_of_prefix(prefix):
            subprocess.run(["wineserver", "-k"], env=dict(environment, WINEPREFIX=prefix))

if __name__ == "__main__":
    main()
