#!/usr/bin/python3
"""Runs Kelvaro under an X server, measures it, and prints one markdown table.

bench/run.sh builds the game and starts the X server, then calls this script.
Only the standard library is used. Progress goes to stderr, the table to
stdout, and every game's trace to the log folder.

This file is the driver: the runs, each playing the game as a player would,
and main. Beside it: game_process.py (one running game, its trace and its
window), proc_readers.py (what /proc says of a process) and figures.py (one
function per figure of the table, listed with its goal).
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time

import figures
from game_process import Game, Timeout, log, now_us, sleep_until

# Where a bomb dropped from the start position hits the first submarine:
# the drop is made this many submarine steps after the first spawn (see
# play_one_submarine_at_a_time for the arithmetic).
DROP_AT_SUB_STEP = 46

# The display servers' process ids by sample key: the X server's ("x_ns",
# from run.sh), so its share is given beside the game's.
SERVERS = {}


# ---- The runs --------------------------------------------------------------


def starts(binary, xclose, logs, count=5):
    """Start to first frame, `count` times; also how the game closes."""
    result = {"trace": [], "exec": [], "close_s": []}
    for i in range(count):
        game = Game(binary, os.path.join(logs, f"start-{i + 1}.log"))
        try:
            start = game.start_us()
            frame = game.wait_for("frame", since=start, timeout_s=10)[0]
            result["trace"].append(frame - start)
            result["exec"].append(frame - game.launched_us)
            game.find_window()
            result["close_s"].append(game.close(xclose))
        finally:
            game.kill()
        time.sleep(0.3)
    return result


def play_one_submarine_at_a_time(binary, xclose, logs):
    """The real game, about 38 s: idle, one hit, key presses, one long bomb,
    six spawns."""
    r = {}
    game = Game(binary, os.path.join(logs, "real-play.log"), servers=SERVERS)
    try:
        start = game.start_us()
        r["start"] = start
        game.wait_for("frame", since=start, timeout_s=10)

        # Idle: the title is shown, no bomb, no submarine (the first comes at 6 s).
        log("idle window: 0.5 s to 5.5 s after start")
        sleep_until(start + 500_000)
        a = game.sample()
        sleep_until(start + 5_500_000)
        b = game.sample()
        r["idle"] = (a, b)

        game.find_window()
        game.focus()

        # The first submarine: top at y=380, left end at 1075 - 6*steps. A
        # bomb from the start position (its box 428..438, top 366 + 2*steps)
        # touches it while its top is 376..382 (bomb steps 5 to 8, 0.5 s to
        # 0.9 s after the drop) and the submarine's left end is 383..430
        # (submarine steps 108 to 115). Dropping at submarine step 46 puts
        # the first moment in the middle of the second.
        spawn1 = game.wait_for("spawn-step", since=start, deadline_us=start + 9_000_000)[0]
        game.wait_for("sub-step", count=DROP_AT_SUB_STEP, since=spawn1, timeout_s=5)
        log("first submarine: dropping a bomb on it")
        r["drop1"] = game.key("5")
        try:
            game.wait_for("explode-end", since=r["drop1"], timeout_s=2.5)
            r["hit"] = True
        except Timeout:
            r["hit"] = False
            log("the bomb missed the first submarine; it sinks on as the one bomb")

        # Key presses with nothing moving: the submarine has gone.
        quiet = max(spawn1 + 2_300_000, now_us() + 300_000)
        sleep_until(quiet)
        log("20 presses of 6, 140 ms apart")
        r["keys"] = [game.key("6")]
        for _ in range(19):
            sleep_until(r["keys"][-1] + 140_000)
            r["keys"].append(game.key("6"))
        r["keys_end"] = now_us() + 200_000
        time.sleep(0.2)

        # One bomb sinking to the bottom (about 18 s), if the first one is spent.
        if r["hit"]:
            log("one bomb sinking to the bottom")
            r["drop2"] = game.key("5")

        # Spawns at 6, 12, ... 36 s: five periods. Processor samples from
        # 0.1 s to 1.8 s after each later spawn (one submarine crossing, no
        # key; one bomb sinking after spawns 2 to 4, none after 5 and 6 once
        # it has reached the bottom), and at the cycle boundaries.
        r["crossings"] = []
        for k in range(2, 7):
            spawn = game.wait_for("spawn-step", count=k, since=start, deadline_us=start + 40_000_000)[-1]
            sleep_until(spawn + 100_000)
            a = game.sample()
            sleep_until(spawn + 1_800_000)
            r["crossings"].append((a, game.sample()))
        r["vm_hwm_kb"] = game.vm_hwm_kb()
        r["close_s"] = game.close(xclose)
    finally:
        game.kill()
    r["events"] = list(game.events)
    r["other"] = list(game.other)
    return r


def busy_play(binary, xclose, logs, window_s=30):
    """The busy build: nine submarines, nine bombs, `window_s` seconds measured."""
    r = {}
    time_report = os.path.join(logs, "busy-play.time")
    game = Game(binary, os.path.join(logs, "busy-play.log"), time_report=time_report,
                servers=SERVERS)
    try:
        start = game.start_us()
        r["start"] = start
        game.wait_for("frame", since=start, timeout_s=10)
        game.find_window()
        game.focus()
        game.wait_for("spawn-step", count=9, since=start, timeout_s=15)
        log("nine submarines spawned; dropping nine bombs")
        for _ in range(9):
            game.key("5")
            time.sleep(0.15)
        time.sleep(1.0)

        log(f"busy window: {window_s} s, a bomb topped up and the ship moved every second")
        samples = [game.sample()]
        r["moves"] = []
        for i in range(window_s):
            tick = samples[0]["us"] + i * 1_000_000
            sleep_until(tick + 100_000)
            game.key("5")  # replaces a bomb spent on a submarine; no-op with nine in the water
            sleep_until(tick + 500_000)
            r["moves"].append(game.key("6" if i % 2 == 0 else "4"))
            sleep_until(tick + 1_000_000)
            samples.append(game.sample())
        r["samples"] = samples
        r["vm_hwm_kb"] = game.vm_hwm_kb()
        r["close_s"] = game.close(xclose)
    finally:
        game.kill()
    r["time_max_rss_kb"] = None
    try:
        with open(time_report) as f:
            for line in f:
                if "Maximum resident set size" in line:
                    r["time_max_rss_kb"] = int(line.split(":")[1])
    except (OSError, ValueError):
        pass
    r["events"] = list(game.events)
    r["other"] = list(game.other)
    return r


def canvas_bench(binary, logs):
    out = os.path.join(logs, "canvas_bench.json")
    subprocess.run([binary, "--benchmark_min_time=0.2", "--benchmark_repetitions=3",
                    "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}",
                    "--benchmark_out_format=json"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    with open(out) as f:
        data = json.load(f)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    # The median of three repetitions, in microseconds, by benchmark name.
    return {b["run_name"]: b["real_time"] * scale[b["time_unit"]]
            for b in data["benchmarks"] if b.get("aggregate_name") == "median"}


def handoff_floor(binary, logs, runs=3, seconds=3):
    """What the machine charges for a crossing's hand-offs with no game
    (bench/handoff_floor.cpp): the share of one core, in percent, of each run."""
    shares = []
    with open(os.path.join(logs, "handoff_floor.txt"), "w") as out:
        for _ in range(runs):
            done = subprocess.run([binary, str(seconds)], capture_output=True, text=True, timeout=seconds + 30,
                                  check=True)
            out.write(done.stdout)
            shares.append(float(done.stdout.split()[1]))
    return shares


# ---- Main ------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--trace-game", required=True)
    parser.add_argument("--busy-game", required=True)
    parser.add_argument("--xclose", required=True)
    parser.add_argument("--canvas-bench")
    parser.add_argument("--handoff-floor", help="bench/handoff_floor: the machine's floor for a crossing")
    parser.add_argument("--logs", required=True)
    parser.add_argument("--busy-seconds", type=int, default=30)
    parser.add_argument("--xserver-pid", type=int, help="the X server's process id: its share is reported")
    parser.add_argument("--before", help="table.json of an earlier run: shown in a column beside this one")
    args = parser.parse_args()
    os.makedirs(args.logs, exist_ok=True)
    if args.xserver_pid:
        SERVERS["x_ns"] = args.xserver_pid

    # A TERM from run.sh's trap ends the script through its finally blocks,
    # which kill the game that is running.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    def run(name, measure, otherwise):
        """What `measure()` gives, or `otherwise` when it fails (said on stderr)."""
        log(name)
        try:
            return measure()
        except Exception as e:
            log(f"{name} failed: {e}")
            return otherwise(e)

    def failed_play(e):
        return {"events": [], "error": str(e)}

    st = run("five starts", lambda: starts(args.trace_game, args.xclose, args.logs), failed_play)
    real = run("real play, one submarine at a time (about 38 s)",
               lambda: play_one_submarine_at_a_time(args.trace_game, args.xclose, args.logs), failed_play)
    busy = run("busy play", lambda: busy_play(args.busy_game, args.xclose, args.logs, args.busy_seconds),
               failed_play)
    cb, floor = {}, []
    if args.canvas_bench:
        cb = run("canvas_bench", lambda: canvas_bench(args.canvas_bench, args.logs), lambda e: {})
    if args.handoff_floor:
        floor = run("handoff_floor", lambda: handoff_floor(args.handoff_floor, args.logs), lambda e: [])

    with open(os.path.join(args.logs, "summary.json"), "w") as f:
        json.dump({"starts": st,
                   "real": {k: v for k, v in real.items() if k != "events"},
                   "busy": {k: v for k, v in busy.items() if k != "events"},
                   "canvas_bench_us": cb, "handoff_floor_pct": floor}, f, indent=1, default=str)
    for name, run in (("real play", real), ("busy play", busy)):
        if run.get("other"):
            log(f"{name} also wrote: " + " / ".join(run["other"][:5]))
        if "close_s" in run:
            closed = run["close_s"]
            log(f"{name}: " + (f"closed {closed:.2f} s after WM_DELETE_WINDOW" if closed is not None
                               else "did not close on WM_DELETE_WINDOW; killed"))
    if st.get("close_s"):
        log("starts: closed after " + ", ".join("killed" if c is None else f"{c:.2f} s" for c in st["close_s"]))

    table = figures.build_table(figures.Measured(st, real, busy, cb, floor))
    table.save(os.path.join(args.logs, "table.json"))
    before = None
    if args.before:
        with open(args.before) as f:
            before = json.load(f)
    print(table.render(before))


if __name__ == "__main__":
    main()
