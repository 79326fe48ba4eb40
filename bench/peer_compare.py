#!/usr/bin/env python3
"""The program side by side with a native desktop peer (GoldenDict, a Qt
dictionary) and with its own floor (bench_x11_floor_views: the program's
three WebKit views alone), started one after the other in interleaved
rounds, each run a fresh process with a throw-away HOME. Run as root (the
physical pages come from /proc/PID/pagemap) inside the desktop wrapper:

    tests/with-desktop -- python3 bench/peer_compare.py build/release/sorvane [rounds] [idle s] [VAR=VALUE,...] \
        [--floor build/release/bench/bench_x11_floor_views] [--also LABEL=BINARY[,VAR=VALUE...]]... [--no-peer]

--also adds another build of the program, or the same one with other
environment variables (a lever to try), as one more contestant of every
round; the first of a round changes from round to round.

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

Medians over the rounds and the ratios to the peer and to the floor. The
optional fourth argument gives the program extra environment variables.
With --pss PID it only prints the session PSS of that process tree (for
SV_BENCH_MEASURE of bench_popup_shortcut). With SV_PEER_DETAIL=1 it also
prints, for every contestant, the median session PSS by process and by
mapping over the rounds, side by side.
"""

import argparse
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
    both = collections.Counter()
    for pid, by_name in per_process.items():
        label = "%s %d" % (comm(pid), pid)
        for name, pfns in by_name.items():
            share = sum(1.0 / count[p] for p in pfns) * PAGE / 2**20
            by_process[label] += share
            by_mapping[name] += share
            both[(pid, name)] += share
    session_pss.by_process_and_mapping = both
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


def run(command, env, ready, idle):
    started = time.monotonic()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not ready(program.pid):
            if program.poll() is not None:
                raise RuntimeError("%s ended with %d before it was ready" % (command[0], program.returncode))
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
        kinds = collections.Counter()
        kind = {}
        for label, mib in by_process.items():
            name, pid = label.rsplit(" ", 1)
            kind[int(pid)] = "main" if int(pid) == program.pid else name[6:10].lower() if name.startswith("WebKit") else name
            kinds[kind[int(pid)]] += mib
        split = collections.Counter()
        for (pid, name), mib in session_pss.by_process_and_mapping.items():
            split["%s %s" % (kind.get(pid, "?"), os.path.basename(name) if name.startswith("/usr") else name)] += mib
        return {"start": start_ms, "pss": total, "cpu": cpu, "process": kinds, "mapping": by_mapping,
                "process and mapping": split}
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


def peer(idle):
    with FreshHome("sv-peer-") as home:
        return run(["goldendict"], home.env(), lambda pid: visible(["--pid", str(pid)]), idle)


def ours(binary, extra, idle):
    with FreshHome("sv-peer-") as home:
        home.write_settings({"onboarding_done": True})
        return run([binary], home.env(extra), lambda pid: visible(["--classname", "main-tray"]), idle)


def floor(binary, extra, idle):
    with FreshHome("sv-floor-") as home:
        ready = home.path + "/ready"
        return run([binary, ready], home.env(extra), lambda pid: os.path.exists(ready), idle)


def environment(text):
    return dict(kv.split("=", 1) for kv in text.split(",") if kv) if text else {}


def median_table(names, figures, key):
    """Median MiB of every process kind or mapping, contestants side by side."""
    rows = collections.Counter()
    medians = {}
    for who in names:
        keys = set().union(*(f[key].keys() for f in figures[who]))
        medians[who] = {k: statistics.median(f[key].get(k, 0.0) for f in figures[who]) for k in keys}
        for k, v in medians[who].items():
            rows[k] = max(rows[k], v)
    print("\n| %s | %s |\n|---|%s" % (key, " | ".join(names), "---|" * len(names)))
    for k, _ in rows.most_common(10 if key == "process" else 40):
        print("| %s | %s |" % (k, " | ".join("%.2f" % medians[w].get(k, 0.0) for w in names)))


def main():
    if sys.argv[1] == "--pss":
        total, by_process, by_mapping = session_pss(tree(int(sys.argv[2])))
        print("session PSS %.1f MiB: %s" % (total, ", ".join("%s %.1f" % kv for kv in by_process.most_common())))
        if os.environ.get("SV_PEER_DETAIL") == "1":
            for name, mib in by_mapping.most_common(12):
                print("    %7.2f  %s" % (mib, name))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("rounds", nargs="?", type=int, default=5)
    parser.add_argument("idle", nargs="?", type=float, default=60)
    parser.add_argument("env", nargs="?", default="")
    parser.add_argument("--floor", action="append", default=[], help="bench_x11_floor_views[,VAR=VALUE...]")
    parser.add_argument("--also", action="append", default=[], help="LABEL=BINARY[,VAR=VALUE...]")
    parser.add_argument("--no-peer", action="store_true")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    contestants = [("Sorvane", lambda b=binary, e=environment(args.env): ours(b, e, args.idle))]
    for also in args.also:
        label, rest = also.split("=", 1)
        path, _, extra = rest.partition(",")
        contestants.append((label, lambda b=os.path.realpath(path), e=environment(extra): ours(b, e, args.idle)))
    for text in args.floor:
        path, _, extra = text.partition(",")
        contestants.append(("floor" + (" " + extra if extra else ""),
                            lambda b=os.path.realpath(path), e=environment(extra): floor(b, e, args.idle)))
    if not args.no_peer:
        contestants.append(("GoldenDict", lambda: peer(args.idle)))
    names = [name for name, _ in contestants]
    figures = {name: [] for name in names}
    for i in range(args.rounds):
        turn = contestants[i % len(contestants):] + contestants[:i % len(contestants)]
        for name, start in turn:
            try:
                f = start()
            except RuntimeError as e:
                print("round %d %-12s failed: %s" % (i + 1, name, e), flush=True)
                continue
            figures[name].append(f)
            print("round %d %-12s start %6.0f ms  session PSS %6.1f MiB  idle CPU %5.2f %%" %
                  (i + 1, name, f["start"], f["pss"], f["cpu"]), flush=True)
    names = [w for w in names if figures[w]]
    medians = {w: {k: statistics.median(f[k] for f in figures[w]) for k in ("start", "pss", "cpu")} for w in names}
    ranges = {w: (min(f["pss"] for f in figures[w]), max(f["pss"] for f in figures[w])) for w in names}
    bases = [b for b in names if b.startswith("floor")][:1] + [b for b in ("GoldenDict",) if b in names]
    print("\n| contestant | start, ms | session PSS, MiB | idle CPU, %% of a core |%s\n|---|---|---|---|%s" %
          ("".join(" PSS / %s |" % b for b in bases), "---|" * len(bases)))
    for w in names:
        m = medians[w]
        print("| %s | %.0f | %.1f (%.1f–%.1f) | %.2f |%s" %
              (w, m["start"], m["pss"], ranges[w][0], ranges[w][1], m["cpu"],
               "".join(" %.3f |" % (m["pss"] / medians[b]["pss"]) for b in bases)))
    if os.environ.get("SV_PEER_DETAIL") == "1":
        median_table(names, figures, "process")
        median_table(names, figures, "mapping")
        median_table(names, figures, "process and mapping")


if __name__ == "__main__":
    main()
