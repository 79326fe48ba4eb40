#!/usr/bin/env python3
"""Idle CPU of the program with the double-copy watcher and the bubble on,
and with both off: the CPU time of the program's own process over a quiet
minute, and of the two watcher threads alone with their wake-ups (context
switches), the windows hidden (the onboarding done). Runs alternate on/off,
each a fresh process with a throw-away HOME. Run inside the desktop wrapper:

    tests/with-desktop -- python3 bench/watchers_idle_cpu.py build/release/sorvane [runs] [seconds]
"""

import os
import signal
import subprocess
import sys
import time

from fresh_home import FreshHome

WATCHERS = ("clipboard-watch", "bubble-watch")
PREFS = {"source_lang": "auto", "target_lang": "vi", "font_size": 16, "theme": "system"}


def cpu_ns(task):
    """Time on a CPU, in ns (schedstat is exact where stat counts ticks)."""
    try:
        with open("/proc/%s/schedstat" % task) as f:
            return int(f.read().split()[0])
    except OSError:
        return 0  # a thread that ended meanwhile


def switches(task):
    total = 0
    with open("/proc/%s/status" % task) as f:
        for line in f:
            if "ctxt_switches" in line:
                total += int(line.split()[1])
    return total


def watcher_tasks(pid):
    tasks = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
            name = f.read().strip()
        if name in WATCHERS:
            tasks[name] = "%d/task/%s" % (pid, tid)
    return tasks


def sample(pid):
    tasks = watcher_tasks(pid)
    every = ["%d/task/%s" % (pid, tid) for tid in os.listdir("/proc/%d/task" % pid)]
    return (sum(cpu_ns(t) for t in every), sum(cpu_ns(t) for t in tasks.values()),
            sum(switches(t) for t in tasks.values()), len(tasks))


def measure(binary, on, seconds):
    with FreshHome("sv-cpu-") as home:
        home.write_settings({"onboarding_done": True, "prefs": dict(PREFS, double_copy=on, bubble=on)})
        program = subprocess.Popen([binary], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(10)  # start-up and the first page loads
        before, t0 = sample(program.pid), time.monotonic()
        time.sleep(seconds)
        after, t1 = sample(program.pid), time.monotonic()
        program.send_signal(signal.SIGTERM)
        program.wait(timeout=10)
        wall = t1 - t0
        return (100.0 * (after[0] - before[0]) / 1e9 / wall, 100.0 * (after[1] - before[1]) / 1e9 / wall,
                (after[2] - before[2]) / wall, after[3])


def main():
    binary = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    results = {True: [], False: []}
    for _ in range(runs):
        for on in (True, False):
            results[on].append(measure(binary, on, seconds))
    for on in (True, False):
        rows = sorted(results[on])
        mid = rows[len(rows) // 2]
        threads = sorted(r[1] for r in rows)[len(rows) // 2]
        wakes = sorted(r[2] for r in rows)[len(rows) // 2]
        print("watchers %-3s  process %.3f %% of a core (%.3f-%.3f)  watcher threads %.3f %%  %.2f wake-ups/s  (%d threads)"
              % ("on" if on else "off", mid[0], rows[0][0], rows[-1][0], threads, wakes, mid[3]))
    on_mid = sorted(r[0] for r in results[True])[runs // 2]
    off_mid = sorted(r[0] for r in results[False])[runs // 2]
    print("on less off: %.3f %% of a core" % (on_mid - off_mid))


if __name__ == "__main__":
    main()
