"""One running game: its process, its trace read as it comes, and its
window played with xdotool.

The game's trace lines are "trace <what> <microseconds of the steady clock>".
The steady clock is CLOCK_MONOTONIC, the same clock as time.clock_gettime
here, so the bench can act at moments given by the game's own timestamps.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import proc_readers

WINDOW_NAME = "Kelvaro - as coded"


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


class Game:
    """A game process with its trace read as it comes."""

    def __init__(self, binary, log_path, time_report=None, servers=None):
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
        # The display servers' processes (sample key -> pid), such as the X
        # server ("x_ns") or weston and Xwayland: their shares are given
        # beside the game's.
        self.servers = dict(servers or {})
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    @staticmethod
    def _child_of(parent):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            child = proc_readers.first_child(parent)
            if child:
                return child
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

    def sample(self):
        """What /proc says now: processor time (ticks and ns) and thread
        switches of the game, and the display servers' processor time."""
        s = {"us": now_us(), "ticks": proc_readers.cpu_ticks(self.pid), "ns": proc_readers.cpu_ns(self.pid),
             "switches": proc_readers.switches(self.pid)}
        for key, pid in self.servers.items():
            s[key] = proc_readers.cpu_ns(pid)
        return s

    def vm_hwm_kb(self):
        return proc_readers.vm_hwm_kb(self.pid)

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
