"""What the checks under wine share: looking at the game from outside, as a
player would. Keys and clicks go in through the X server (xdotool), pictures
come back as screenshots (ImageMagick's import); the probe, a small Windows
program in the same wine, reads what Windows itself knows of the windows.

Needs DISPLAY (an X server of the caller's own, no window manager) and
WINEPREFIX.
"""
import re
import subprocess
import sys
import tempfile
import time

GAME_CAPTION = "Kelvaro - as coded by Corvineth"
BOX_CAPTION = "Kelvaro by Ostrevan(2003)"
CLIENT_SIZE = (1073, 721)
OUTER_CORNER = (339, 193)

SEA = (0, 255, 255)
SKY = (0, 0, 255)
HULL = (192, 220, 192)
BOMB = (0, 0, 0)
SUB = (192, 192, 192)

_started = []  # programs to end when a check fails


def start(*args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    _started.append(process)
    return process


def fail(what):
    print(f"FAILED: {what}", flush=True)
    for process in _started:
        if process.poll() is None:
            process.kill()
    sys.exit(1)


def ok(what):
    print(f"ok: {what}", flush=True)


def run(*args):
    """The program's output once it has ended. Through a file, not a pipe:
    a wine program may start a service of wine's (explorer's desktop) that
    keeps a pipe open long after it."""
    with tempfile.TemporaryFile() as out:
        subprocess.run(args, stdout=out, stderr=subprocess.DEVNULL)
        out.seek(0)
        return out.read().decode("utf-8", "replace")


def wait_for(check, timeout, what):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            fail(what)
        time.sleep(0.05)


def expect_end(game, status, after, timeout=20):
    """The game ends by itself within `timeout` s, with `status`; `after` says what it ended after."""
    try:
        ended = game.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        game.kill()
        fail(f"the game did not end within {timeout} s of {after}")
    if ended != status:
        fail(f"the game ended with status {ended} after {after}, expected {status}")


def visible(caption):
    pattern = "^" + re.escape(caption) + "$"
    return [w for w in run("xdotool", "search", "--onlyvisible", "--name", pattern).split() if w]


def client_origin(window):
    out = run("xdotool", "getwindowgeometry", window)
    x, y = re.search(r"Position: (-?\d+),(-?\d+)", out).groups()
    w, h = re.search(r"Geometry: (\d+)x(\d+)", out).groups()
    return (int(x), int(y)), (int(w), int(h))


class Probe:
    def __init__(self, exe):
        self.exe = exe

    def raw(self, *args):
        return run("wine", self.exe, *args)

    def __call__(self, command, *args):
        out = self.raw(command, *args)
        boxes, current = [], {}
        info = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition("=")
            if command == "box" and key == "caption":
                current = {}
                boxes.append(current)
            (current if command == "box" and key != "boxes" else info)[key] = value
        if command == "box":
            info["list"] = boxes
        return info


class Screen:
    """The whole screen at one moment; pixels read in the game's client coordinates."""

    def __init__(self, origin):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True).stdout
        fields = []
        at = 0
        while len(fields) < 4:  # P6 width height maxval, blanks between
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1:]
        self.origin = origin

    def at(self, x, y):
        i = ((self.origin[1] + y) * self.width + self.origin[0] + x) * 3
        return tuple(self.pixels[i:i + 3])

    def row(self, y, width):
        """One row of the client area, `width` pixels, as bytes (3 a pixel)."""
        i = ((self.origin[1] + y) * self.width + self.origin[0]) * 3
        return self.pixels[i:i + width * 3]
