#!/usr/bin/env python3
"""How long quitting from the tray takes: from the Return that picks the
tray menu's last item ("Quit Sorvane") to the program's process gone, in
four cases, taken in turn in each round:

  nothing     the program owns nothing on the clipboard, no clipboard manager
  answers     it owns the clipboard, xfsettingsd's clipboard manager runs
  no-manager  it owns the clipboard, no clipboard manager runs
  silent      it owns the clipboard, a clipboard manager that never answers

The program runs under WebKitWebDriver (the tests' --automation switch), so
that a script in its page can put a text on the clipboard through the
program. Run inside the desktop wrapper:

    tests/with-desktop -- python3 bench/quit_time.py build/release/sorvane [rounds]
"""

import json
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from e2e import Program, tray_icon_shown, wait_for  # noqa: E402
from desktop_e2e import SILENT_MANAGER, alive, clipboard_text, onboarding_done  # noqa: E402

CASES = ("nothing", "answers", "no-manager", "silent")


def manager_for(case):
    if case == "answers":
        return subprocess.Popen(["xfsettingsd", "--disable-wm-check"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    if case == "silent":
        return subprocess.Popen([sys.executable, "-c", SILENT_MANAGER])
    return None


def quit_once(binary, case):
    manager = manager_for(case)
    if manager:
        time.sleep(2)  # the manager owns its selection
    program = Program(binary)
    try:
        if case != "nothing":
            text = "kept after quitting"
            program.run_script("await __SV__.invoke('popup_copy', {text: %s}); return null;" % json.dumps(text))
            wait_for("our text on the clipboard", lambda: clipboard_text() == text)
        icon = wait_for("the tray icon", tray_icon_shown)
        w, h, x, y = (int(v) for v in icon.groups())
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
        time.sleep(0.5)  # the menu opens
        subprocess.run(["xdotool", "key", "Up"], check=True)
        time.sleep(0.2)
        started = time.monotonic()
        subprocess.run(["xdotool", "key", "Return"], check=True)
        while alive(program.pid):
            time.sleep(0.002)
            if time.monotonic() - started > 10:
                raise RuntimeError("the program did not end")
        return time.monotonic() - started
    finally:
        if alive(program.pid):
            program.stop()
        else:
            program.driver.terminate()
            program.driver.wait(timeout=10)
        if manager:
            manager.terminate()
            manager.wait(timeout=10)


def main():
    binary = os.path.realpath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    onboarding_done()
    took = {case: [] for case in CASES}
    for _ in range(rounds):
        for case in CASES:
            took[case].append(quit_once(binary, case))
    print("| case | median | min–max | runs |")
    print("|---|---|---|---|")
    for case in CASES:
        ms = [t * 1000 for t in took[case]]
        print("| %s | %.0f ms | %.0f–%.0f ms | %d |" % (case, statistics.median(ms), min(ms), max(ms), len(ms)))


if __name__ == "__main__":
    main()
