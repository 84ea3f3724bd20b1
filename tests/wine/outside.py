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
FACE = (236, 233, 216)  # the window's own colour, in the rows above the sky

# Scene pixels inside areas of one colour, near each edge of the scene:
# where the scene is shown scaled, they pin down its place.
SCENE_COLOURS = {(536, 3): FACE, (700, 200): SKY, (3, 600): SEA, (1069, 600): SEA, (536, 716): SEA}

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


def wait_until(read, good, timeout, what):
    """read()'s first value that good() accepts within `timeout` s; else
    fails saying `what`, or what(the last value read) when it is a
    function: the value that was wrong, not a later one."""
    end = time.monotonic() + timeout
    while True:
        value = read()
        if good(value):
            return value
        if time.monotonic() > end:
            fail(what(value) if callable(what) else what)
        time.sleep(0.05)


def wait_for(check, timeout, what):
    """check()'s first true value within `timeout` s; else fails saying
    `what` (or what it returns, when it is a function)."""
    return wait_until(check, bool, timeout, lambda _: what() if callable(what) else what)


def placed(window, size, timeout, what, origin=None):
    """The window's client origin on the screen once the X server has its
    client area at `size` (and at `origin`, when given): wine tells the X
    server of a new size or place after Windows already has it. Else fails
    saying what(origin, size as the X server has them)."""
    return wait_until(lambda: client_origin(window),
                      lambda g: g[1] == size and (origin is None or g[0] == origin), timeout,
                      lambda g: what(*g))[0]


def expect_end(game, status, after, timeout=20):
    """The game ends by itself within `timeout` s, with `status`; `after` says what it ended after."""
    try:
        ended = game.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        game.kill()
        fail(f"the game did not end within {timeout} s of {after}")
    if ended != status:
        fail(f"the game ended with status {ended} after {after}, expected {status}")


def expect_window_gone(after):
    """The ended game's window has left the screen too. The X server lets it
    go once it sees the game's connection closed, a moment after the game
    ended: a game started before then would seem to have shown its window
    already (and under the same number, as like as not)."""
    wait_for(lambda: not visible(GAME_CAPTION), 5, f"the game's window stays on the screen after {after}")


def visible(caption):
    pattern = "^" + re.escape(caption) + "$"
    return [w for w in run("xdotool", "search", "--onlyvisible", "--name", pattern).split() if w]


def on_screen(box):
    """Whether the X server shows this box, as the probe read it, now: Windows
    has a box before it is on the screen, and a click before then goes to
    whatever is below. By the X window wine keeps for it, not by the box's
    caption: each box comes from a thread of its own, whose connection to the
    X server may take the number of the last box's, windows and all."""
    return box.get("x_window", "0") != "0" and box["x_window"] in visible(box.get("caption", ""))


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

    def done(self, *args):
        """Whether the probe did what it was asked (its status 0); for a
        message it sends, the game has handled it by then."""
        return subprocess.run(["wine", self.exe, *args], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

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


def room_point(scene, x, y):
    """The room pixel at the centre of scene pixel (x, y), with the scene
    shown over `scene` (left, top, right, bottom) of the room."""
    left, top, right, bottom = scene
    return (left + int((x + 0.5) * (right - left) / CLIENT_SIZE[0]),
            top + int((y + 0.5) * (bottom - top) / CLIENT_SIZE[1]))


def misfit(screen, room, scene, colours):
    """What is wrong with a room of size `room` (at the screen's origin)
    showing the scene over `scene` (left, top, right, bottom): black all
    around it, its edges not black, and each scene pixel of `colours`
    ({(x, y): colour}, inside areas of one colour) in that colour at its
    place. None when all is right."""
    width, height = room
    left, top, right, bottom = scene
    black = bytes(3 * width)
    for y in range(height):
        line = screen.row(y, width)
        if not top <= y < bottom:
            if line != black:
                return f"room row {y}, above or below the scene, is not all black"
        elif line[:3 * left] != black[:3 * left] or line[3 * right:] != black[3 * right:]:
            return f"room row {y} is not black beside the scene"
    # The scene reaches its edges: its top row (the window's colour) and
    # its sides (black outlines below that) are not all black. Its bottom
    # row is an outline, black.
    if screen.row(top, width)[3 * left:3 * right] == black[3 * left:3 * right]:
        return f"the scene does not reach room row {top}"
    for x in (left, right - 1):
        if all(screen.at(x, y) == (0, 0, 0) for y in range(top, bottom)):
            return f"the scene does not reach room column {x}"
    for (x, y), colour in colours.items():
        at = room_point(scene, x, y)
        if screen.at(*at) != colour:
            return f"scene pixel {x},{y} shows {screen.at(*at)} at {at}, expected {colour}"
    return None


def expect_window(probe, key, client, outer, frame):
    """After `key`, Windows sees the game's window with this client size,
    outer corner and frame (or none), within a few seconds."""
    want = {"client": f"{client[0]},{client[1]}", "outer": f"{outer[0]},{outer[1]}", "frame": "1" if frame else "0"}
    wait_until(lambda: probe("window"), lambda info: all(info.get(k) == v for k, v in want.items()), 5,
               lambda info: f"after {key} Windows sees the window as {info}, expected {want}")


def expect_fitted(probe, key, room, scene):
    """After `key`, the game's window is a borderless one over the whole
    screen of size `room`, showing the scene over `scene` with black around."""
    expect_window(probe, key, room, (0, 0), False)
    wrong = [None]

    def fitted():
        wrong[0] = misfit(Screen((0, 0)), room, scene, SCENE_COLOURS)
        return wrong[0] is None

    wait_for(fitted, 5, lambda: f"after {key} the screen does not show the scene fitted: {wrong[0]}")


class Screen:
    """The whole screen at one moment; pixels read in the game's client coordinates."""

    def __init__(self, origin):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True).stdout
        if not data.startswith(b"P6"):  # the header's reading below would never end
            fail(f"the screenshot is no picture: {data[:40]!r}")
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
