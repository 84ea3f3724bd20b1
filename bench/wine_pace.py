#!/usr/bin/env python3
"""The game's pace under wine: how long a submarine step takes against its
10 ms, and how often the UI thread wakes for it.

Plays trace builds of kelvaro.exe (-DKELVARO_TRACE=ON) under wine, no key
pressed, for some seconds each, the builds in turn, several runs; reads the
trace the game writes to stderr. Needs DISPLAY (an X server of the caller's
own) and WINEPREFIX, as scripts/windows.sh --pace sets them up.

  wine_pace.py [--seconds 20] [--runs 3] [--logs DIR] [--floor FLOOR_EXE] NAME=EXE [NAME=EXE ...]

Figures, for each build: the median of each run's median step period over
10 ms (successive `sub-step` lines of one crossing), its 90th percentile,
the UI thread's wakes per submarine step (`ui-wake` lines over `sub-step`
lines inside the crossings), and the game's voluntary thread switches per
step (/proc, summed over its threads; under wine every call to wine's
server is one too). The load average is given with each run: the machine
is shared. With --floor (bench/wine_floor.cpp built for Windows), each run
also measures the same hand-off with no game at all: what wine itself
charges for a step.
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import threading
import time

STEP_US = 10_000
MAX_GAP_US = 100_000  # longer: between two crossings


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def voluntary_switches(pid):
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


class TraceReader:
    """Follows the game's stderr file; counts the lines as they come."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.rest = b""
        self.events = []  # (what, microseconds)

    def read(self):
        data = self.rest + self.file.read()
        lines = data.split(b"\n")
        self.rest = lines.pop()
        for line in lines:
            parts = line.split()
            if len(parts) == 3 and parts[0] == b"trace":
                self.events.append((parts[1].decode(), int(parts[2])))

    def count(self, what):
        return sum(1 for w, _ in self.events if w == what)


def play(exe, seconds, log_path):
    """One game under wine for `seconds` after its first frame: the trace
    and, every 100 ms, (switches so far, sub-steps so far)."""
    with open(log_path, "wb") as err:
        game = subprocess.Popen(["wine", exe], stdout=subprocess.DEVNULL, stderr=err)
    trace = TraceReader(log_path)
    samples = []
    try:
        deadline = time.monotonic() + 60
        while trace.count("frame") == 0:
            if game.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{exe} showed no frame under wine")
            time.sleep(0.05)
            trace.read()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.1)
            trace.read()
            samples.append((voluntary_switches(game.pid), trace.count("sub-step")))
    finally:
        game.terminate()
        try:
            game.wait(10)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
    trace.read()
    return trace.events, samples


def figures(events, samples):
    steps = [t for w, t in events if w == "sub-step"]
    periods = [b - a for a, b in zip(steps, steps[1:]) if b - a <= MAX_GAP_US]
    # Wakes inside the crossings: from a crossing's first step to its last.
    wakes = [t for w, t in events if w == "ui-wake"]
    crossing_wakes = 0
    crossing_steps = 0
    start = 0
    for i in range(1, len(steps) + 1):
        if i == len(steps) or steps[i] - steps[i - 1] > MAX_GAP_US:
            a, b = steps[start], steps[i - 1]
            crossing_wakes += sum(1 for t in wakes if a < t <= b)
            crossing_steps += i - 1 - start
            start = i
    # Switches over the 100 ms samples fully inside a crossing (8 or more steps).
    switched = stepped = 0
    for (s0, n0), (s1, n1) in zip(samples, samples[1:]):
        if n1 - n0 >= 8:
            switched += s1 - s0
            stepped += n1 - n0
    return {
        "median": statistics.median(periods) / STEP_US if periods else None,
        "p90": sorted(periods)[int(0.9 * len(periods))] / STEP_US if periods else None,
        "steps": len(periods),
        "wakes": crossing_wakes / crossing_steps if crossing_steps else None,
        "switches": switched / stepped if stepped else None,
    }


def number(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--logs", default="/dev/shm")
    parser.add_argument("--floor", help="wine_floor.exe: the bare hand-off, measured in each run")
    parser.add_argument("builds", nargs="+", metavar="NAME=EXE")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    os.makedirs(args.logs, exist_ok=True)

    results = {name: [] for name, _ in builds}
    floors = []
    for run in range(1, args.runs + 1):
        if args.floor:
            load_before = load_average()
            out = subprocess.run(["wine", args.floor, str(int(args.seconds * 100))], capture_output=True,
                                 text=True).stdout.split()
            if len(out) >= 3 and out[0] == "floor:":
                floors.append((float(out[2]), float(out[4]), f"{load_before}-{load_average()}"))
                print(f"run {run} floor: period/10 ms median {out[2]}, p90 {out[4]}; load {floors[-1][2]}",
                      flush=True)
        for name, exe in builds:
            load_before = load_average()
            events, samples = play(exe, args.seconds, os.path.join(args.logs, f"wine-pace-{name}-{run}.log"))
            f = figures(events, samples)
            f["load"] = f"{load_before}-{load_average()}"
            results[name].append(f)
            print(f"run {run} {name}: period/10 ms median {number(f['median'], 3)}, p90 {number(f['p90'], 3)} "
                  f"({f['steps']} steps); UI wakes per step {number(f['wakes'], 2)}; "
                  f"switches per step {number(f['switches'], 2)}; load {f['load']}", flush=True)

    print()
    print("| build | step period / 10 ms, median of runs (each run's median) | p90 | UI wakes per step | "
          "switches per step | load average |")
    print("|---|---|---|---|---|---|")
    for name, _ in builds:
        runs = results[name]
        medians = [r["median"] for r in runs if r["median"] is not None]
        if not medians:
            print(f"| {name} | not measured: no submarine steps | | | | |")
            continue
        def middle(key):
            values = [r[key] for r in runs if r[key] is not None]
            return statistics.median(values) if values else None
        print(f"| {name} | {statistics.median(medians):.3f} ({', '.join(f'{m:.3f}' for m in medians)}) | "
              f"{number(middle('p90'), 3)} | {number(middle('wakes'), 2)} | {number(middle('switches'), 2)} | "
              f"{', '.join(r['load'] for r in runs)} |")
    if floors:
        medians = [f[0] for f in floors]
        print(f"| floor (no game) | {statistics.median(medians):.3f} ({', '.join(f'{m:.3f}' for m in medians)}) | "
              f"{statistics.median(f[1] for f in floors):.3f} | 1 | | {', '.join(f[2] for f in floors)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
