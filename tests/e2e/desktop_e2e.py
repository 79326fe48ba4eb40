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
import re
import subprocess
import sys
import time

# The harness is imported from the source tree; leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Failure, Program, free_port, popup_shown, run_cases, screenshot, tray_icon_shown, wait_for  # noqa: E402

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


def clipboard_text():
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5)
    return done.stdout if done.returncode == 0 else None


def quit_from_tray(program):
    """Quit Sorvane from the tray menu (its last item); the seconds until the process is gone."""
    icon = wait_for("the tray icon", tray_icon_shown)
    w, h, x, y = (int(v) for v in icon.groups())
    xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
    time.sleep(0.5)  # the menu opens
    xdotool("key", "Up", "Return")
    started = time.monotonic()
    wait_for("the program to end", lambda: not program.alive(), timeout=10)
    return time.monotonic() - started


# Owns CLIPBOARD_MANAGER and never reads an event: a manager that never answers.
SILENT_MANAGER = """
import ctypes, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint] + [ctypes.c_ulong] * 2
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
x.XSetSelectionOwner(d, x.XInternAtom(d, b"CLIPBOARD_MANAGER", 0), w, 0)
x.XFlush(d)
time.sleep(3600)
"""


def clipboard_kept(binary, artifacts):
    """Quitting leaves what we put on the clipboard to the clipboard manager, waiting 1 s at most."""
    onboarding_done()
    for manager in ("xfsettingsd", "a manager that never answers"):
        if manager == "xfsettingsd":
            helper = subprocess.Popen(["xfsettingsd", "--disable-wm-check"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        else:
            helper = subprocess.Popen([sys.executable, "-c", SILENT_MANAGER])
        time.sleep(2)  # the manager owns its selection
        program = Program(binary)
        try:
            text = "kept after quitting (%s)" % manager
            program.run_script("await __SV__.invoke('popup_copy', {text: %s}); return null;" % json.dumps(text))
            wait_for("our text on the clipboard", lambda: clipboard_text() == text)
            took = quit_from_tray(program)
            print("  quit with %s took %.2f s" % (manager, took))
            if manager == "xfsettingsd":
                if clipboard_text() != text:
                    raise Failure("the clipboard lost our text on quit: %r" % clipboard_text())
            elif took > 2.5:
                raise Failure("quitting waited %.1f s for a manager that never answers" % took)
        except Exception:
            screenshot(artifacts, "e2e-clipboard_kept-failure.png")
            raise
        finally:
            if program.alive():
                program.stop()
            else:
                program.driver.terminate()
                program.driver.wait(timeout=10)
            helper.terminate()
            helper.wait(timeout=10)


def pixel(x, y):
    """The screen's colour at a point, as "#rrggbb"."""
    out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    return re.search(r"#[0-9A-Fa-f]{6}", out).group(0).lower()


def near(a, b):
    """Two "#rrggbb" colours within a few steps of each other (a shadow's faint edge)."""
    return all(abs(int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) <= 8 for i in (1, 3, 5))


def popup_corner():
    """The popup's top left corner, where a see-through popup has its transparent margin."""
    wid = wait_for("the popup", popup_shown)[0]
    geometry = xdotool("getwindowgeometry", "--shell", wid)
    x = int(re.search(r"X=(-?\d+)", geometry).group(1))
    y = int(re.search(r"Y=(-?\d+)", geometry).group(1))
    return x + 2, y + 2


def compositor(binary, artifacts):
    """Without a compositing manager the popup paints no black margin; with one it is see-through,
    and it follows a compositor that stops while the program runs."""
    onboarding_done()
    ours = subprocess.run(["pgrep", "-P", str(os.getppid()), "-x", "xcompmgr"], capture_output=True, text=True)
    for pid in ours.stdout.split():  # the compositor of tests/with-desktop
        os.kill(int(pid), 15)
    time.sleep(0.5)
    picom = program = None
    try:
        for session in ("no compositor", "picom", "picom stopped"):
            if session == "picom":
                picom = subprocess.Popen(["picom", "--config", "/dev/null", "--backend", "xrender"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1.5)
            elif session == "picom stopped":
                picom.terminate()
                picom.wait(timeout=10)
                picom = None
                time.sleep(1.5)  # the program hears of it and tells its pages
            if session != "picom stopped":
                program = Program(binary)
                time.sleep(1)
            xdotool("mousemove", "700", "400")
            behind = pixel(708, 412)  # where the popup's corner will be
            press_shortcut("1")
            x, y = popup_corner()
            time.sleep(0.5)  # the last paint
            corner = pixel(x, y)
            screenshot(artifacts, "e2e-popup-%s.png" % session.replace(" ", "-"))
            if session != "picom" and (corner == "#000000" or near(corner, behind)):
                raise Failure("%s: the popup's corner is %s (behind it: %s)" % (session, corner, behind))
            if session == "picom" and not near(corner, behind):
                raise Failure("with picom the popup's corner is %s, not the %s behind it" % (corner, behind))
            xdotool("key", "Escape")
            wait_for("the popup to go", lambda: not popup_shown())
            if session == "no compositor":
                program.stop()
        program.stop()
    except Exception:
        screenshot(artifacts, "e2e-compositor-failure.png")
        if program and program.alive():
            program.stop()
        raise
    finally:
        if picom:
            picom.terminate()
            picom.wait(timeout=10)


def tray_start(binary, artifacts):
    """Under a tray host that only embeds XEmbed icons the icon shows, and GTK reports nothing amiss."""
    onboarding_done()
    for start in (1, 2):
        log = os.path.join(DATA, "start.log")
        with open(log, "w") as out:
            program = subprocess.Popen([binary], stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_for("the tray icon", tray_icon_shown)
            time.sleep(1.5)  # what GTK would say comes right after the icon is embedded
        finally:
            program.terminate()
            program.wait(timeout=10)
        said = open(log, encoding="utf-8", errors="replace").read()
        if "CRITICAL" in said:
            screenshot(artifacts, "e2e-tray_start-failure.png")
            raise Failure("start %d: %s" % (start, said.strip()[-400:]))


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
    tests = [terminal_job, overlay_cancel, clipboard_kept, compositor, tray_start]
    chosen = [t for t in tests if not args.tests or t.__name__ in args.tests]
    return run_cases([(t.__name__, lambda t=t: t(binary, args.artifacts)) for t in chosen])


if __name__ == "__main__":
    sys.exit(main())
