#!/usr/bin/env python3
"""A burst of later launches against the running program: how many hand
their link over, and how long the burst takes. Run inside tests/with-desktop:

    tests/with-desktop -- python3 bench/launch_burst.py --binary build/release/sorvane [--count 1000] [--spawners 16]
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time

DATA = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "com.sorvane.app")
SOCKET = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/tmp"), "com.sorvane.app", "instance.sock")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--spawners", type=int, default=16)
    args = parser.parse_args()
    os.makedirs(DATA, mode=0o700, exist_ok=True)
    with open(os.path.join(DATA, "settings.json"), "w") as f:
        json.dump({"ui_locale": "en", "onboarding_done": True}, f)
    # Nothing reaches the network.
    os.environ["SV_SERVER_URL"] = "http://127.0.0.1:9"
    program = subprocess.Popen([args.binary], stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(SOCKET):
            if time.monotonic() > deadline or program.poll() is not None:
                sys.exit("the program did not start")
            time.sleep(0.05)
        time.sleep(1)  # the loop runs and answers
        started = time.monotonic()
        # Spawned from several threads, so that they start as nearly at once
        # as the machine allows.
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.spawners) as pool:
            launches = list(pool.map(lambda i: subprocess.Popen(
                [args.binary, "sorvane://history?n=%d" % i], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                text=True), range(args.count)))
        spawned = time.monotonic() - started
        errors = {}
        for p in launches:
            _, err = p.communicate()
            if p.returncode != 0:
                line = (err.strip().splitlines() or ["exit %d" % p.returncode])[-1]
                errors[line] = errors.get(line, 0) + 1
        took = time.monotonic() - started
        lost = sum(errors.values())
        print("launches: %d, lost: %d, spawned in %.1f s, all ended in %.1f s, program alive: %s"
              % (args.count, lost, spawned, took, program.poll() is None))
        for line, n in errors.items():
            print("  %4d  %s" % (n, line))
        return 1 if lost or program.poll() is not None else 0
    finally:
        program.terminate()
        program.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
