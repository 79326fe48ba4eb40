#!/usr/bin/env python3
"""The updater end to end: a copy of the program built with the fake update
server's address and a key made for the test, on a virtual desktop.

Run inside tests/with-desktop. The fake update server serves the files of a
folder; the package is the program itself with a marker appended, signed with
scripts/sign-release. The tray menu is read and clicked over D-Bus, the way a
tray host does (the indicator exports it as com.canonical.dbusmenu).

    update_e2e.py --binary build/debug/update-e2e/sorvane_update_e2e
        --server build/debug/fake_update_server --port N --key build/debug/update-e2e/test.key
        --artifacts build/debug/test-artifacts [test names]
"""

import argparse
import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import EN, ROOT, Failure, run_cases, screenshot, tray_icon_shown, wait_for  # noqa: E402

VERSION = "1.2.0"
INSTALL_LABEL = EN["tray.installUpdate"].replace("{version}", VERSION)
MENU_PATH = "/org/ayatana/NotificationItem/main_tray/Menu"
TIMEOUT = float(os.environ.get("SV_E2E_TIMEOUT", "30"))


# ---- the tray menu over D-Bus -------------------------------------------------

def gdbus(*args):
    # The program has more than one connection; only one answers for the menu.
    return subprocess.run(["gdbus", "call", "--session", "--timeout", "2", *args], capture_output=True, text=True,
                          timeout=10)


def bus_names_of(pid):
    listed = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                   "--method", "org.freedesktop.DBus.ListNames").stdout
    names = []
    for name in re.findall(r"'(:[0-9.]+)'", listed):
        owner = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name).stdout
        if re.search(r"\b%d\b" % pid, owner):
            names.append(name)
    return names


def menu_layout(pid):
    """(bus name, layout text) of the program's exported tray menu, or None."""
    for name in bus_names_of(pid):
        done = gdbus("--dest", name, "--object-path", MENU_PATH, "--method", "com.canonical.dbusmenu.GetLayout",
                     "0", "--", "-1", "[]")
        if done.returncode == 0 and "label" in done.stdout:
            return name, done.stdout
    return None


def install_item(layout):
    found = re.search(r"\((\d+), \{[^}]*'label': <'%s'>" % re.escape(INSTALL_LABEL), layout)
    return int(found.group(1)) if found else None


def click(name, item):
    done = gdbus("--dest", name, "--object-path", MENU_PATH, "--method", "com.canonical.dbusmenu.Event",
                 str(item), "clicked", "<int32 0>", "0")
    if done.returncode != 0:
        raise Failure("the tray menu did not take the click: " + done.stderr)


# ---- the update server's files and the program ------------------------------------

class Release:
    def __init__(self, work, port, key):
        self.www = os.path.join(work, "www")
        self.sign_dir = os.path.join(work, "sign")
        self.port = port
        self.key = key
        for d in ("download", "packages"):
            os.makedirs(os.path.join(self.www, d), exist_ok=True)
        os.makedirs(self.sign_dir, exist_ok=True)

    def publish(self, package, tampered=False):
        """Signs `package` as VERSION and offers it; a tampered one changes after signing."""
        path = os.path.join(self.sign_dir, "sorvane")
        with open(path, "wb") as f:
            f.write(package)
        url = "https://127.0.0.1:%d/packages/sorvane-%s" % (self.port, VERSION)
        entry = subprocess.run([os.path.join(ROOT, "scripts", "sign-release"), path, VERSION, self.key, url],
                               capture_output=True, text=True, check=True).stdout
        served = bytearray(package)
        if tampered:
            served[len(served) // 2] ^= 1
        with open(os.path.join(self.www, "packages", "sorvane-" + VERSION), "wb") as f:
            f.write(served)
        manifest = {"version": VERSION, "notes": "e2e", "pub_date": "2026-12-31T10:00:00Z",
                    "platforms": json.loads(entry)}
        with open(os.path.join(self.www, "download", "latest.json"), "w") as f:
            json.dump(manifest, f)


def package_of(binary):
    with open(binary, "rb") as f:
        return f.read() + b"\nSORVANE-E2E-PACKAGE-" + VERSION.encode() + b"\n"


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Program:
    """The program started directly (its restart must replace this very process)."""

    def __init__(self, exe, log, args=()):
        self.exe = exe
        self.log = log
        self.process = subprocess.Popen([exe, *args], stdout=subprocess.DEVNULL, stderr=open(log, "wb"))
        self.pid = self.process.pid

    def stderr(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def alive(self):
        return self.process.poll() is None

    def arguments(self):
        with open("/proc/%d/cmdline" % self.pid, "rb") as f:
            return [a.decode() for a in f.read().split(b"\0")[1:-1]]

    def running_file(self):
        try:
            return os.readlink("/proc/%d/exe" % self.pid)
        except OSError:
            return None

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)


@contextlib.contextmanager
def running(exe, log, artifacts, name, args=()):
    """The program for one test: a screenshot when the test fails, stopped after it."""
    program = Program(exe, log, args)
    try:
        yield program
    except Exception:
        if artifacts:
            screenshot(artifacts, "e2e-%s-failure.png" % name)
        raise
    finally:
        program.stop()


def expect_no_offer(program, why):
    found = menu_layout(program.pid)
    if not found or install_item(found[1]) is not None:
        raise Failure(why)


def place(binary, folder):
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, "sorvane")
    shutil.copyfile(binary, exe)
    os.chmod(exe, 0o755)
    return exe


def pending_files(pid):
    """(path, size, mode) of the program's open files that have no name left."""
    found = []
    fds = "/proc/%d/fd" % pid
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
            st = os.stat(os.path.join(fds, fd))
        except OSError:
            continue
        # WebKit's shared memory has no name either, but is not a file.
        if target.endswith(" (deleted)") and st.st_nlink == 0 and not target.startswith("/memfd:"):
            found.append((target, st.st_size, st.st_mode & 0o7777))
    return found


def expect_package_in_private_file(program, package, exe):
    """The downloaded package waits in a nameless file of the user's own, not in memory."""
    files = [f for f in pending_files(program.pid) if f[1] == len(package)]
    if len(files) != 1:
        raise Failure("no nameless file holds the downloaded package: %s" % pending_files(program.pid))
    path, _, mode = files[0]
    if mode != 0o600 or os.path.dirname(path) == os.path.dirname(exe):
        raise Failure("the package waits in %s with mode %o" % (path, mode))


def wait_for_offer(program):
    def offered():
        found = menu_layout(program.pid)
        if found and install_item(found[1]) is not None:
            return found
        return None
    return wait_for("the tray to offer '%s' (stderr: %s)" % (INSTALL_LABEL, program.stderr()[-300:]), offered,
                    timeout=TIMEOUT, step=0.2)


# ---- the tests ----------------------------------------------------------------

def offered_and_installed(ctx):
    release = Release(ctx.work, ctx.port, ctx.key)
    package = package_of(ctx.binary)
    release.publish(package)
    exe = place(ctx.binary, os.path.join(ctx.work, "app"))
    # Started by a link: the restart keeps the other arguments, not the link.
    args = ["--no-such-switch", "sorvane://settings"]
    with running(exe, os.path.join(ctx.work, "installed.log"), ctx.artifacts, "offered_and_installed",
                 args) as program:
        wait_for("the tray icon", tray_icon_shown, timeout=TIMEOUT)
        name, layout = wait_for_offer(program)
        screenshot(ctx.artifacts, "e2e-update-offered.png")
        expect_package_in_private_file(program, package, exe)
        click(name, install_item(layout))

        # The executable is the package now, and the same process runs it
        # again: a new connection exports the tray menu, and the icon is back.
        wait_for("the package in place", lambda: file_bytes(exe) == package, timeout=TIMEOUT)
        wait_for("the program to run the new file", lambda: program.running_file() == exe, timeout=TIMEOUT)
        wait_for("the restarted program's tray menu",
                 lambda: (menu_layout(program.pid) or ("",))[0] not in ("", name), timeout=TIMEOUT, step=0.2)
        wait_for("the tray icon after the restart", tray_icon_shown, timeout=TIMEOUT)
        if program.arguments() != ["--no-such-switch"]:
            raise Failure("the program started again with %s" % program.arguments())
        if not program.alive():
            raise Failure("the program ended instead of running again: " + program.stderr()[-500:])
        leftovers = [f for f in os.listdir(os.path.dirname(exe)) if f != "sorvane"]
        if leftovers:
            raise Failure("the install left files behind: %s" % leftovers)
        screenshot(ctx.artifacts, "e2e-update-restarted.png")


def tampered_never_installed(ctx):
    release = Release(ctx.work, ctx.port, ctx.key)
    release.publish(package_of(ctx.binary), tampered=True)
    exe = place(ctx.binary, os.path.join(ctx.work, "tampered"))
    before = file_bytes(exe)
    with running(exe, os.path.join(ctx.work, "tampered.log"), ctx.artifacts, "tampered_never_installed") as program:
        line = "Tải bản cập nhật %s lỗi: the package does not match its signature" % VERSION
        wait_for("the download failure line", lambda: line in program.stderr(), timeout=TIMEOUT, step=0.2)
        expect_no_offer(program, "the tray menu is missing or offers the tampered update")
        if file_bytes(exe) != before or not program.alive():
            raise Failure("the tampered package changed something")


def huge_package_refused(ctx):
    """A 1 GiB package without a length stops at the 256 MiB cap, and leaves nothing behind."""
    release = Release(ctx.work, ctx.port, ctx.key)
    release.publish(package_of(ctx.binary))
    manifest_path = os.path.join(release.www, "download", "latest.json")
    with open(manifest_path) as f:
        manifest = json.load(f)
    manifest["platforms"]["linux-x86_64"]["url"] = "https://127.0.0.1:%d/huge/chunked/%d" % (ctx.port, 1 << 30)
    with open(manifest_path, "w") as f:
        json.dump(manifest, f)
    exe = place(ctx.binary, os.path.join(ctx.work, "huge"))
    with running(exe, os.path.join(ctx.work, "huge.log"), ctx.artifacts, "huge_package_refused") as program:
        line = "Tải bản cập nhật %s lỗi: the answer is larger than 256 MiB" % VERSION
        wait_for("the download failure line", lambda: line in program.stderr(), timeout=TIMEOUT * 3, step=0.2)
        expect_no_offer(program, "the tray menu is missing or offers the refused update")
        if pending_files(program.pid) or not program.alive():
            raise Failure("the refused download left %s" % pending_files(program.pid))


def unwritable_folder(ctx):
    """An executable in a folder this user cannot write (a system install)."""
    release = Release(ctx.work, ctx.port, ctx.key)
    release.publish(package_of(ctx.binary))
    folder = os.path.join(ctx.work, "system")
    exe = place(ctx.binary, folder)
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        try:
            unwritable_inner(exe, ctx.artifacts)
        finally:
            os.chmod(folder, 0o755)
        return
    # Root writes every folder: run the program as an unprivileged user, in
    # a desktop session of that user's own.
    env = {k: v for k, v in os.environ.items() if not k.startswith(("SV_DESKTOP", "DBUS_", "XDG_", "DISPLAY"))}
    env["HOME"] = "/tmp"
    os.chmod(ctx.work, 0o755)
    # The interpreter the system has: another user may not reach this one's.
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                           os.path.join(ROOT, "tests", "with-desktop"), "--", python, os.path.abspath(__file__),
                           "--inner-unwritable", exe], env=env, capture_output=True, text=True, timeout=TIMEOUT * 4)
    if done.returncode != 0:
        raise Failure("as an unprivileged user: " + (done.stdout + done.stderr)[-800:])
    if file_bytes(exe) == package_of(ctx.binary):
        raise Failure("the program in the system folder was replaced")


def unwritable_inner(exe, artifacts):
    before = file_bytes(exe)
    log = os.path.join(tempfile.mkdtemp(prefix="sv-update-e2e-"), "unwritable.log")
    with running(exe, log, artifacts, "unwritable_folder") as program:
        name, layout = wait_for_offer(program)
        click(name, install_item(layout))
        line = "Cài bản cập nhật lỗi: this user cannot replace the program in " + os.path.dirname(exe)
        wait_for("the install failure line", lambda: line in program.stderr(), timeout=TIMEOUT, step=0.2)
        time.sleep(0.5)
        if not program.alive():
            raise Failure("the program ended after the failed install")
        if file_bytes(exe) != before:
            raise Failure("the executable changed")
        expect_no_offer(program, "the tray still offers the update that failed to install")


class Context:
    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary")
    parser.add_argument("--server")
    parser.add_argument("--port", type=int)
    parser.add_argument("--key")
    parser.add_argument("--artifacts")
    parser.add_argument("--inner-unwritable")
    parser.add_argument("tests", nargs="*")
    args = parser.parse_args()
    if args.inner_unwritable:
        try:
            unwritable_inner(args.inner_unwritable, None)
        except (Failure, OSError, subprocess.SubprocessError) as e:
            print("FAIL: %s" % e)
            return 1
        return 0

    ctx = Context()
    ctx.binary = os.path.realpath(args.binary)
    ctx.port = args.port
    ctx.key = args.key
    ctx.artifacts = args.artifacts
    os.makedirs(ctx.artifacts, exist_ok=True)
    ctx.work = tempfile.mkdtemp(prefix="sv-update-e2e-")
    os.environ["SV_SERVER_URL"] = "http://127.0.0.1:9"  # the cloud service goes nowhere
    www = os.path.join(ctx.work, "www")
    os.makedirs(www)
    server = subprocess.Popen([args.server, "--port", str(args.port), "--root", www],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        address = server.stdout.readline().strip()
        if not address:
            print("FAIL: the fake update server did not start on port %d: %s" % (args.port, server.stderr.read()))
            return 1
        tests = [offered_and_installed, tampered_never_installed, huge_package_refused, unwritable_folder]
        chosen = [t for t in tests if not args.tests or t.__name__ in args.tests]
        return run_cases([(t.__name__, lambda t=t: t(ctx)) for t in chosen])
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(ctx.work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
