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
import sys

from test_first_run import check_screenshot, check_stored, end_leftovers, interrupt, running, start_demo, wait_ready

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
    command = [os.path.join(repository, "scripts", "run-demo-linux"), "--exe", program, "--demo", demo]
    script, output = start_demo(command, environment, log_path)
    try:
        wait_ready(script, output, "run-demo-linux", 180)
        check_screenshot(os.path.join(demo, "screenshot.png"), wine_frame=False)
        started = running(pids_path, STARTED)
        interrupt(script, started, output, "run-demo-linux", 60)
        check_stored(os.path.join(demo, "Lunoxa.ini"), "utf-8", os.path.join(demo, "sample.png"))
        print(output(), end="")
        print("PASS: the first run showed the framed window with its holes, and Ctrl-C closed it with its state stored")
    finally:
        end_leftovers(script, pids_path, 60)

if __name__ == "__main__":
    main()
