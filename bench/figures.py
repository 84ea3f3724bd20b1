"""The table's figures: one function each, listed in FIGURES with the
figure's name and its goal, in the table's order.

A figure's function takes the runs' results (Measured) and returns what
was measured, as text, and whether the goal is met (None: only reported).
A function that raises leaves a row saying why the figure is missing.
The figure's name is also its key when a table is shown beside an
earlier one (--before): keep a name when its meaning stays.
"""

import json
import statistics
from dataclasses import dataclass, field

from proc_readers import CLK_TCK


@dataclass
class Measured:
    """Every run's results, as measure.py gathered them."""
    starts: dict = field(default_factory=dict)  # five starts: start to first frame
    real: dict = field(default_factory=dict)    # the real build, one submarine at a time
    busy: dict = field(default_factory=dict)    # the busy build
    canvas: dict = field(default_factory=dict)  # canvas_bench: microseconds by benchmark
    floor: list = field(default_factory=list)   # handoff_floor: percent of one core, by run


# ---- Small statistics ------------------------------------------------------


def times_of(run, what):
    return [t for w, t in run["events"] if w == what]


def intervals(times, max_gap_us=None):
    out = [b - a for a, b in zip(times, times[1:])]
    if max_gap_us is not None:
        out = [d for d in out if d <= max_gap_us]
    return out


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p / 100 * len(s)))]


def share(a, b, unit_per_s):
    """Processor share of one core between two samples, in percent."""
    wall_s = (b["us"] - a["us"]) / 1e6
    if unit_per_s == "ticks":
        return 100 * (b["ticks"] - a["ticks"]) / CLK_TCK / wall_s
    return 100 * (b["ns"] - a["ns"]) / 1e9 / wall_s


def next_after(times, t):
    for x in times:
        if x >= t:
            return x
    return None


def crossings(m, with_bomb):
    """The crossing windows with (or without) a bomb sinking in them."""
    bombs = times_of(m.real, "bomb-step")
    return [(a, b) for a, b in m.real["crossings"]
            if any(a["us"] <= x <= b["us"] for x in bombs) == with_bomb]


def switch_rate(run, windows, step_names):
    """Voluntary switches of the game's threads per step, over the windows;
    also the same by thread (largest first) and the involuntary ones."""
    steps, total, forced, by_thread = 0, 0, 0, {}
    for a, b in windows:
        steps += sum(len([x for x in times_of(run, what) if a["us"] <= x <= b["us"]]) for what in step_names)
        for tid, (v, n) in b["switches"].items():
            v0, n0 = a["switches"].get(tid, (0, 0))
            total += v - v0
            forced += n - n0
            by_thread[tid] = by_thread.get(tid, 0) + v - v0
    if not steps:
        raise ValueError("no step in the windows")
    threads = sorted(by_thread.values(), reverse=True)
    return (total / steps, steps, forced / steps, [v / steps for v in threads])


def switches_text(m, windows, step_names, what):
    rate, steps, forced, threads = switch_rate(m.real, windows, step_names)
    return rate, (f"{rate:.2f} per {what} ({steps} steps, {len(windows)} windows of 1.7 s; by thread "
                  + ", ".join(f"{v:.2f}" for v in threads if v >= 0.005)
                  + f"; involuntary {forced:.2f})")


# ---- The figures -----------------------------------------------------------


def idle(m):
    a, b = m.real["idle"]
    ticks = share(a, b, "ticks")
    ns = share(a, b, "ns")
    switches = sum(v - a["switches"].get(tid, (0, 0))[0] for tid, (v, _) in b["switches"].items())
    return (f"{ticks:.2f} % ({b['ticks'] - a['ticks']} ticks in {(b['us'] - a['us']) / 1e6:.1f} s; "
            f"scheduler's ns count {ns:.3f} %; {switches} voluntary switches)", ticks < 0.5)


def busy_cpu(m):
    s = m.busy["samples"]
    a, b = s[0], s[-1]
    ticks = share(a, b, "ticks")
    ns = share(a, b, "ns")
    blasts = list(zip(times_of(m.busy, "explode-begin"), times_of(m.busy, "explode-end")))
    in_window = [(x, y) for x, y in blasts if a["us"] <= x <= b["us"]]
    # Seconds of the window with no explosion in them.
    calm = [(p, q) for p, q in zip(s, s[1:])
            if not any(x <= q["us"] and y >= p["us"] for x, y in blasts)]
    calm_text = ""
    if calm:
        calm_ns = sum(q["ns"] - p["ns"] for p, q in calm) / 1e9
        calm_wall = sum(q["us"] - p["us"] for p, q in calm) / 1e6
        calm_text = f"; {100 * calm_ns / calm_wall:.2f} % over the {len(calm)} seconds without one"
    rate, steps, _, _ = switch_rate(m.busy, [(a, b)], ["sub-step", "bomb-step"])
    return (f"{ticks:.2f} % over {(b['us'] - a['us']) / 1e6:.0f} s (ns count {ns:.2f} %); "
            f"{len(in_window)} explosions in the window{calm_text}; "
            f"{rate:.2f} voluntary switches per submarine or bomb step", ns <= 1.5)


def switches_no_bomb(m):
    rate, text = switches_text(m, crossings(m, False), ["sub-step"], "submarine step")
    return text, rate <= 3


def switches_one_bomb(m):
    rate, text = switches_text(m, crossings(m, True), ["sub-step"], "submarine step")
    return text + "; the bomb's own steps (1 in 10) included", rate <= 4


def crossing_cpu(m):
    def ns_share(windows):
        return 100 * sum(b["ns"] - a["ns"] for a, b in windows) / 1e9 / (
            sum(b["us"] - a["us"] for a, b in windows) / 1e6)
    quiet, bomb = crossings(m, False), crossings(m, True)
    c = m.real["crossings"]
    parts, shares = [], []
    for name, windows in (("no bomb", quiet), ("one bomb sinking", bomb)):
        if windows:
            shares.append(ns_share(windows))
            parts.append(f"{shares[-1]:.2f} % with {name} ({len(windows)} crossings)")
    if not shares:
        raise ValueError("no crossing measured")
    crossing = ns_share(c)
    text = "; ".join(parts) + (f"; {share(c[0][0], c[-1][0], 'ns'):.2f} % over {len(c) - 1} whole "
                               "6 s spawn cycles (ns counts)")
    busy_samples = m.busy.get("samples")
    if busy_samples:
        text += f"; busy play / crossing = {share(busy_samples[0], busy_samples[-1], 'ns') / crossing:.2f}"
    if m.floor:
        text += (f"; {shares[0] / statistics.median(m.floor):.2f} times this machine's floor for the same "
                 "hand-offs (next row)")
    if not quiet:
        raise ValueError("no crossing without a bomb")
    return text, shares[0] <= 1.0


def floor_row(m):
    if not m.floor:
        raise ValueError("handoff_floor was not run")
    runs = ", ".join(f"{f:.2f}" for f in m.floor)
    return (f"{statistics.median(m.floor):.2f} % (median of {len(m.floor)} runs of 3 s: {runs} %); no game code, "
            "so it moves with the machine alone", None)


def x_server(m):
    def x_share(a, b):
        return 100 * (b["x_ns"] - a["x_ns"]) / 1e9 / ((b["us"] - a["us"]) / 1e6)
    c = m.real["crossings"]
    crossing = sum(x_share(a, b) * (b["us"] - a["us"]) for a, b in c) / sum(b["us"] - a["us"] for a, b in c)
    text = f"{crossing:.2f} % while a submarine crosses"
    if m.busy.get("samples"):
        text += f"; {x_share(m.busy['samples'][0], m.busy['samples'][-1]):.2f} % in busy play"
    a, b = m.real["idle"]
    text += f"; {x_share(a, b):.2f} % in the idle window (Xvfb, ns counts, beside the game's own share)"
    return text, None


def sub_period(m):
    spawns = times_of(m.real, "spawn-step")
    steps = times_of(m.real, "sub-step")
    d = []
    for i, s in enumerate(spawns):
        end = spawns[i + 1] if i + 1 < len(spawns) else None
        d += intervals([x for x in steps if x >= s and (end is None or x < end)])
    med = statistics.median(d) / 10_000
    return (f"{med:.3f} ({statistics.median(d) / 1000:.2f} ms; p90 {pct(d, 90) / 10_000:.3f}; "
            f"{len(d)} steps)", med <= 1.05)


def bomb_period(m):
    d = intervals(times_of(m.real, "bomb-step"), max_gap_us=1_000_000)  # no bomb between two drops
    med = statistics.median(d) / 100_000
    return (f"{med:.4f} ({statistics.median(d) / 1000:.2f} ms; p90 {pct(d, 90) / 100_000:.4f}; "
            f"{len(d)} steps)", med <= 1.02)


def spawn_period(m):
    d = intervals(times_of(m.real, "spawn-step"))
    med = statistics.median(d) / 6_000_000
    return (f"{med:.4f} ({statistics.median(d) / 1000:.1f} ms; {len(d)} periods, "
            f"{min(d) / 1000:.1f} to {max(d) / 1000:.1f} ms)", None)


def key_latency(m):
    def latencies(game, sent_times, pairs_until):
        keys = times_of(game, "key")
        frames = times_of(game, "frame")
        out = []
        for sent in sent_times:
            k = next_after(keys, sent)
            if k is None or k > pairs_until:
                continue
            f = next_after(frames, k)
            if f is not None:
                out.append(f - k)
        return out
    quiet = latencies(m.real, m.real["keys"], m.real["keys_end"])
    moving = []
    if m.busy.get("samples"):
        moving = latencies(m.busy, m.busy.get("moves", []), m.busy["samples"][-1]["us"])
    qm = statistics.median(quiet) / 1000
    text = f"{qm:.2f} ms with nothing moving ({len(quiet)} presses, max {max(quiet) / 1000:.1f} ms)"
    met = qm < 16
    if moving:
        mm = statistics.median(moving) / 1000
        text += f"; {mm:.1f} ms during busy play ({len(moving)} presses, max {max(moving) / 1000:.1f} ms)"
        met = met and mm < 16
    return text + "; from the game's handling of the key, so the X server's delivery is not included", met


def first_frame(m):
    st = m.starts
    med = statistics.median(st["trace"]) / 1000
    e = statistics.median(st["exec"]) / 1000
    return (f"{med:.0f} ms ({len(st['trace'])} starts, {min(st['trace']) / 1000:.0f} to "
            f"{max(st['trace']) / 1000:.0f} ms); from launching the process {e:.0f} ms", med < 150)


def memory(m):
    hwm = m.busy["vm_hwm_kb"] / 1024
    extra = ""
    if m.busy.get("time_max_rss_kb"):
        extra = f"; /usr/bin/time -v: {m.busy['time_max_rss_kb'] / 1024:.1f} MB"
    if m.real.get("vm_hwm_kb"):
        extra += f"; real play: {m.real['vm_hwm_kb'] / 1024:.1f} MB"
    return f"{hwm:.1f} MB (VmHWM at the end of busy play{extra})", hwm < 40


def explosion(m):
    d, frames = [], []
    for game in (m.real, m.busy):
        ends = times_of(game, "explode-end")
        shown = times_of(game, "frame")
        for b in times_of(game, "explode-begin"):
            e = next_after(ends, b)
            if e is not None:
                d.append((e - b) / 1000)
                frames.append(len([f for f in shown if b <= f <= e]))
    med = statistics.median(d)
    text = (f"{med:.1f} ms median over {len(d)} hits ({1 if m.real.get('hit') else 0} in real play, "
            f"the rest in busy play; {min(d):.1f} to {max(d):.1f} ms); "
            f"{statistics.median(frames):.0f} frame(s) shown during it, median")
    if m.canvas and "BM_Explosion/0" in m.canvas:
        text += f"; the painting alone takes {m.canvas['BM_Explosion/0'] / 1000:.1f} ms (canvas_bench)"
    return text, None


def painting(m):
    cb = m.canvas
    return (f"bomb step {cb['BM_BombStep']:.2f} µs = {100 * cb['BM_BombStep'] / 100_000:.4f} % of its 100 ms; "
            f"submarine step {cb['BM_SubmarineStep']:.2f} µs = {100 * cb['BM_SubmarineStep'] / 10_000:.3f} % "
            f"of its 10 ms; blast frame {cb['BM_BlastFrame']:.2f} µs; whole explosion "
            f"{cb['BM_Explosion/0'] / 1000:.1f} ms ({cb['BM_Explosion/1'] / 1000:.1f} ms with the frame check)",
            None)


# (figure, goal, function), in the table's order.
FIGURES = [
    ("processor, idle window: share of one core, 0.5 s to 5.5 s after start "
     "(title shown, no key, no bomb, no submarine)", "under 0.5 %", idle),
    ("processor, busy play: share of one core with 9 submarines and 9 bombs "
     "(busy build, spawn every 300 ms)", "at most 1.5 %", busy_cpu),
    ("voluntary thread switches per submarine step: one submarine crossing, no bomb "
     "(/proc/<pid>/task/*/status over the trace's `sub-step` lines)", "at most 3", switches_no_bomb),
    ("voluntary thread switches per submarine step: one submarine crossing, one bomb sinking",
     "at most 4", switches_one_bomb),
    ("processor, one submarine crossing: share of one core, 0.1 s to 1.8 s after a spawn (real build); "
     "the goal is for a crossing with nothing else happening (no bomb)", "at most 1.0 %", crossing_cpu),
    ("this machine's floor for a crossing: two threads and an X window, no game (bench/handoff_floor): "
     "a timer wakes one thread every 10 ms, which releases the other, which sets the next timer; "
     "a frame of two 60x20 rectangles every 20 ms", "reported", floor_row),
    ("the X server's processor share beside the game's", "reported", x_server),
    ("submarine step period / 10 ms, median (one submarine at a time, real build)", "at most 1.05", sub_period),
    ("bomb step period / 100 ms, median (one bomb in the water, real build)", "at most 1.02", bomb_period),
    ("spawn step period / 6000 ms, median (real build)", "reported", spawn_period),
    ("key press to changed pixels on screen: `key` to the next `frame`, median over presses of 6",
     "under one frame (16 ms)", key_latency),
    ("start to first frame on screen: `start` to the first `frame`, median", "under 150 ms", first_frame),
    ("peak resident memory during busy play", "under 40 MB", memory),
    ("explosion on screen: `explode-begin` to `explode-end`", "reported", explosion),
    ("painting cost per step on a 1073x721 surface (canvas_bench)", "reported", painting),
]


# ---- The table -------------------------------------------------------------


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, measured, goal, met):
        if met is None:
            met = "—"
        elif met is True:
            met = "yes"
        elif met is False:
            met = "**no**"
        self.rows.append((figure, measured, goal, met))

    def render(self, before=None):
        """The table; with `before` (rows of an earlier table, as saved by
        save), the same figures measured then in a column of their own."""
        if before is None:
            lines = ["| figure | measured | goal | met |", "| --- | --- | --- | --- |"]
            rows = self.rows
        else:
            earlier = {row[0]: row[1] for row in before}
            lines = ["| figure | before | after | goal | met (after) |", "| --- | --- | --- | --- | --- |"]
            rows = [(f, earlier.get(f, "—"), m, g, ok) for f, m, g, ok in self.rows]
        for row in rows:
            lines.append("| " + " | ".join(str(c).replace("|", "/") for c in row) + " |")
        return "\n".join(lines)

    def save(self, path):
        with open(path, "w") as f:
            json.dump(self.rows, f, indent=1)


def build_table(measured):
    """One row per figure; a figure that cannot be computed says why."""
    t = Table()
    for figure, goal, compute in FIGURES:
        try:
            value, met = compute(measured)
            t.add(figure, value, goal, met)
        except Exception as e:  # a missing figure is reported, not fatal
            t.add(figure, f"not measured: {e}", goal, False)
    return t
