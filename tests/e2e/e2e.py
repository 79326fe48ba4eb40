#!/usr/bin/env python3
"""End-to-end tests of the real program on a virtual desktop.

Run inside tests/with-desktop (Xvfb, openbox, a tray host, a private D-Bus
and a throw-away HOME). The program is started by WebKitWebDriver with the
test-only --automation switch, so the tests can run script in its main page;
xdotool plays the user, xwininfo tells what is on screen, and screenshots go
to the artefacts folder.

    e2e.py --binary build/debug/sorvane --artifacts build/debug/test-artifacts
"""

import argparse
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EN = json.load(open(os.path.join(ROOT, "src", "config", "locales", "en.json"), encoding="utf-8"))
TIMEOUT = float(os.environ.get("SV_E2E_TIMEOUT", "15"))


class Failure(Exception):
    pass


def wait_for(what, check, timeout=TIMEOUT, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- the screen ---------------------------------------------------------------

def window_tree():
    return subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout


def tray_icon_shown():
    # The indicator's XEmbed icon carries the tray's id as its class.
    return re.search(r'\("main-tray" "main-tray"\)\s+(\d+)x(\d+)\+\S+\s+\+(-?\d+)\+(-?\d+)', window_tree())


def visible_windows(size):
    """Ids of mapped top-level windows named Sorvane with the given size."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Sorvane$"],
                         capture_output=True, text=True).stdout.split()
    found = []
    for wid in out:
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        w = re.search(r"Width: (\d+)", info)
        h = re.search(r"Height: (\d+)", info)
        if "IsViewable" in info and w and h and (int(w.group(1)), int(h.group(1))) == size:
            found.append(wid)
    return found


def main_window_shown():
    return visible_windows((560, 560))


def popup_shown():
    return visible_windows((400, 252))


def screenshot(artifacts, name):
    path = os.path.join(artifacts, name)
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


# ---- the program under WebKitWebDriver ----------------------------------------

class Program:
    def __init__(self, binary, args=()):
        self.binary = binary
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port],
                                       stdout=subprocess.DEVNULL, stderr=open(os.environ.get("SV_E2E_LOG", os.devnull), "ab"))
        wait_for("the web driver", self._driver_up)
        self.started = time.monotonic()
        reply = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation", *args]}}}})
        if "sessionId" not in reply.get("value", {}):
            raise Failure("no session: %s" % reply)
        self.session = reply["value"]["sessionId"]
        self.pid = wait_for("the program's process", self._program_pid)

    def _driver_up(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def _program_pid(self):
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == self.driver.pid and os.readlink("/proc/%s/exe" % entry) == self.binary:
                    return int(entry)
            except OSError:
                continue
        return None

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=TIMEOUT * 2) as resp:
                return json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            return json.loads(e.read() or b"{}")

    def run_script(self, body):
        """Runs an async function body in the main page and returns its value."""
        script = ("const done = arguments[arguments.length - 1];"
                  "(async () => {" + body + "})().then((v) => done({ok: true, v}),"
                  " (e) => done({ok: false, e: String(e && e.message || e)}));")
        reply = self.request("POST", "/session/%s/execute/async" % self.session, {"script": script, "args": []})
        value = reply.get("value")
        if not isinstance(value, dict) or not value.get("ok"):
            raise Failure("script failed: %s" % reply)
        return value["v"]

    def page_text(self):
        return self.run_script("return document.body.innerText;")

    def alive(self):
        try:
            os.kill(self.pid, 0)
            return True
        except OSError:
            return False

    def stop(self):
        self.request("DELETE", "/session/%s" % self.session)
        try:
            wait_for("the program to end", lambda: not self.alive(), timeout=5)
        except Failure:
            os.kill(self.pid, signal.SIGKILL)
            wait_for("the program to end", lambda: not self.alive(), timeout=5)
        self.driver.terminate()
        self.driver.wait(timeout=10)


def launch_again(binary, *args):
    """A later launch of the program, as a clicked link or a menu would start it."""
    started = time.monotonic()
    done = subprocess.run([binary, *args], capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        raise Failure("the later launch ended with %d: %s" % (done.returncode, done.stderr[-500:]))
    return time.monotonic() - started


def close_main_window():
    wid = wait_for("the main window", main_window_shown)[0]
    # The window manager turns Alt+F4 into a close request.
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=True)
    subprocess.run(["xdotool", "key", "alt+F4"], check=True)
    wait_for("the main window to close", lambda: not main_window_shown())


# ---- the tests ----------------------------------------------------------------

def first_start(binary, artifacts):
    program = Program(binary)
    try:
        wait_for("the tray icon", tray_icon_shown)
        wait_for("the main window", main_window_shown)
        wait_for("the onboarding", lambda: EN["onb.welcome"] in program.page_text())
        screenshot(artifacts, "e2e-onboarding.png")

        # A command from the page, answered by the program.
        answer = program.run_script(
            "return {label: __SV__.label, platform: __SV__.platform,"
            " locale: await __SV__.invoke('get_locale'), version: await __SV__.invoke('sv|app_version')};")
        expected = {"label": "main", "platform": "linux", "locale": "en", "version": "1.0.0"}
        if answer != expected:
            raise Failure("the page got %s, not %s" % (answer, expected))

        # The program registered itself for its links.
        data = os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share"))
        config = os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config"))
        entry = open(os.path.join(data, "applications", "com.sorvane.app.desktop"), encoding="utf-8").read()
        if "MimeType=x-scheme-handler/sorvane;" not in entry or binary not in entry:
            raise Failure("the scheme handler entry is wrong:\n" + entry)
        for line in ("Name=Sorvane", "Comment=Translate any text with one shortcut, from the system tray",
                     "Comment[vi]=Dịch nhanh mọi đoạn chữ chỉ với một phím tắt, ngay từ khay hệ thống"):
            if "\n" + line + "\n" not in entry:
                raise Failure("the scheme handler entry lacks %r:\n%s" % (line, entry))
        if "x-scheme-handler/sorvane=com.sorvane.app.desktop" not in open(os.path.join(config, "mimeapps.list")).read():
            raise Failure("mimeapps.list names no handler for sorvane links")

        # The shortcut reaches the program: the selection capture opens the
        # popup (with nothing selected, it says so).
        subprocess.run(["xdotool", "key", "shift+ctrl+1"], check=True)
        wait_for("the popup after Shift+Ctrl+1", popup_shown)
        screenshot(artifacts, "e2e-shortcut-popup.png")
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        wait_for("the popup to go", lambda: not popup_shown())

        # Closing the main window only hides it. (What brings it back is the
        # later launch of later_start; a middle click on the indicator's
        # fallback icon is not reliable enough under load to test here.)
        close_main_window()
        time.sleep(0.3)
        if not program.alive():
            raise Failure("closing the main window ended the program")
        if not tray_icon_shown():
            raise Failure("the tray icon went with the main window")
    except Exception:
        screenshot(artifacts, "e2e-first_start-failure.png")
        raise
    finally:
        program.stop()


def later_start(binary, artifacts):
    data = os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share"))
    folder = os.path.join(data, "com.sorvane.app")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    with open(os.path.join(folder, "settings.json"), "w") as f:
        json.dump({"onboarding_done": True}, f)

    program = Program(binary)
    try:
        wait_for("the tray icon", tray_icon_shown)
        time.sleep(0.5)
        if main_window_shown():
            raise Failure("the main window shows although the onboarding is done")

        # A link opened while the program runs reaches it and shows the
        # settings; the launch that carried it ends at once.
        launch_again(binary, "sorvane://settings")
        wait_for("the main window after sorvane://settings", main_window_shown)
        wait_for("the settings", lambda: program.run_script(
            "return document.querySelector('[data-view=settings]') !== null;"))
        screenshot(artifacts, "e2e-settings.png")

        close_main_window()
        launch_again(binary)
        wait_for("the main window after a launch without a link", main_window_shown)
        if not program.alive():
            raise Failure("the running program ended")
    except Exception:
        screenshot(artifacts, "e2e-later_start-failure.png")
        raise
    finally:
        program.stop()


def open_link(binary, artifacts):
    """open_link hands the maker's page to the desktop's URL handler: here a
    stand-in that writes down what it was given."""
    home = os.path.expanduser("~")
    data = os.environ.get("XDG_DATA_HOME", os.path.join(home, ".local/share"))
    config = os.environ.get("XDG_CONFIG_HOME", os.path.join(home, ".config"))
    opened = os.path.join(home, "opened-urls")
    handler = os.path.join(home, "url-handler")
    with open(handler, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' % opened)
    os.chmod(handler, 0o755)
    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
    with open(os.path.join(data, "applications", "sv-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/https;\n" % handler)
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "a") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=sv-test-browser.desktop\n")

    program = Program(binary)
    try:
        program.run_script("await __SV__.invoke('open_link', {page: 'home'}); return null;")
        wait_for("the URL handler", lambda: os.path.exists(opened) and open(opened).read().strip())
        url = open(opened).read().strip()
        if not url.startswith("https://"):
            raise Failure("the handler got %r" % url)
        answer = program.run_script(
            "try { await __SV__.invoke('open_link', {page: 'Home'}); return 'opened'; }"
            " catch (e) { return String(e && e.message || e); }")
        if answer != "unknown page":
            raise Failure("open_link Home answered %r" % answer)
        time.sleep(0.3)
        if open(opened).read().strip() != url:
            raise Failure("Home opened something")
    except Exception:
        screenshot(artifacts, "e2e-open_link-failure.png")
        raise
    finally:
        program.stop()


def run_cases(cases):
    """Runs (name, test) pairs one after another; 1 when any failed."""
    failed = 0
    for name, test in cases:
        started = time.monotonic()
        try:
            test()
            print("PASS %s (%.1f s)" % (name, time.monotonic() - started))
        except (Failure, OSError, subprocess.SubprocessError) as e:
            failed += 1
            print("FAIL %s: %s (screen in e2e-%s-failure.png)" % (name, e, name))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("tests", nargs="*")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    os.makedirs(args.artifacts, exist_ok=True)
    for name in os.listdir(args.artifacts):
        if name.startswith("e2e-") and name.endswith("-failure.png"):
            os.remove(os.path.join(args.artifacts, name))
    # Nothing reaches the network: the cloud service's address goes nowhere.
    os.environ["SV_SERVER_URL"] = "http://127.0.0.1:%d" % free_port()
    tests = [first_start, later_start, open_link]
    chosen = [t for t in tests if not args.tests or t.__name__ in args.tests]
    return run_cases([(t.__name__, lambda t=t: t(binary, args.artifacts)) for t in chosen])


if __name__ == "__main__":
    sys.exit(main())
