#!/usr/bin/python3
"""Runs Kelvaro under an X server, measures it, and prints one markdown table.

bench/run.sh builds the game and starts the X server, then calls this script.
Only the standard library is used. Progress goes to stderr, the table to
stdout, and every game's trace to the log folder.

The game's trace lines are "trace <what> <microseconds of the steady clock>".
The steady clock is CLOCK_MONOTONIC, the same clock as time.clock_gettime
here, so the script can act at moments given by the game's own timestamps.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

WINDOW_NAME = "Kelvaro - as coded"
CLK_TCK = os.sysconf("SC_CLK_TCK")

# Where a bomb dropped from the start position hits the first submarine:
# the drop is made this many submarine steps after the first spawn (see
# play_one_submarine_at_a_time for the arithmetic).
DROP_AT_SUB_STEP = 46


# The X server's process id (run.sh passes it), so its share is given beside the game's.
XSERVER_PID = None


def process_ns(pid):
    """Time on a processor of a whole process, in nanoseconds (schedstat)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def now_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def sleep_until(us):
    left = (us - now_us()) / 1e6
    if left > 0:
        time.sleep(left)


def log(message):
    print(f"[measure] {message}", file=sys.stderr, flush=True)


class Timeout(Exception):
    pass


# ---- One running game ------------------------------------------------------


class Game:
    """A game process with its trace read as it comes."""

    def __init__(self, binary, log_path, time_report=None):
        command = [binary]
        if time_report:
            command = ["/usr/bin/time", "-v", "-o", time_report] + command
        # The game writes its trace into a file in memory, which the reader
        # follows: a write into a pipe would wake the reader every time, on
        # the game's account, some 200 times a second.
        self._log_path = log_path
        self._trace = tempfile.NamedTemporaryFile(
            mode="w", prefix="kelvaro-trace-", suffix=".log", delete=False,
            dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        self.launched_us = now_us()
        self.proc = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._trace)
        self.pid = self.proc.pid
        if time_report:
            self.pid = self._child_of(self.proc.pid)
        self.events = []  # (what, microseconds), in the order written
        self.other = []   # stderr lines that are not trace lines
        self.cond = threading.Condition()
        self.window = None
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    @staticmethod
    def _child_of(parent):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{parent}/task/{parent}/children") as f:
                    children = f.read().split()
                if children:
                    return int(children[0])
            except OSError:
                pass
            time.sleep(0.005)
        raise Timeout("the game did not start under /usr/bin/time")

    def _read(self):
        """Follows the trace file until the game has ended and all is read."""
        pending = ""
        with open(self._trace.name) as f:
            while True:
                chunk = f.read()
                if not chunk:
                    if self.proc.poll() is not None:
                        chunk = f.read()  # what came just before the end
                        if not chunk:
                            break
                    else:
                        time.sleep(0.002)
                        continue
                pending += chunk
                *lines, pending = pending.split("\n")
                with self.cond:
                    for line in lines:
                        if not line:
                            continue
                        words = line.split()
                        if len(words) == 3 and words[0] == "trace":
                            self.events.append((words[1], int(words[2])))
                        else:
                            self.other.append(line)
                    self.cond.notify_all()
        self._trace.close()
        shutil.move(self._trace.name, self._log_path)
        with self.cond:
            self.cond.notify_all()

    # -- the trace

    def times(self, what, since=0, until=None):
        with self.cond:
            return [t for w, t in self.events if w == what and t >= since and (until is None or t <= until)]

    def wait_for(self, what, count=1, since=0, deadline_us=None, timeout_s=10):
        """Waits until `count` events `what` at or after `since`; returns their times."""
        deadline = deadline_us if deadline_us else now_us() + int(timeout_s * 1e6)
        with self.cond:
            while True:
                found = [t for w, t in self.events if w == what and t >= since]
                if len(found) >= count:
                    return found[:count]
                left = (deadline - now_us()) / 1e6
                if left <= 0 or self.proc.poll() is not None:
                    raise Timeout(f"no {count} '{what}' in time ({len(found)} seen)")
                self.cond.wait(min(left, 0.05))

    def start_us(self):
        return self.wait_for("start", timeout_s=10)[0]

    # -- the process, from /proc

    def cpu_ticks(self):
        """utime + stime of the whole process, in clock ticks."""
        with open(f"/proc/{self.pid}/stat") as f:
            stat = f.read()
        fields = stat[stat.rindex(")") + 2:].split()  # fields[0] is field 3, the state
        return int(fields[11]) + int(fields[12])

    def cpu_ns(self):
        """Time on a processor of the live threads, in nanoseconds (schedstat)."""
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError):
                pass  # the thread has just ended
        return total

    def switches(self):
        """Voluntary and involuntary context switches of the live threads, by thread id."""
        out = {}
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                out[tid] = (int(fields["voluntary_ctxt_switches"]), int(fields["nonvoluntary_ctxt_switches"]))
            except (OSError, ValueError, KeyError):
                pass  # the thread has just ended
        return out

    def sample(self):
        s = {"us": now_us(), "ticks": self.cpu_ticks(), "ns": self.cpu_ns(), "switches": self.switches()}
        if XSERVER_PID:
            s["x_ns"] = process_ns(XSERVER_PID)
        return s

    def vm_hwm_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    # -- the window

    def find_window(self, timeout_s=10):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Timeout("the game ended before its window appeared")
            out = subprocess.run(["xdotool", "search", "--name", WINDOW_NAME],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self.window = out[0]
                return self.window
            time.sleep(0.05)
        raise Timeout("the game's window did not appear")

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window],
                       capture_output=True, timeout=10)

    def key(self, name):
        """Types a key; returns the time just before it was sent."""
        sent = now_us()
        subprocess.run(["xdotool", "key", name], capture_output=True, timeout=10)
        return sent

    def close(self, xclose, timeout_s=5):
        """Asks the window to close; returns the seconds the game took to end,
        or None when it had to be killed."""
        if self.proc.poll() is None and self.window:
            asked = time.monotonic()
            subprocess.run([xclose, self.window], capture_output=True, timeout=10)
            try:
                self.proc.wait(timeout=timeout_s)
                self._reader.join(timeout=2)
                return time.monotonic() - asked
            except subprocess.TimeoutExpired:
                pass
        self.kill()
        return None

    def kill(self):
        if self.proc.poll() is None:
            if self.pid != self.proc.pid:
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.proc.kill()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self._reader.join(timeout=2)


# ---- Small statistics ------------------------------------------------------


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
    game = Game(binary, os.path.join(logs, "real-play.log"))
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
    game = Game(binary, os.path.join(logs, "busy-play.log"), time_report=time_report)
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


def attempt(table, figure, goal, compute):
    """Adds a row from `compute`, or a row saying why it was not measured."""
    try:
        measured, met = compute()
        table.add(figure, measured, goal, met)
    except Exception as e:  # a missing figure is reported, not fatal
        table.add(figure, f"not measured: {e}", goal, False)


def build_table(st, real, busy, cb, floor):
    t = Table()

    def crossings(with_bomb):
        """The crossing windows with (or without) a bomb sinking in them."""
        bombs = times_of(real, "bomb-step")
        return [(a, b) for a, b in real["crossings"]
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


    def idle():
        a, b = real["idle"]
        ticks = share(a, b, "ticks")
        ns = share(a, b, "ns")
        switches = sum(v - a["switches"].get(tid, (0, 0))[0] for tid, (v, _) in b["switches"].items())
        return (f"{ticks:.2f} % ({b['ticks'] - a['ticks']} ticks in {(b['us'] - a['us']) / 1e6:.1f} s; "
                f"scheduler's ns count {ns:.3f} %; {switches} voluntary switches)", ticks < 0.5)
    attempt(t, "processor, idle window: share of one core, 0.5 s to 5.5 s after start "
               "(title shown, no key, no bomb, no submarine)", "under 0.5 %", idle)

    def busy_cpu():
        s = busy["samples"]
        a, b = s[0], s[-1]
        ticks = share(a, b, "ticks")
        ns = share(a, b, "ns")
        blasts = list(zip(times_of(busy, "explode-begin"), times_of(busy, "explode-end")))
        in_window = [(x, y) for x, y in blasts if a["us"] <= x <= b["us"]]
        # Seconds of the window with no explosion in them.
        calm = [(p, q) for p, q in zip(s, s[1:])
                if not any(x <= q["us"] and y >= p["us"] for x, y in blasts)]
        calm_text = ""
        if calm:
            calm_ns = sum(q["ns"] - p["ns"] for p, q in calm) / 1e9
            calm_wall = sum(q["us"] - p["us"] for p, q in calm) / 1e6
            calm_text = f"; {100 * calm_ns / calm_wall:.2f} % over the {len(calm)} seconds without one"
        rate, steps, _, _ = switch_rate(busy, [(a, b)], ["sub-step", "bomb-step"])
        return (f"{ticks:.2f} % over {(b['us'] - a['us']) / 1e6:.0f} s (ns count {ns:.2f} %); "
                f"{len(in_window)} explosions in the window{calm_text}; "
                f"{rate:.2f} voluntary switches per submarine or bomb step", ns <= 1.5)
    attempt(t, "processor, busy play: share of one core with 9 submarines and 9 bombs "
               "(busy build, spawn every 300 ms)", "at most 1.5 %", busy_cpu)

    def sub_period():
        spawns = times_of(real, "spawn-step")
        steps = times_of(real, "sub-step")
        d = []
        for i, s in enumerate(spawns):
            end = spawns[i + 1] if i + 1 < len(spawns) else None
            d += intervals([x for x in steps if x >= s and (end is None or x < end)])
        med = statistics.median(d) / 10_000
        return (f"{med:.3f} ({statistics.median(d) / 1000:.2f} ms; p90 {pct(d, 90) / 10_000:.3f}; "
                f"{len(d)} steps)", med <= 1.05)
    def switches_text(windows, step_names, what):
        rate, steps, forced, threads = switch_rate(real, windows, step_names)
        return rate, (f"{rate:.2f} per {what} ({steps} steps, {len(windows)} windows of 1.7 s; by thread "
                      + ", ".join(f"{v:.2f}" for v in threads if v >= 0.005)
                      + f"; involuntary {forced:.2f})")

    def switches_no_bomb():
        rate, text = switches_text(crossings(False), ["sub-step"], "submarine step")
        return text, rate <= 3
    attempt(t, "voluntary thread switches per submarine step: one submarine crossing, no bomb "
               "(/proc/<pid>/task/*/status over the trace's `sub-step` lines)", "at most 3", switches_no_bomb)

    def switches_one_bomb():
        rate, text = switches_text(crossings(True), ["sub-step"], "submarine step")
        return text + "; the bomb's own steps (1 in 10) included", rate <= 4
    attempt(t, "voluntary thread switches per submarine step: one submarine crossing, one bomb sinking",
            "at most 4", switches_one_bomb)

    def real_cpu():
        def ns_share(windows):
            return 100 * sum(b["ns"] - a["ns"] for a, b in windows) / 1e9 / (
                sum(b["us"] - a["us"] for a, b in windows) / 1e6)
        quiet, bomb = crossings(False), crossings(True)
        c = real["crossings"]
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
        busy_samples = busy.get("samples")
        if busy_samples:
            text += f"; busy play / crossing = {share(busy_samples[0], busy_samples[-1], 'ns') / crossing:.2f}"
        if floor:
            text += (f"; {shares[0] / statistics.median(floor):.2f} times this machine's floor for the same "
                     "hand-offs (next row)")
        if not quiet:
            raise ValueError("no crossing without a bomb")
        return text, shares[0] <= 1.0
    attempt(t, "processor, one submarine crossing: share of one core, 0.1 s to 1.8 s after a spawn (real build); "
               "the goal is for a crossing with nothing else happening (no bomb)", "at most 1.0 %", real_cpu)

    def floor_row():
        if not floor:
            raise ValueError("handoff_floor was not run")
        runs = ", ".join(f"{f:.2f}" for f in floor)
        return (f"{statistics.median(floor):.2f} % (median of {len(floor)} runs of 3 s: {runs} %); no game code, "
                "so it moves with the machine alone", None)
    attempt(t, "this machine's floor for a crossing: two threads and an X window, no game (bench/handoff_floor): "
               "a timer wakes one thread every 10 ms, which releases the other, which sets the next timer; "
               "a frame of two 60x20 rectangles every 20 ms", "reported", floor_row)

    def x_server():
        def x_share(a, b):
            return 100 * (b["x_ns"] - a["x_ns"]) / 1e9 / ((b["us"] - a["us"]) / 1e6)
        c = real["crossings"]
        crossing = sum(x_share(a, b) * (b["us"] - a["us"]) for a, b in c) / sum(b["us"] - a["us"] for a, b in c)
        text = f"{crossing:.2f} % while a submarine crosses"
        if busy.get("samples"):
            text += f"; {x_share(busy['samples'][0], busy['samples'][-1]):.2f} % in busy play"
        a, b = real["idle"]
        text += f"; {x_share(a, b):.2f} % in the idle window (Xvfb, ns counts, beside the game's own share)"
        return text, None
    attempt(t, "the X server's processor share beside the game's", "reported", x_server)

    attempt(t, "submarine step period / 10 ms, median (one submarine at a time, real build)",
            "at most 1.05", sub_period)

    def bomb_period():
        d = intervals(times_of(real, "bomb-step"), max_gap_us=1_000_000)  # no bomb between two drops
        med = statistics.median(d) / 100_000
        return (f"{med:.4f} ({statistics.median(d) / 1000:.2f} ms; p90 {pct(d, 90) / 100_000:.4f}; "
                f"{len(d)} steps)", med <= 1.02)
    attempt(t, "bomb step period / 100 ms, median (one bomb in the water, real build)",
            "at most 1.02", bomb_period)

    def spawn_period():
        d = intervals(times_of(real, "spawn-step"))
        med = statistics.median(d) / 6_000_000
        return (f"{med:.4f} ({statistics.median(d) / 1000:.1f} ms; {len(d)} periods, "
                f"{min(d) / 1000:.1f} to {max(d) / 1000:.1f} ms)", None)
    attempt(t, "spawn step period / 6000 ms, median (real build)", "reported", spawn_period)

    def key_latency():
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
        quiet = latencies(real, real["keys"], real["keys_end"])
        moving = []
        if busy.get("samples"):
            moving = latencies(busy, busy.get("moves", []), busy["samples"][-1]["us"])
        qm = statistics.median(quiet) / 1000
        text = f"{qm:.2f} ms with nothing moving ({len(quiet)} presses, max {max(quiet) / 1000:.1f} ms)"
        met = qm < 16
        if moving:
            mm = statistics.median(moving) / 1000
            text += f"; {mm:.1f} ms during busy play ({len(moving)} presses, max {max(moving) / 1000:.1f} ms)"
            met = met and mm < 16
        return text + "; from the game's handling of the key, so the X server's delivery is not included", met
    attempt(t, "key press to changed pixels on screen: `key` to the next `frame`, median over presses of 6",
            "under one frame (16 ms)", key_latency)

    def first_frame():
        m = statistics.median(st["trace"]) / 1000
        e = statistics.median(st["exec"]) / 1000
        return (f"{m:.0f} ms ({len(st['trace'])} starts, {min(st['trace']) / 1000:.0f} to "
                f"{max(st['trace']) / 1000:.0f} ms); from launching the process {e:.0f} ms", m < 150)
    attempt(t, "start to first frame on screen: `start` to the first `frame`, median", "under 150 ms", first_frame)

    def memory():
        hwm = busy["vm_hwm_kb"] / 1024
        extra = ""
        if busy.get("time_max_rss_kb"):
            extra = f"; /usr/bin/time -v: {busy['time_max_rss_kb'] / 1024:.1f} MB"
        if real.get("vm_hwm_kb"):
            extra += f"; real play: {real['vm_hwm_kb'] / 1024:.1f} MB"
        return f"{hwm:.1f} MB (VmHWM at the end of busy play{extra})", hwm < 40
    attempt(t, "peak resident memory during busy play", "under 40 MB", memory)

    def explosion():
        d, frames = [], []
        for game in (real, busy):
            ends = times_of(game, "explode-end")
            shown = times_of(game, "frame")
            for b in times_of(game, "explode-begin"):
                e = next_after(ends, b)
                if e is not None:
                    d.append((e - b) / 1000)
                    frames.append(len([f for f in shown if b <= f <= e]))
        med = statistics.median(d)
        text = (f"{med:.1f} ms median over {len(d)} hits ({1 if real.get('hit') else 0} in real play, "
                f"the rest in busy play; {min(d):.1f} to {max(d):.1f} ms); "
                f"{statistics.median(frames):.0f} frame(s) shown during it, median")
        if cb and "BM_Explosion/0" in cb:
            text += f"; the painting alone takes {cb['BM_Explosion/0'] / 1000:.1f} ms (canvas_bench)"
        return text, None
    attempt(t, "explosion on screen: `explode-begin` to `explode-end`", "reported", explosion)

    def painting():
        return (f"bomb step {cb['BM_BombStep']:.2f} µs = {100 * cb['BM_BombStep'] / 100_000:.4f} % of its 100 ms; "
                f"submarine step {cb['BM_SubmarineStep']:.2f} µs = {100 * cb['BM_SubmarineStep'] / 10_000:.3f} % "
                f"of its 10 ms; blast frame {cb['BM_BlastFrame']:.2f} µs; whole explosion "
                f"{cb['BM_Explosion/0'] / 1000:.1f} ms ({cb['BM_Explosion/1'] / 1000:.1f} ms with the frame check)",
                None)
    attempt(t, "painting cost per step on a 1073x721 surface (canvas_bench)", "reported", painting)
    return t


def times_of(run, what):
    return [t for w, t in run["events"] if w == what]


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
    global XSERVER_PID
    XSERVER_PID = args.xserver_pid

    # A TERM from run.sh's trap ends the script through its finally blocks,
    # which kill the game that is running.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    st, real, busy, cb = {}, {}, {}, {}
    steps = [
        ("five starts", lambda: starts(args.trace_game, args.xclose, args.logs)),
        ("real play, one submarine at a time (about 38 s)",
         lambda: play_one_submarine_at_a_time(args.trace_game, args.xclose, args.logs)),
        ("busy play", lambda: busy_play(args.busy_game, args.xclose, args.logs, args.busy_seconds)),
    ]
    results = []
    for name, run in steps:
        log(name)
        try:
            results.append(run())
        except Exception as e:
            log(f"{name} failed: {e}")
            results.append({"events": [], "error": str(e)})
    st, real, busy = results
    if args.canvas_bench:
        log("canvas_bench")
        try:
            cb = canvas_bench(args.canvas_bench, args.logs)
        except Exception as e:
            log(f"canvas_bench failed: {e}")

    floor = []
    if args.handoff_floor:
        log("handoff_floor")
        try:
            floor = handoff_floor(args.handoff_floor, args.logs)
        except Exception as e:
            log(f"handoff_floor failed: {e}")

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

    table = build_table(st, real, busy, cb, floor)
    table.save(os.path.join(args.logs, "table.json"))
    before = None
    if args.before:
        with open(args.before) as f:
            before = json.load(f)
    print(table.render(before))


if __name__ == "__main__":
    main()
