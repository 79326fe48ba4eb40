#!/usr/bin/env python3
"""Memory of the whole program: the PSS (and RSS) of the main process and of
the WebKit processes it starts, with its three windows hidden (the onboarding
done), some seconds after the tray icon shows. Each run is a fresh process
with a throw-away HOME. Run inside the desktop wrapper:

    tests/with-desktop -- python3 bench/memory_pss.py build/release/sorvane [runs] [settle seconds] [VAR=VALUE,...]...

Variants: the program as built; with WebKit's DMA-BUF renderer back on
(WEBKIT_DISABLE_DMABUF_RENDERER=0; the program turns it off unless the
variable is set); and with the main window shown (the onboarding not done),
for comparison. Each further argument is one more
variant, hidden, with the environment variables it lists.
"""

import os
import re
import signal
import subprocess
import sys
import time

from fresh_home import FreshHome


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                out.append(int(entry))
        except OSError:
            pass
    return out


def tree(pid):
    pids = [pid]
    for child in children(pid):
        pids.extend(tree(child))
    return pids


def usage(pid):
    """(name, PSS KiB, RSS KiB) of one process."""
    with open("/proc/%d/comm" % pid) as f:
        name = f.read().strip()
    pss = rss = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
            elif line.startswith("Rss:"):
                rss = int(line.split()[1])
    return name, pss, rss


def tray_shown():
    tree_text = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return '("main-tray" "main-tray")' in tree_text


def measure(binary, settle, env_extra, onboarding_done):
    with FreshHome("sv-mem-") as home:
        if onboarding_done:
            home.write_settings({"onboarding_done": True})
        program = subprocess.Popen([binary], env=home.env(env_extra), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not tray_shown():
            if time.monotonic() > deadline:
                raise RuntimeError("no tray icon")
            time.sleep(0.05)
        time.sleep(settle)
        figures = [usage(p) for p in tree(program.pid)]
        for p in reversed(tree(program.pid)):
            try:
                os.kill(p, signal.SIGTERM)
            except OSError:
                pass
        program.wait(timeout=10)
        return figures


def main():
    binary = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    settle = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    variants = [
        ("as built, hidden", {}, True),
        ("WEBKIT_DISABLE_DMABUF_RENDERER=0, hidden", {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}, True),
        ("as built, main window shown", {}, False),
    ]
    for extra in sys.argv[4:]:
        variants.append((extra + ", hidden", dict(kv.split("=", 1) for kv in extra.split(",")), True))
    for name, env_extra, hidden in variants:
        totals = []
        last = None
        for _ in range(runs):
            figures = measure(binary, settle, env_extra, hidden)
            totals.append((sum(f[1] for f in figures) / 1024, sum(f[2] for f in figures) / 1024))
            last = figures
        totals.sort()
        pss, rss = totals[len(totals) // 2]
        by_process = " / ".join("%s %.0f" % (n, p / 1024) for n, p, _ in last)
        print("%-44s PSS %6.1f MiB (%.1f-%.1f)  RSS %6.1f MiB  [%s]" %
              (name, pss, totals[0][0], totals[-1][0], rss, by_process))


if __name__ == "__main__":
    main()
