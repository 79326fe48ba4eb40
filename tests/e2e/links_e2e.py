#!/usr/bin/env python3
"""Links that start the program: every action of a sorvane: link does at a
cold start what it does through a running instance, and a link that cannot
be read is ignored. Run inside tests/with-desktop.

    links_e2e.py --binary build/debug/sorvane --artifacts DIR [case...]
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import onboarding_done, overlay_shown  # noqa: E402
from e2e import (Failure, Program, free_port, main_window_shown, popup_shown, run_cases, screenshot,  # noqa: E402
                 tray_icon_shown, wait_for)

def view_shown(program, view):
    return program.run_script("return document.querySelector('[data-view=%s]') !== null;" % view)


def translate_text(program):
    return program.run_script("return document.querySelector('[data-view=translate] textarea')?.value ?? null;")


def set_clipboard(text):
    # xclip stays to serve the selection until another owner takes it.
    subprocess.Popen(["xclip", "-selection", "clipboard"], stdin=subprocess.PIPE,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(text.encode())


def cold(binary, artifacts, name, link, check):
    onboarding_done()
    program = Program(binary, [link] if link else [])
    try:
        wait_for("the tray icon", tray_icon_shown)
        check(program)
    except Exception:
        screenshot(artifacts, "e2e-%s-failure.png" % name)
        raise
    finally:
        program.stop()


def shows_view(view):
    def check(program):
        wait_for("the main window", main_window_shown)
        wait_for("the %s view" % view, lambda: view_shown(program, view))
    return check


def shows_linked_text(program):
    wait_for("the main window", main_window_shown)
    wait_for("the linked text", lambda: translate_text(program) == "good morning")


def shows_popup(program):
    # With nothing selected the selection capture's popup says so; the
    # clipboard capture shows what set_clipboard put there.
    wait_for("the popup", popup_shown)


def shows_overlay(program):
    wait_for("the region overlay", lambda: overlay_shown(program))
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_for("the overlay to close", lambda: not overlay_shown(program), timeout=5)


def shows_main_window(program):
    wait_for("the main window", main_window_shown)


def ignores_the_link(program):
    # Far over what a launch may hand over, and unreadable: the program
    # starts all the same and the link does nothing.
    time.sleep(1)
    if not program.alive():
        raise Failure("the program ended")
    if main_window_shown() or popup_shown():
        raise Failure("the malformed link opened a window")


# (name, link, what a person sees)
LINKS = [
    ("settings", "sorvane://settings", shows_view("settings")),
    ("history", "sorvane://history", shows_view("history")),
    ("translate_text", "sorvane://translate?text=good%20morning", shows_linked_text),
    ("translate_selection", "sorvane://translate", shows_popup),
    ("screen", "sorvane://screen", shows_overlay),
    ("ocr", "sorvane://ocr", shows_overlay),
    ("clipboard", "sorvane://clipboard", shows_popup),
    ("bare", "sorvane://", shows_main_window),
    ("malformed", "sorvane://bad host/" + "x" * 70000, ignores_the_link),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    os.makedirs(args.artifacts, exist_ok=True)
    # Nothing reaches the network: the cloud service's address goes nowhere.
    os.environ["SV_SERVER_URL"] = "http://127.0.0.1:%d" % free_port()
    set_clipboard("text on the clipboard")
    chosen = [c for c in LINKS if not args.cases or c[0] in args.cases]
    return run_cases([(name, lambda name=name, link=link, check=check: cold(binary, args.artifacts, name, link, check))
                      for name, link, check in chosen])


if __name__ == "__main__":
    sys.exit(main())
