#!/usr/bin/env python3
"""A newcomer's first `make run` on Linux: scripts/run-demo-linux with no DISPLAY and a fresh demo
folder, ended by Ctrl-C as a terminal sends it, to the script's whole process group. The script says
the program runs only once its screenshot shows the window framed by openbox with the figure over
the desktop and the white see-through, and that screenshot is checked again here; afterwards the
script has ended with everything it started, and Lunoxa.ini holds the state the program stores on
closing.

   test_first_run_linux.py REPOSITORY PROGRAM WORK

WORK is made afresh; the script's output, its run files and the screenshot stay there as evidence.
"""
import os
import shutil
import signal
import subprocess
import sys

from test_first_run import STORED_KEYS, check_screenshot, ended, fail, group_ended, wait_until

STARTED = ["Xvfb", "lunoxa", "openbox", "xcompmgr"]


def main():
    repository, program, work = (os.path.abspath(argument) for argument in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    demo, home = os.path.join(work, "demo"), os.path.join(work, "home")
    os.makedirs(home)
    environment = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(HOME=home)
    log_path = os.path.join(work, "run-demo-linux.log")
    pids_path = os.path.join(demo, "run", "pids")
    with open(log_path, "w") as log:
        command = [os.path.join(repository, "scripts", "run-demo-linux"), "--exe", program, "--demo", demo]
        script = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                  env=environment, start_new_session=True)

    def output():
        with open(log_path) as f:
            return f.read()

    try:
        if not wait_until(lambda: "press Ctrl-C" in output() or script.poll() is not None, 180):
            fail("run-demo-linux did not get ready within 180 s:\n" + output())
        if script.poll() is not None:
            fail("run-demo-linux ended with status %d before Ctrl-C:\n%s" % (script.returncode, output()))
        check_screenshot(os.path.join(demo, "screenshot.png"), wine_frame=False)
        started = {}
        for line in open(pids_path):
            name, pid = line.split()
            started[name] = int(pid)
        if sorted(started) != STARTED or any(ended(pid) for pid in started.values()):
            fail("not the running processes expected (%s): %s" % (STARTED, started))

        os.killpg(script.pid, signal.SIGINT)
        try:
            status = script.wait(timeout=60)
        except subprocess.TimeoutExpired:
            fail("run-demo-linux did not end within 60 s of Ctrl-C:\n" + output())
        if status != 0:
            fail("run-demo-linux ended with status %d after Ctrl-C:\n%s" % (status, output()))
        left = [name for name, pid in started.items() if not wait_until(lambda: ended(pid), 30)]
        if left:
            fail("left running after Ctrl-C: %s" % left)
        if not group_ended(script.pid):
            fail("something of the script's process group is still running")

        lines = open(os.path.join(demo, "Lunoxa.ini"), encoding="utf-8").read().splitlines()
        keys = [line.split("=", 1)[0] for line in lines if "=" in line]
        missing = [key for key in STORED_KEYS if key not in keys]
        if missing or not any(line.startswith("FileName=") for line in lines):
            fail("Lunoxa.ini lacks %s or the FileName line:\n%s" % (missing, "\n".join(lines)))
        print(output(), end="")
        print("PASS: the first run showed the framed window with its holes, and Ctrl-C closed it with its state stored")
    finally:
        if script.poll() is None:
            os.killpg(script.pid, signal.SIGTERM)
            try:
                script.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(script.pid, signal.SIGKILL)
        if os.path.exists(pids_path):
            for line in open(pids_path):
                pid = int(line.split()[1])
                if not ended(pid):
                    os.kill(pid, signal.SIGKILL)


if __name__ == "__main__":
    main()
