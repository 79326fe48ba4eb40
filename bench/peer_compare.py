#!/usr/bin/env python3
"""The program side by side with a native desktop peer (GoldenDict, a Qt
dictionary), started one after the other in interleaved rounds, each run a
fresh process with a throw-away HOME. Run as root (the physical pages come
from /proc/PID/pagemap) inside the desktop wrapper:

    tests/with-desktop -- python3 bench/peer_compare.py build/release/sorvane [rounds] [idle s] [VAR=VALUE,...]

Figures, for each program:
- start: exec to its first window viewable (the peer) or to the tray icon
  viewable (the program, onboarding done, its windows hidden);
- session PSS: 10 s after that, each physical page mapped by the program's
  processes counts 1/k when k of its page-table entries in those processes
  map it, whatever other programs share it; the sum is the number of
  distinct pages. Plain PSS on a shared machine moves with what else runs;
- idle CPU: CPU time of all threads of the process tree over the idle
  seconds (60 by default), in % of one core. CPU time, not wall-clock
  figures, so the load of other programs counts as little as possible.

Medians over the rounds and the ratio program / peer. The optional third
argument gives the program extra environment variables (a lever to try).
With --pss PID it only prints the session PSS of that process tree (for
SV_BENCH_MEASURE of bench_popup_shortcut). With SV_PEER_DETAIL=1 the last round also prints each program's session PSS
by process and by mapping.
"""

import collections
import os
import signal
import statistics
import struct
import subprocess
import sys
import time

from fresh_home import FreshHome
from memory_pss import tree

PAGE = os.sysconf("SC_PAGE_SIZE")


def comm(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def mappings(pid):
    """(start, end, name) of the mappings that have resident pages."""
    out = []
    with open("/proc/%d/smaps" % pid) as f:
        current = None
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                parts = line.split(None, 5)
                start, end = (int(x, 16) for x in parts[0].split("-"))
                name = parts[5].strip() if len(parts) > 5 else "[anon]"
                current = [start, end, name, 0]
                out.append(current)
            elif first == "Rss:" and current is not None:
                current[3] = int(line.split()[1])
    return [(s, e, n) for s, e, n, rss in out if rss > 0]


def frames(pid):
    """{mapping name: [physical frame numbers]} of one process."""
    out = collections.defaultdict(list)
    with open("/proc/%d/pagemap" % pid, "rb") as pagemap:
        for start, end, name in mappings(pid):
            pagemap.seek(start // PAGE * 8)
            data = pagemap.read((end - start) // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry >> 63:
                    out[name].append(entry & ((1 << 55) - 1))
    return out


def session_pss(pids):
    """Total MiB, {process: MiB}, {mapping: MiB} with pages shared only among these processes."""
    per_process = {}
    for pid in pids:
        try:
            per_process[pid] = frames(pid)
        except OSError:
            pass
    count = collections.Counter()
    for by_name in per_process.values():
        for pfns in by_name.values():
            count.update(pfns)
    by_process = collections.Counter()
    by_mapping = collections.Counter()
    for pid, by_name in per_process.items():
        label = "%s %d" % (comm(pid), pid)
        for name, pfns in by_name.items():
            share = sum(1.0 / count[p] for p in pfns) * PAGE / 2**20
            by_process[label] += share
            by_mapping[name] += share
    return len(count) * PAGE / 2**20, by_process, by_mapping


def cpu_ns(pids):
    """{tid: ns on a CPU} of every thread of these processes."""
    out = {}
    for pid in pids:
        try:
            for tid in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                    out[int(tid)] = int(f.read().split()[0])
        except OSError:
            pass
    return out


def visible(args):
    return subprocess.run(["xdotool", "search", "--onlyvisible"] + args, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def run(command, env, ready, idle, detail):
    started = time.monotonic()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not ready(program.pid):
            if time.monotonic() - started > 30:
                raise RuntimeError("%s: not ready after 30 s" % command[0])
            time.sleep(0.005)
        start_ms = (time.monotonic() - started) * 1000
        time.sleep(10)
        pids = tree(program.pid)
        total, by_process, by_mapping = session_pss(pids)
        before = cpu_ns(tree(program.pid))
        time.sleep(idle)
        after = cpu_ns(tree(program.pid))
        spent = sum(ns - before.get(tid, 0) for tid, ns in after.items())
        cpu = spent / 1e9 / idle * 100
        if detail:
            print("  session PSS by process: " +
                  ", ".join("%s %.1f" % (k, v) for k, v in by_process.most_common()))
            print("  largest mappings (MiB):")
            for name, mib in by_mapping.most_common(40):
                print("    %7.2f  %s" % (mib, name))
        return start_ms, total, cpu
    finally:
        stop(program)


def stop(program):
    """SIGTERM to the whole tree, children last; a kill after 10 s."""
    for p in reversed(tree(program.pid)):
        try:
            os.kill(p, signal.SIGTERM)
        except OSError:
            pass
    try:
        program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


def peer(idle, detail):
    with FreshHome("sv-peer-") as home:
        return run(["goldendict"], home.env(), lambda pid: visible(["--pid", str(pid)]), idle, detail)


def ours(binary, extra, idle, detail):
    with FreshHome("sv-peer-") as home:
        home.write_settings({"onboarding_done": True})
        return run([binary], home.env(extra), lambda pid: visible(["--classname", "main-tray"]), idle, detail)


def main():
    if sys.argv[1] == "--pss":
        total, by_process, by_mapping = session_pss(tree(int(sys.argv[2])))
        print("session PSS %.1f MiB: %s" % (total, ", ".join("%s %.1f" % kv for kv in by_process.most_common())))
        if os.environ.get("SV_PEER_DETAIL") == "1":
            for name, mib in by_mapping.most_common(12):
                print("    %7.2f  %s" % (mib, name))
        return
    binary = os.path.realpath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    extra = dict(kv.split("=", 1) for kv in sys.argv[4].split(",")) if len(sys.argv) > 4 else {}
    detail = os.environ.get("SV_PEER_DETAIL") == "1"
    figures = {"peer": [], "ours": []}
    for i in range(rounds):
        last = i == rounds - 1
        figures["peer"].append(peer(idle, detail and last))
        figures["ours"].append(ours(binary, extra, idle, detail and last))
        for who in ("peer", "ours"):
            s, m, c = figures[who][-1]
            print("round %d %-4s start %6.0f ms  session PSS %6.1f MiB  idle CPU %5.2f %%" % (i + 1, who, s, m, c),
                  flush=True)
    names = ("start → first window / tray ready, ms", "session PSS, MiB", "idle CPU, % of a core")
    print("\n| figure | Sorvane | GoldenDict | ratio |\n|---|---|---|---|")
    for k, name in enumerate(names):
        o = statistics.median(f[k] for f in figures["ours"])
        p = statistics.median(f[k] for f in figures["peer"])
        digits = 2 if k == 2 else 1 if k == 1 else 0
        print("| %s | %.*f | %.*f | %.2f |" % (name, digits, o, digits, p, o / p if p else float("nan")))


if __name__ == "__main__":
    main()
