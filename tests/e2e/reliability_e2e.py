#!/usr/bin/env python3
"""The real program under bad files, exhausted descriptors, long links and
bursts of launches, on the virtual desktop of tests/with-desktop.

Some cases need files the program cannot read or write: run this as a user
other than root (tests/e2e/as-user does that under CI's root).

    reliability_e2e.py --binary build/debug/sorvane --fake-cloud build/debug/fake_cloud_server \
        --artifacts DIR [case...]
"""

import argparse
import contextlib
import fcntl
import json
import os
import random
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import EN, Failure, Program, launch_again, main_window_shown, run_cases, screenshot, tray_icon_shown, wait_for  # noqa: E402

DATA = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "com.sorvane.app")
RUNTIME = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/tmp"), "com.sorvane.app")
PREFS = {
    "source_lang": "auto", "target_lang": "vi", "font_size": 16, "theme": "light", "double_copy": True,
    "ocr_copy": True, "speech_rate": 100, "save_history": True, "recent_targets": [], "bubble": True,
    "bubble_delay": 150, "bubble_style": "text", "bubble_excluded": [],
}
SETTINGS = json.dumps({"ui_locale": "en", "onboarding_done": True, "prefs": PREFS})


def fresh_data():
    subprocess.run(["rm", "-rf", DATA], check=True)
    os.makedirs(DATA, mode=0o700)


def write(name, text, mode=0o600):
    path = os.path.join(DATA, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    return path


class Started:
    """The program under the web driver, with its standard error kept."""

    def __init__(self, binary):
        self.log = tempfile.NamedTemporaryFile(prefix="sv-e2e-", suffix=".log", delete=False).name
        os.environ["SV_E2E_LOG"] = self.log
        self.program = Program(binary)
        wait_for("the tray icon", tray_icon_shown)

    def stderr(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def invoke(self, command, args=None):
        """{"ok": ..., "value"/"error": ...} of one command from the main page."""
        return self.program.run_script(
            "try { return {ok: true, value: await __SV__.invoke(%s, %s)}; }"
            " catch (e) { return {ok: false, error: String(e && e.message || e)}; }"
            % (json.dumps(command), json.dumps(args or {})))

    def stop(self):
        self.program.stop()
        os.remove(self.log)


@contextlib.contextmanager
def shot_on_failure(artifacts, name):
    try:
        yield
    except Exception:
        screenshot(artifacts, "e2e-%s-failure.png" % name)
        raise


def open_descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def connect_idle():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(os.path.join(RUNTIME, "instance.sock"))
    return s


def expect_refused_save(started, file_name):
    reply = started.invoke("set_prefs", {"prefs": dict(PREFS, theme="dark")})
    if reply["ok"] or file_name not in reply["error"]:
        raise Failure("set_prefs gave %s, not an error naming %s" % (reply, file_name))


# ---- the cases ------------------------------------------------------------------

def descriptors(binary, artifacts):
    """Idle connections by the hundred, with the program's descriptor limit
    lowered, neither end the program nor stop a launch behind them; with no
    descriptor left, the program waits and recovers."""
    fresh_data()
    write("settings.json", SETTINGS)
    started = Started(binary)
    pid = started.program.pid
    idle = []

    def idle_connections(spare, count):
        """Leaves the program `spare` descriptors (a limit only goes down
        for a user), then connects `count` times without sending anything."""
        for s in idle:
            s.close()
        idle.clear()
        time.sleep(0.3)
        limit = open_descriptors(pid) + spare
        subprocess.run(["prlimit", "--pid", str(pid), "--nofile=%d:%d" % (limit, limit)], check=True)
        idle.extend(connect_idle() for _ in range(count))
        time.sleep(0.5)
        if not started.program.alive():
            raise Failure("the program ended with %d connections and %d descriptors to spare" % (count, spare))
        return limit

    def view_after_launch(link, view):
        launch_again(binary, link)
        wait_for("the %s view after %s" % (view, link), lambda: started.program.run_script(
            "return document.querySelector('[data-view=%s]') !== null;" % view))

    try:
        with shot_on_failure(artifacts, "descriptors"):
            limit = idle_connections(60, 300)
            view_after_launch("sorvane://settings", "settings")
            if open_descriptors(pid) > limit:
                raise Failure("the program holds %d descriptors" % open_descriptors(pid))
            # Out of descriptors altogether: accepting rests, and once the
            # connections go a launch gets through again.
            # (fewer spare descriptors than the 32 connections served at
            # once, more than the program's own needs while it idles)
            time.sleep(1)
            idle_connections(16, 60)
            for s in idle:
                s.close()
            view_after_launch("sorvane://history", "history")
    finally:
        for s in idle:
            s.close()
        started.stop()


def fifo_files(binary, artifacts):
    """FIFOs in the place of the settings file and the history start the
    program at once, on the defaults and the in-memory history, and are left
    as they are."""
    fresh_data()
    for name in ("settings.json", "history.sqlite3"):
        os.mkfifo(os.path.join(DATA, name), 0o600)
    started = Started(binary)
    try:
        with shot_on_failure(artifacts, "fifo_files"):
            launch_again(binary)
            wait_for("the main window", main_window_shown)
            status = started.invoke("history_status")
            if status != {"ok": True, "value": {"kept": False, "reason": "not_opened",
                                                "detail": "history.sqlite3 is not a regular file"}}:
                raise Failure("history_status gave %s" % status)
            expect_refused_save(started, "settings.json")
            for name in ("settings.json", "history.sqlite3"):
                if not stat.S_ISFIFO(os.stat(os.path.join(DATA, name)).st_mode):
                    raise Failure(name + " was replaced")
    finally:
        started.stop()


def as_user():
    if os.getuid() == 0:
        raise Failure("run as a user other than root (tests/e2e/as-user)")


def unreadable_settings(binary, artifacts):
    """A settings file the program may not read is never written over."""
    as_user()
    fresh_data()
    settings = write("settings.json", SETTINGS, mode=0)
    started = Started(binary)
    try:
        with shot_on_failure(artifacts, "unreadable_settings"):
            expect_refused_save(started, "settings.json")
            os.chmod(settings, 0o600)
            with open(settings) as f:
                if f.read() != SETTINGS:
                    raise Failure("settings.json was changed")
            lines = [l for l in started.stderr().splitlines() if "settings.json" in l]
            if len(lines) != 1 or "Permission denied" not in lines[0]:
                raise Failure("standard error said %s" % lines)
    finally:
        started.stop()


def read_only_history(binary, artifacts):
    """A history file the program may only read is shown as not kept in the
    history view (its schema cannot be put in place, so the in-memory
    stand-in serves)."""
    as_user()
    fresh_data()
    write("settings.json", SETTINGS)
    path = os.path.join(DATA, "history.sqlite3")
    db = sqlite3.connect(path)
    db.executescript("CREATE TABLE history (id INTEGER PRIMARY KEY, created_at INTEGER NOT NULL,"
                     " task TEXT NOT NULL, source TEXT, target TEXT NOT NULL, input TEXT NOT NULL,"
                     " output TEXT NOT NULL, model TEXT NOT NULL DEFAULT '');")
    db.close()
    os.chmod(path, 0o400)
    started = Started(binary)
    try:
        with shot_on_failure(artifacts, "read_only_history"):
            status = started.invoke("history_status")["value"]
            if status.get("kept") is not False or status.get("reason") not in ("not_opened", "not_written"):
                raise Failure("history_status gave %s" % status)
            launch_again(binary, "sorvane://history")
            notice = EN["history.notKept." + status["reason"]]
            wait_for("the history notice", lambda: started.program.run_script(
                "return document.querySelector('.history-not-kept')?.textContent;") == notice)
            time.sleep(0.5)  # the last paint
            screenshot(artifacts, "e2e-history-not-kept.png")
    finally:
        started.stop()


def long_links(binary, artifacts):
    """A link far over the hand-over limit arrives cut to what the program
    keeps; many links arrive all; one that cannot be cut is left out, and
    the running program goes on."""
    fresh_data()
    write("settings.json", SETTINGS)
    started = Started(binary)
    try:
        with shot_on_failure(artifacts, "long_links"):
            # 108 KB percent-encoded (an argument may hold 128 KiB)
            text = "ệ" * 12000
            launch_again(binary, "sorvane://translate?text=" + "%E1%BB%87" * 12000)
            wait_for("the linked text, cut", lambda: started.program.run_script(
                "return document.querySelector('[data-view=translate] textarea')?.value;") == text[:5000])
            launch_again(binary, *["sorvane://settings?n=%d&pad=%s" % (i, "p" * 7000) for i in range(30)])
            wait_for("the settings", lambda: started.program.run_script(
                "return document.querySelector('[data-view=settings]') !== null;"))
            done = subprocess.run([binary, "sorvane://bad host/" + "x" * 70000], capture_output=True, text=True,
                                  timeout=15)
            # One that cannot be cut is left out, as the program would ignore
            # it: the launch ends well and no window opens for it.
            if done.returncode != 0 or "không khởi động được" in done.stderr:
                raise Failure("an uncuttable link gave %d: %s" % (done.returncode, done.stderr[-300:]))
            launch_again(binary)
            if not started.program.alive():
                raise Failure("the program ended")
    finally:
        started.stop()


def launches_while_locked(binary, artifacts, count=40):
    """Launches at once while another launch holds the start-up lock: each
    finds the instance and hands over without the lock."""
    fresh_data()
    write("settings.json", SETTINGS)
    started = Started(binary)
    try:
        with shot_on_failure(artifacts, "launches_while_locked"):
            with open(os.path.join(RUNTIME, "instance.lock"), "a") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                launches = [subprocess.Popen([binary, "sorvane://history"], stdout=subprocess.DEVNULL,
                                             stderr=subprocess.PIPE, text=True) for _ in range(count)]
                failed = [p.communicate(timeout=60)[1] for p in launches if p.wait(timeout=60) != 0]
            if failed:
                raise Failure("%d of %d launches failed: %s" % (len(failed), count, failed[0][-300:]))
    finally:
        started.stop()


def killed_while_translating(binary, artifacts):
    """Killed with -9 while translations run back to back, the program
    starts again on its history file (not the in-memory stand-in), sound."""
    fresh_data()
    write("settings.json", SETTINGS)
    path = os.path.join(DATA, "history.sqlite3")
    kept = []
    for round in range(3):
        started = Started(binary)
        try:
            status = started.invoke("history_status")["value"]
            if status["kept"] is not True:
                raise Failure("round %d: the history did not open: %s" % (round, status))
            deadline = time.monotonic() + random.uniform(1.0, 2.5)
            n = 0
            while time.monotonic() < deadline:
                launch_again(binary, "sorvane://translate?text=round%d-%d" % (round, n))
                n += 1
        finally:
            os.kill(started.program.pid, signal.SIGKILL)
            started.stop()
        db = sqlite3.connect(path)
        verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
        rows = db.execute("SELECT count(*) FROM history").fetchone()[0]
        db.close()
        if verdict != "ok":
            raise Failure("round %d: integrity_check says %s" % (round, verdict))
        kept.append(rows)
    # The translations did reach the file between the kills.
    if kept[-1] == 0:
        raise Failure("no translation was stored: %s" % kept)
    print("killed_while_translating: rows after each kill %s" % kept)


CASES = [descriptors, fifo_files, unreadable_settings, read_only_history, long_links, launches_while_locked,
         killed_while_translating]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fake-cloud", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    os.makedirs(args.artifacts, exist_ok=True)
    fake = subprocess.Popen([args.fake_cloud, "--gap-ms", "5"], stdout=subprocess.PIPE, text=True)
    try:
        os.environ["SV_SERVER_URL"] = fake.stdout.readline().strip()
        chosen = [c for c in CASES if not args.cases or c.__name__ in args.cases]
        return run_cases([(c.__name__, lambda c=c: c(binary, args.artifacts)) for c in chosen])
    finally:
        fake.terminate()
        fake.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
