#!/usr/bin/env python3
"""Idle CPU with the main window shown and its text box focused: the CPU
time and the context switches (wake-ups) of every thread of the process tree
(the program, WebKit's web and network processes) over a quiet stretch, held
against the floor, a bare WebKit view holding a focused <textarea>
(bench_x11_focused_view). Rounds alternate program and bare view, each a
fresh process with a throw-away HOME; further builds of the program (a
lever against the build before it) take their turn in each round. Run
inside the desktop wrapper:

    tests/with-desktop -- python3 bench/focused_idle_cpu.py build/release/sorvane [other builds] [options]

The program starts with the onboarding done and its windows hidden; once its
tray icon shows, a second launch shows the main window, and a click (XTest,
through xdotool) puts the keyboard focus in its text box. The bare view gets
the same click. Options: --rounds, --seconds (counted), --settle (after the
click), --no-click (no click: the window's own focus on show), --threads
(the threads of the last round), --no-bare, --shot PREFIX (a screenshot
before counting), --env VAR=VALUE and --gtk NAME=VALUE (a GtkSettings line
in the throw-away HOME's gtk-3.0/settings.ini) for a lever, on every side.
"""

import argparse
import collections
import os
import statistics
import subprocess
import time

from fresh_home import FreshHome
from memory_pss import tree
from peer_compare import comm, cpu_ns, stop
from watchers_idle_cpu import switches

# Where the text box is, in the main window's 560×560 (and in the bare view,
# whose text area fills the window).
CLICK = (280, 120)


def xdotool(*args):
    out = subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return out.stdout.split() if out.returncode == 0 else []


def wait_for(what, search, timeout=30):
    started = time.monotonic()
    while True:
        found = xdotool("search", "--all", "--onlyvisible", *search)
        if found:
            return found[-1]
        if time.monotonic() - started > timeout:
            raise RuntimeError("%s: not shown after %d s" % (what, timeout))
        time.sleep(0.05)


def threads(pids):
    """{tid: (process name, thread name, ns on a CPU, context switches)}."""
    out = {}
    for pid in pids:
        try:
            process = comm(pid)
        except OSError:
            continue
        for tid, ns in cpu_ns([pid]).items():
            try:
                out[tid] = (process, comm(tid), ns, switches(tid))
            except OSError:
                pass  # ended meanwhile
    return out


def count(root, seconds):
    """{(process, thread): [% of a core, wake-ups a second]} over `seconds`."""
    before, t0 = threads(tree(root)), time.monotonic()
    time.sleep(seconds)
    after, t1 = threads(tree(root)), time.monotonic()
    wall = t1 - t0
    out = collections.defaultdict(lambda: [0.0, 0.0])
    for tid, (process, name, ns, sw) in after.items():
        _, _, ns0, sw0 = before.get(tid, (process, name, 0, 0))
        out[(process, name)][0] += 100.0 * (ns - ns0) / 1e9 / wall
        out[(process, name)][1] += (sw - sw0) / wall
    return out


def prepare(home, opts):
    if opts.gtk:
        folder = home.path + "/.config/gtk-3.0"
        os.makedirs(folder, exist_ok=True)
        with open(folder + "/settings.ini", "w") as f:
            f.write("[Settings]\n" + "".join(line + "\n" for line in opts.gtk))
    return home.env(dict(kv.split("=", 1) for kv in opts.env))


def focus_and_count(window, root, opts):
    time.sleep(2)  # the page's first layout
    if not opts.no_click:
        xdotool("mousemove", "--window", window, str(CLICK[0]), str(CLICK[1]), "click", "1")
    time.sleep(opts.settle)
    if opts.shot:
        subprocess.run(["import", "-window", "root", "%s-%d.png" % (opts.shot, root)], check=False)
    return count(root, opts.seconds)


def ours(opts, binary):
    with FreshHome("sv-focus-") as home:
        home.write_settings({"onboarding_done": True})
        env = prepare(home, opts)
        program = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("the tray icon", ["--classname", "main-tray"])
            time.sleep(2)
            # A later launch without a link shows the running program's main window.
            subprocess.run([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            window = wait_for("the main window", ["--pid", str(program.pid), "--classname", "^sorvane$"])
            return focus_and_count(window, program.pid, opts)
        finally:
            stop(program)


def bare(opts, _):
    with FreshHome("sv-focus-") as home:
        env = prepare(home, opts)
        view = subprocess.Popen([opts.bare], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for("the bare view", ["--pid", str(view.pid), "--name", "^sv-bench-focused$"])
            return focus_and_count(window, view.pid, opts)
        finally:
            stop(view)


def total(by_thread):
    return sum(cpu for cpu, _ in by_thread.values())


def print_threads(label, by_thread):
    print("%s, threads above 0.005 %% of a core (%% of a core, wake-ups a second):" % label)
    for (process, name), (cpu, wakes) in sorted(by_thread.items(), key=lambda kv: -kv[1][0]):
        if cpu >= 0.005:
            print("  %-16s %-20s %6.3f %%  %6.1f /s" % (process, name, cpu, wakes))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--bare", default=None, help="bench_x11_focused_view (next to the program's build)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=15)
    parser.add_argument("--no-click", action="store_true")
    parser.add_argument("--threads", action="store_true")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--gtk", action="append", default=[])
    parser.add_argument("--shot", help="a screenshot before counting, PREFIX-PID.png")
    parser.add_argument("--no-bare", action="store_true")
    opts = parser.parse_args()
    binaries = [os.path.realpath(b) for b in opts.binaries]
    if opts.bare is None:
        opts.bare = os.path.join(os.path.dirname(binaries[0]), "bench", "bench_x11_focused_view")
    runs = [(b, ours, b) for b in binaries] + ([] if opts.no_bare else [("bare view", bare, None)])
    figures = collections.defaultdict(list)
    last = {}
    for i in range(opts.rounds):
        for label, run, binary in runs:
            by_thread = run(opts, binary)
            last[label] = by_thread
            figures[label].append(total(by_thread))
            print("round %d  %-40s %.3f %% of a core" % (i + 1, label, figures[label][-1]), flush=True)
    for label, _, _ in runs:
        f = figures[label]
        print("%-40s median %.3f %% of a core (%.3f-%.3f)" % (label, statistics.median(f), min(f), max(f)))
    if opts.threads:
        for label, by_thread in last.items():
            print_threads(label, by_thread)


if __name__ == "__main__":
    main()
