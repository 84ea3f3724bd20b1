#!/usr/bin/python3
"""Measures Kelvaro under weston, natively on Wayland and through XWayland, in one run.

bench/run.sh calls this after the X11 table (or run it alone, with builds
made by run.sh). It starts its own Xvfb and a weston nested in it (X11
backend, pixman, with XWayland), plays the same real and busy games as
measure.py as a native Wayland client and as an X client of XWayland, and
prints one markdown table with a column for each. The two take turns for
several rounds of real play (--rounds), so that a stretch of time when the
machine is slow falls on both alike; the crossing's share is the median
over every round's crossings, with XWayland's own share given too. Keys are
typed on the outer X server, where weston takes them for the window it has
activated. Having no X window to close there, each game is killed once
measured.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import measure
from figures import intervals, pct, share, times_of
from game_process import Timeout, log

WAYS = ("native Wayland", "XWayland")


class Compositor:
    """An Xvfb of its own with weston nested in it, XWayland included."""

    def __init__(self, logs):
        self.run_dir = tempfile.mkdtemp(prefix="kelvaro-weston-")
        os.chmod(self.run_dir, 0o700)  # weston wants a private XDG_RUNTIME_DIR
        self.procs = []
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise Timeout("Xvfb did not start")
        self.outer = f":{number}"
        self.socket = f"kelvaro-bench-{os.getpid()}"
        weston_log = os.path.join(logs, "weston.log")
        env = dict(os.environ, DISPLAY=self.outer, XDG_RUNTIME_DIR=self.run_dir)
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", f"--socket={self.socket}",
             "--width=1400", "--height=1000", "--idle-time=0", f"--log={weston_log}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.weston)
        self.xwayland = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not self.xwayland:
            time.sleep(0.1)
            try:
                with open(weston_log) as f:
                    for line in f:
                        if "xserver listening on display" in line:
                            self.xwayland = line.split("display")[-1].strip()
            except OSError:
                pass
        if not self.xwayland or not os.path.exists(os.path.join(self.run_dir, self.socket)):
            self.stop()
            raise Timeout("weston did not start, see " + weston_log)
        # weston starts XWayland at its first client: started here, so that
        # no game's timings include it.
        for _ in range(100):
            if subprocess.run(["xdpyinfo", "-display", self.xwayland], capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        found = subprocess.run(["pgrep", "-P", str(self.weston.pid), "Xwayland"], capture_output=True, text=True)
        self.xwayland_pid = int(found.stdout.split()[0]) if found.stdout.split() else None

    def game_command(self, way, binary, logs, name):
        """A script that starts the game on this compositor, one way or the other."""
        path = os.path.join(logs, name)
        display = f"DISPLAY={self.xwayland}" if way == "XWayland" else ""
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\nexec env -u DISPLAY WAYLAND_DISPLAY={self.socket} XDG_RUNTIME_DIR={self.run_dir} "
                    f"{display} {binary}\n")
        os.chmod(path, 0o755)
        return path

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()


def play(way, compositor, args, number):
    """One round of one way: the real play, and in the first round also the
    settled idle and the busy play."""
    logs = os.path.join(args.logs, way.replace(" ", "-").lower())
    if number > 1:
        logs = os.path.join(logs, f"round-{number}")
    os.makedirs(logs, exist_ok=True)
    trace = compositor.game_command(way, args.trace_game, logs, "trace-game.sh")
    busy = compositor.game_command(way, args.busy_game, logs, "busy-game.sh")
    plays = [("real", lambda: measure.play_one_submarine_at_a_time(trace, None, logs))]
    if number == 1:
        plays = [("settled", lambda: settled_idle(trace, logs))] + plays + [
            ("busy", lambda: measure.busy_play(busy, None, logs, args.busy_seconds))]
    out = {}
    for name, run in plays:
        log(f"{way}, round {number}: {name} play")
        try:
            out[name] = run()
        except Exception as e:
            log(f"{way}: {name} play failed: {e}")
            out[name] = {"events": [], "error": str(e)}
    return out


def play_rounds(compositor, args):
    """The ways take turns, round after round, so that whatever else the
    machine does in a stretch of time falls on both alike. The real plays
    of the later rounds go beside the first's, as "more_real"."""
    results = {way: {"more_real": []} for way in WAYS}
    for number in range(1, args.rounds + 1):
        for way in WAYS:
            out = play(way, compositor, args, number)
            if number == 1:
                results[way].update(out)
            else:
                results[way]["more_real"].append(out["real"])
    return results


def settled_idle(binary, logs):
    """The title once shown: from 1 s after the first frame to 5.5 s after
    start, before the first submarine (the real play's idle window starts
    0.5 s after start, which on a slow start may still hold the window's
    setting up)."""
    game = measure.Game(binary, os.path.join(logs, "settled-idle.log"), servers=measure.SERVERS)
    try:
        start = game.start_us()
        frame = game.wait_for("frame", since=start, timeout_s=15)[0]
        measure.sleep_until(frame + 1_000_000)
        a = game.sample()
        measure.sleep_until(max(start + 5_500_000, frame + 2_000_000))
        b = game.sample()
        return {"first_frame_us": frame - start, "idle": (a, b), "events": list(game.events)}
    finally:
        game.kill()


# ---- Figures, one function per row: (text, number or None) ------------------


def crossings(real, with_bomb):
    bombs = times_of(real, "bomb-step")
    return [(a, b) for a, b in real["crossings"] if any(a["us"] <= x <= b["us"] for x in bombs) == with_bomb]


def crossing_share(reals):
    """The median over the crossings of every round (the windows with no
    bomb in the water, or all if none), with each round's mean beside it."""
    def per_s(a, b, key):
        return 100 * (b[key] - a[key]) / 1e3 / (b["us"] - a["us"]) if key in a else None

    rounds = [crossings(real, False) or real["crossings"] for real in reals]
    windows = [w for r in rounds for w in r]
    shares = [share(a, b, "ns") for a, b in windows]
    means = [statistics.mean(share(a, b, "ns") for a, b in r) for r in rounds if r]
    text = (f"{statistics.median(shares):.2f} % (median of {len(shares)} windows; rounds: "
            f"{', '.join(f'{m:.2f}' for m in means)})")
    for name, key in (("weston", "x_ns"), ("Xwayland", "xwayland_ns")):
        others = [x for x in (per_s(a, b, key) for a, b in windows) if x is not None]
        if others and (key != "xwayland_ns" or statistics.median(others) >= 0.05):
            text += f"; {name} {statistics.median(others):.2f} %"
    return text, statistics.median(shares)


def idle_share(real):
    a, b = real["idle"]
    ns = share(a, b, "ns")
    return f"{ns:.3f} % ({b['ticks'] - a['ticks']} ticks in {(b['us'] - a['us']) / 1e6:.1f} s)", ns


def settled_share(settled):
    a, b = settled["idle"]
    ns = share(a, b, "ns")
    return f"{ns:.3f} % ({b['ticks'] - a['ticks']} ticks in {(b['us'] - a['us']) / 1e6:.1f} s)", ns


def first_frame(settled):
    ms = settled["first_frame_us"] / 1000
    return f"{ms:.0f} ms", ms


def busy_share(busy):
    s = busy["samples"]
    ns = share(s[0], s[-1], "ns")
    return f"{ns:.2f} % over {(s[-1]['us'] - s[0]['us']) / 1e6:.0f} s", ns


def peak_memory(busy):
    mb = busy["vm_hwm_kb"] / 1024
    text = f"{mb:.1f} MB (VmHWM, busy play)"
    if busy.get("time_max_rss_kb"):
        text += f"; /usr/bin/time {busy['time_max_rss_kb'] / 1024:.1f} MB"
    return text, mb


def sub_step_period(reals):
    periods = []
    for real in reals:
        for a, b in real["crossings"]:
            steps = [t for t in times_of(real, "sub-step") if a["us"] <= t <= b["us"]]
            periods += intervals(steps, max_gap_us=50_000)
    ratios = [p / 10_000 for p in periods]
    return f"median {pct(ratios, 50):.3f}, 90th {pct(ratios, 90):.3f} ({len(ratios)} periods)", pct(ratios, 50)


def key_to_frame(real):
    frames = times_of(real, "frame")
    delays = []
    for k in times_of(real, "key"):
        later = [f for f in frames if f >= k]
        if later:
            delays.append((later[0] - k) / 1000)
    return f"median {pct(delays, 50):.1f} ms, 90th {pct(delays, 90):.1f} ms ({len(delays)} keys)", pct(delays, 50)


ROWS = [
    ("processor, one submarine crossing, no bomb (share of one core, ns count)", "every real", crossing_share,
     "native at most 2x XWayland"),
    ("processor, idle window (title, 0.5 s to 5.5 s after start)", "real", idle_share, "reported"),
    ("processor, idle once shown (title, from 1 s after the first frame to 5.5 s after start)", "settled",
     settled_share, "0"),
    ("start to first frame", "settled", first_frame, "reported"),
    ("processor, busy play", "busy", busy_share, "reported"),
    ("peak resident memory", "busy", peak_memory, "native under 40 MB"),
    ("submarine step period / 10 ms", "every real", sub_step_period, "at most 1.05"),
    ("key press to the next frame", "real", key_to_frame, "under one frame (16 ms)"),
]


def figure(results, run, compute):
    try:
        if run == "every real":
            reals = [r for r in [results["real"]] + results["more_real"] if not r.get("error")]
            if not reals:
                return f"not measured: {results['real'].get('error')}", None
            return compute(reals)
        data = results[run]
        if data.get("error"):
            return f"not measured: {data['error']}", None
        return compute(data)
    except Exception as e:  # a missing figure is reported, not fatal
        return f"not measured: {e}", None


def met(name, values):
    native, xwayland = values
    if native is None:
        return "—"
    if name.startswith("processor, one submarine"):
        return "yes" if xwayland and native <= 2 * xwayland else "**no**"
    if name.startswith("processor, idle once"):
        return "yes" if native < 0.1 else "**no**"
    if name.startswith("peak"):
        return "yes" if native < 40 else "**no**"
    if name.startswith("submarine step"):
        return "yes" if native <= 1.05 else "**no**"
    if name.startswith("key press"):
        return "yes" if native < 16 else "**no**"
    return "—"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--trace-game", required=True)
    parser.add_argument("--busy-game", required=True)
    parser.add_argument("--logs", required=True)
    parser.add_argument("--busy-seconds", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=3,
                        help="real plays of each way, taking turns (the first round also plays idle and busy)")
    args = parser.parse_args()
    os.makedirs(args.logs, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    compositor = Compositor(args.logs)
    try:
        # xdotool types on the outer server; the games find weston by WAYLAND_DISPLAY.
        os.environ["DISPLAY"] = compositor.outer
        measure.SERVERS["x_ns"] = compositor.weston.pid
        if compositor.xwayland_pid:
            measure.SERVERS["xwayland_ns"] = compositor.xwayland_pid
        measure.Game.find_window = lambda self, timeout_s=10: None
        measure.Game.focus = lambda self: None  # weston activates a window as it maps
        results = play_rounds(compositor, args)
    finally:
        compositor.stop()

    lines = [f"| figure (under weston, pixman) | {WAYS[0]} | {WAYS[1]} | goal | met (native) |",
             "| --- | --- | --- | --- | --- |"]
    for name, run, compute, goal in ROWS:
        cells = [figure(results[way], run, compute) for way in WAYS]
        lines.append(f"| {name} | {cells[0][0]} | {cells[1][0]} | {goal} | {met(name, [c[1] for c in cells])} |")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
