#!/usr/bin/env python3
"""End-to-end tests of how the real program lives on a Linux desktop: a job
running in a terminal, the region overlay's cancel, the clipboard left to a
clipboard manager on quit, and the popup with and without a compositor.

Run inside tests/with-desktop:

    desktop_e2e.py --binary build/debug/sorvane --artifacts build/debug/test-artifacts [test...]
"""

import argparse
import json
import os
import subprocess
import sys
import time

# The harness is imported from the source tree; leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Failure, Program, free_port, popup_shown, run_cases, screenshot, wait_for  # noqa: E402

DATA = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "com.sorvane.app")


def onboarding_done():
    os.makedirs(DATA, mode=0o700, exist_ok=True)
    with open(os.path.join(DATA, "settings.json"), "w") as f:
        json.dump({"onboarding_done": True, "ui_locale": "en"}, f)


def children_of(pid):
    done = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
    return [int(p) for p in done.stdout.split()]


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def press_shortcut(digit, hold=0.0):
    """The shortcut as a user presses it; `hold` keeps the keys down (they repeat)."""
    if hold:
        xdotool("keydown", "shift", "ctrl", digit)
        time.sleep(hold)
        xdotool("keyup", digit, "ctrl", "shift")
    else:
        xdotool("key", "--clearmodifiers", "shift+ctrl+" + digit)


def overlay_shown(program):
    """The region overlay: a window of the program covering the whole screen."""
    for wid in xdotool("search", "--onlyvisible", "--pid", str(program.pid)).split():
        geometry = xdotool("getwindowgeometry", "--shell", wid)
        if "WIDTH=1600" in geometry and "HEIGHT=1000" in geometry:
            return wid
    return None


# ---- the tests ----------------------------------------------------------------

def terminal_job(binary, artifacts):
    """Shift+Ctrl+1 over a terminal with nothing selected leaves its job running."""
    onboarding_done()
    term = subprocess.Popen(["xterm", "-T", "Job", "-geometry", "80x20+100+100", "-e", "sleep", "600"])
    program = Program(binary)
    try:
        job = wait_for("the job in the terminal", lambda: children_of(term.pid))[0]
        wid = wait_for("the terminal window", lambda: xdotool("search", "--onlyvisible", "--name", "^Job$").split())[0]
        xdotool("windowactivate", "--sync", wid)
        time.sleep(0.5)  # the program is ready for its shortcuts
        for trigger in ("shortcut", "shortcut held"):
            xdotool("windowactivate", "--sync", wid)
            press_shortcut("1", hold=0.8 if trigger == "shortcut held" else 0)
            wait_for("the popup after the %s" % trigger, popup_shown)
            screenshot(artifacts, "e2e-terminal-no-selection.png")
            time.sleep(0.7)  # longer than any copy would wait
            if not alive(job):
                raise Failure("the terminal's job ended after the %s" % trigger)
            if term.poll() is not None:
                raise Failure("the terminal closed after the %s" % trigger)
            xdotool("key", "Escape")
            wait_for("the popup to go", lambda: not popup_shown())
    except Exception:
        screenshot(artifacts, "e2e-terminal_job-failure.png")
        raise
    finally:
        program.stop()
        term.kill()
        term.wait()


def overlay_cancel(binary, artifacts):
    """Escape and a right click end the overlay at once; the next press opens it again."""
    onboarding_done()
    program = Program(binary)
    try:
        time.sleep(1)
        for cancel in ("Escape", "right click", "Escape"):
            # Held past the repeat delay, as a hand does: the shortcut's own
            # key grab lasts until the keys are up.
            press_shortcut("2", hold=0.8)
            wid = wait_for("the region overlay", lambda: overlay_shown(program), timeout=5)
            time.sleep(0.3)
            if cancel == "Escape":
                screenshot(artifacts, "e2e-region-overlay.png")
                xdotool("key", "Escape")
            else:
                xdotool("mousemove", "50", "50", "click", "3")
            wait_for("the overlay to close on %s" % cancel, lambda: overlay_shown(program) != wid, timeout=2)
        # A region marked now still reaches the popup.
        press_shortcut("2")
        wait_for("the region overlay", lambda: overlay_shown(program), timeout=5)
        xdotool("mousemove", "300", "300", "mousedown", "1", "mousemove", "500", "400", "mouseup", "1")
        wait_for("the popup with the region's text", popup_shown, timeout=30)
    except Exception:
        screenshot(artifacts, "e2e-overlay_cancel-failure.png")
        raise
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("tests", nargs="*")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    os.makedirs(args.artifacts, exist_ok=True)
    # Nothing reaches the network: the cloud service's address goes nowhere.
    os.environ["SV_SERVER_URL"] = "http://127.0.0.1:%d" % free_port()
    tests = [terminal_job, overlay_cancel]
    chosen = [t for t in tests if not args.tests or t.__name__ in args.tests]
    return run_cases([(t.__name__, lambda t=t: t(binary, args.artifacts)) for t in chosen])


if __name__ == "__main__":
    sys.exit(main())
