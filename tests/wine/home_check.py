#!/usr/bin/env python3
"""What makes kelvaro.exe at home on Windows, checked under wine.

Usage:
  home_check.py resources EXE PROBE VERSION   icon, version (CMake's VERSION) and manifest
  home_check.py failure FAILING_EXE PROBE     start-up failures shown in a box, status 1
  home_check.py dense EXE PROBE               at 192 dpi (wine's LogPixels) on a 4K screen:
                                              twice the size, every scene pixel a 2 x 2 block
  home_check.py installer SETUP PROBE         silent install, the game starts, silent uninstall
  home_check.py zip ZIP PROBE                 the zip unpacks to a game that starts

Needs DISPLAY and WINEPREFIX (outside.py). Exits 1 at the first check that fails.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

from outside import (BOMB, BOX_CAPTION, CLIENT_SIZE, GAME_CAPTION, OUTER_CORNER, SEA, Probe, Screen, expect_end,
                     expect_fitted, expect_window, expect_window_gone, fail, ok, on_screen, placed, run, start, visible,
                     wait_for, wait_until)

NO_THREADS = "Cannot start the game's threads: Resource temporarily unavailable."


def check_resources(exe, probe, version):
    found = probe("version", exe)
    expected = {"fixed": version + ".0", "ProductVersion": version, "FileVersion": version,
                "ProductName": "Kelvaro", "FileDescription": "Kelvaro", "OriginalFilename": "kelvaro.exe"}
    wrong = {k: found.get(k) for k, v in expected.items() if found.get(k) != v}
    if wrong or not found.get("LegalCopyright", "").startswith("Copyright"):
        fail(f"the version resource says {found}, expected {expected} and a copyright")
    ok(f"version {version} as CMake's, product \"Kelvaro\", \"{found['LegalCopyright']}\"")

    sizes = probe("icons", exe).get("icons")
    if sizes != "16,24,32,48,64,128,256":
        fail(f"the exe's icon group holds {sizes}, expected 16 to 256 pixels")
    ok("an icon group of 16, 24, 32, 48, 64, 128 and 256 pixels")

    text = probe.raw("manifest", exe)
    try:
        manifest = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        fail(f"the manifest does not parse: {error}")

    def setting(namespace, name):
        element = manifest.find(f".//{{{namespace}}}{name}")
        return element.text.strip() if element is not None and element.text else None

    settings = "http://schemas.microsoft.com/SMI/"
    awareness = setting(settings + "2016/WindowsSettings", "dpiAwareness")
    if not awareness or awareness.split(",")[0].strip() != "PerMonitorV2":
        fail(f"the manifest's dpiAwareness is {awareness!r}, expected per monitor v2 first")
    if setting(settings + "2005/WindowsSettings", "dpiAware") != "true/pm":
        fail("the manifest's dpiAware (older Windows) is not true/pm")
    if setting(settings + "2019/WindowsSettings", "activeCodePage") != "UTF-8":
        fail("the manifest does not ask for UTF-8 as the code page")
    if "Microsoft.Windows.Common-Controls" not in text or 'version="6.0.0.0"' not in text:
        fail("the manifest does not ask for common controls 6")
    if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in text:
        fail("the manifest does not name Windows 10 among the supported systems")
    ok(f"manifest: dpiAwareness \"{awareness}\", dpiAware true/pm, UTF-8, common controls 6, Windows 10 supported")


def expect_failure_box(game, errors, probe, after):
    def told(boxes):
        return len(boxes) == 1 and boxes[0].get("caption") == BOX_CAPTION and boxes[0].get("text") == NO_THREADS and \
            boxes[0].get("buttons") == "OK"

    boxes = wait_until(lambda: probe("box")["list"], lambda boxes: told(boxes) and on_screen(boxes[0]), 60,
                       lambda boxes: f"no box told the failure {after}" if not boxes else
                       f"the boxes {after} are {boxes}, expected one \"{BOX_CAPTION}\": \"{NO_THREADS}\" with OK"
                       if not told(boxes) else f"the box {after} is not shown on the screen")
    box = boxes[0]
    if game.poll() is not None:
        fail(f"the game ended with its box open {after}")
    x, y = box["ok"].split(",")
    run("xdotool", "mousemove", x, y, "click", "1")
    expect_end(game, 1, f"OK on the failure's box {after}")
    errors.seek(0)
    line = errors.read().decode("utf-8", "replace")
    if "kelvaro: cannot start the game's threads: Resource temporarily unavailable" not in line:
        fail(f"stderr {after} says {line!r}")


def check_failure(failing_exe, probe):
    environment = dict(os.environ, KELVARO_TEST_NO_THREADS="all")
    errors = tempfile.TemporaryFile()
    game = start("wine", failing_exe, env=environment, stderr=errors)
    expect_failure_box(game, errors, probe, "before the window opened")
    if visible(GAME_CAPTION):
        fail("a game window was shown although the game could not start")
    ok(f"no thread at all: Windows' box says \"{NO_THREADS}\", no game window, status 1, the same words on stderr")

    environment["KELVARO_TEST_NO_THREADS"] = "from-threads"
    errors = tempfile.TemporaryFile()
    game = start("wine", failing_exe, env=environment, stderr=errors)
    wait_for(lambda: visible(GAME_CAPTION), 60, "the game's window did not show")
    expect_failure_box(game, errors, probe, "after the window opened")
    ok("a worker that cannot start another: the same box over the window, status 1")


def find_bomb(screen, column, top):
    """A bomb, black inside and 20 rows high at twice the size, in this
    column of the screen below row `top`."""
    run = 0
    for y in range(top, 2 * CLIENT_SIZE[1]):
        run = run + 1 if screen.at(column, y) == BOMB else 0
        if run == 10:
            return True
    return False


def blocks_of_two(screen, width, height):
    """The first client pixel whose 2 x 2 block is not of one colour, or None."""
    for y in range(0, height, 2):
        top, below = screen.row(y, width), screen.row(y + 1, width)
        if top != below:
            for x in range(width):
                if top[x * 3:x * 3 + 3] != below[x * 3:x * 3 + 3]:
                    return x, y
        for x in range(0, width, 2):
            if top[x * 3:x * 3 + 3] != top[x * 3 + 3:x * 3 + 6]:
                return x, y
    return None


def check_dense(exe, probe):
    scaled = (CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
    game = start("wine", exe)
    window = wait_for(lambda: visible(GAME_CAPTION), 60, "the game's window did not show")[0]

    def dense(info):
        return info.get("dpi") == "192" and info.get("awareness") == "2"

    def sized(info):
        return info.get("client") == f"{scaled[0]},{scaled[1]}" and \
            info.get("outer") == f"{OUTER_CORNER[0]},{OUTER_CORNER[1]}"

    wait_until(lambda: probe("window"), lambda info: dense(info) and sized(info), 5,
               lambda info: f"the window runs at {info.get('dpi')} dpi, awareness {info.get('awareness')}: "
               "expected 192 and per monitor (2)" if not dense(info) else
               f"client {info.get('client')} at outer corner {info.get('outer')}, expected {scaled} at {OUTER_CORNER}")
    origin = placed(window, scaled, 5, lambda at, size: f"the X server sees a client area of {size}, expected {scaled}")
    ok(f"at 192 dpi: per monitor aware, client area {scaled[0]} x {scaled[1]} at the outer corner {OUTER_CORNER}")

    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "key", "a")
    wait_for(lambda: Screen(origin).at(1000, 1200) == SEA, 5, "a typed key did not hide the title picture")
    before = Screen(origin)
    run("xdotool", "key", "5")  # a bomb: a small figure whose edges must stay blocks too

    # The ship's hull starts at 368 and the bomb falls 65 to the right of it,
    # below the water line (366), each at twice the size. Something else
    # changing is not the bomb shown.
    def look():
        now = Screen(origin)
        return now, now.pixels != before.pixels and find_bomb(now, 2 * (368 + 65), 2 * 366)

    wait_until(look, lambda seen: seen[1], 5, "a 5 changed nothing on the screen: no bomb was dropped")

    def blocks():
        now, bomb = look()
        return bomb, blocks_of_two(now, *scaled) if bomb else None

    wait_until(blocks, lambda seen: seen[0] and seen[1] is None, 5,
               lambda seen: f"the scene is not in 2 x 2 blocks: the block at {seen[1]} has two colours" if seen[0] else
               "the bomb is no longer on the screen")
    ok("every scene pixel is a 2 x 2 block (scene, ship, bomb and lettering)")

    # Fullscreen: 2.996 times the scene fits the 4K screen, and 2 would leave
    # a third of it unused, so the scene is smooth, the full 2160 rows high,
    # between black bands left and right.
    full, full_scene = (3840, 2160), (312, 0, 3527, 2160)
    run("xdotool", "key", "F11")
    expect_fitted(probe, "F11", full, full_scene)
    ok(f"F11: the whole 4K screen, the scene smooth over {full_scene}, black left and right")
    run("xdotool", "key", "F11")
    expect_window(probe, "F11 again", scaled, OUTER_CORNER, True)
    ok(f"F11 again: {scaled[0]} x {scaled[1]} at {OUTER_CORNER} again")

    # The help button, at 264,48 in the scene: a click on its scaled place,
    # once the X server too has the window back there (Windows has it first).
    placed(window, scaled, 5, lambda at, size: f"after F11 again the X server has the client area {size} at {at}, "
           f"expected {scaled} at {origin}", origin)
    run("xdotool", "mousemove", str(origin[0] + 2 * 300), str(origin[1] + 2 * 64), "click", "1")
    wait_for(lambda: probe("box")["list"], 5, "a click on the scaled \"Help Me!\" opened no box")
    probe.raw("close")
    expect_end(game, 0, "a close with a box open")
    ok("a click lands on the scene's \"Help Me!\" at its scaled place")

    # Dragged to a monitor of 96 dpi and back: Windows tells the window so.
    expect_window_gone("a close with a box open")
    game = start("wine", exe)
    window = wait_for(lambda: visible(GAME_CAPTION), 60, "the game's window did not show again")[0]
    for dpi, size in ((96, CLIENT_SIZE), (192, scaled)):
        if not probe.done("dpi", str(dpi)):
            fail("the probe could not send WM_DPICHANGED")
        wait_until(lambda: probe("window").get("client"), lambda client: client == f"{size[0]},{size[1]}", 5,
                   lambda client: f"on a monitor of {dpi} dpi the client area is {client}, expected {size}")
    ok("WM_DPICHANGED to 96 dpi gives 1073 x 721, back to 192 dpi 2146 x 1442")
    # Fullscreen, moved to a monitor of another density, covers that one.
    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "key", "F11")
    expect_window(probe, "F11", (3840, 2160), (0, 0), False)
    if not probe.done("dpi", "96"):
        fail("the probe could not send WM_DPICHANGED in fullscreen")
    expect_window(probe, "WM_DPICHANGED in fullscreen", (3840, 2160), (0, 0), False)
    probe.raw("close")
    expect_end(game, 0, "a close")
    ok("fullscreen stays over the monitor when its density changes")


def start_and_close(exe, probe, where):
    game = start("wine", exe)
    wait_for(lambda: visible(GAME_CAPTION), 60, f"the game {where} showed no window")
    wait_for(lambda: probe("window").get("client") == f"{CLIENT_SIZE[0]},{CLIENT_SIZE[1]}", 5,
             f"the game {where} has a client area of {probe('window').get('client')}")
    probe.raw("close")
    expect_end(game, 0, f"a close of the game {where}")


def windows_path(unix):
    return run("winepath", "-w", unix).strip()


def unix_path(windows):
    return run("winepath", "-u", windows).strip()


UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro"


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)


def check_installer(setup, probe):
    # No administrator: the user's own programs folder and menu.
    local = unix_path(run("wine", "cmd", "/c", "echo %LOCALAPPDATA%").strip())
    roaming = unix_path(run("wine", "cmd", "/c", "echo %APPDATA%").strip())
    folder = os.path.join(local, "Programs", "Kelvaro")
    shortcut = os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Kelvaro.lnk")
    status = subprocess.run(["wine", setup, "/S"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=120).returncode
    if status != 0:
        fail(f"the silent install ended with status {status}")
    installed = files_under(folder) if os.path.isdir(folder) else []
    expected = ["kelvaro.exe", "license.txt", "readme.txt", "uninstall.exe"]
    if installed != expected:
        fail(f"the install put {installed} into {folder}, expected {expected}")
    if not os.path.isfile(shortcut):
        fail(f"no Start-menu entry at {shortcut}")
    entry = run("wine", "reg", "query", UNINSTALL_KEY)
    for value in ("DisplayName", "DisplayVersion", "UninstallString", "QuietUninstallString", "DisplayIcon"):
        if value not in entry:
            fail(f"\"Apps & features\" would not list the game: {value} missing from {UNINSTALL_KEY}:\n{entry}")
    ok(f"/S installs {', '.join(installed)} into the user's programs folder, a Start-menu entry and an uninstall entry")

    start_and_close(os.path.join(folder, "kelvaro.exe"), probe, "as installed")
    ok("the installed game starts and closes with status 0")

    subprocess.run(["wine", os.path.join(folder, "uninstall.exe"), "/S"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    # The uninstaller runs on from a copy of itself: wait for its work,
    # the uninstall entry last.
    def left():
        files = files_under(folder) if os.path.isdir(folder) else None
        there = os.path.exists(folder) or os.path.exists(shortcut)
        return files, there, not there and "DisplayName" in run("wine", "reg", "query", UNINSTALL_KEY)

    wait_until(left, lambda state: not state[1] and not state[2], 30,
               lambda state: f"30 s after the silent uninstall {folder} still holds {state[0] or []}, or the Start-menu "
               "entry is still there" if state[1] else "the uninstall entry is still there after the uninstall")
    ok("/S uninstalls every file, the folder, the Start-menu entry and the uninstall entry")


def check_zip(archive, probe):
    with tempfile.TemporaryDirectory() as scratch:
        with zipfile.ZipFile(archive) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
            z.extractall(scratch)
        top = os.path.basename(archive)[:-len(".zip")]
        expected = [f"{top}/kelvaro.exe", f"{top}/license.txt", f"{top}/readme.txt"]
        if names != expected:
            fail(f"the zip holds {names}, expected {expected}")
        start_and_close(os.path.join(scratch, top, "kelvaro.exe"), probe, "unpacked from the zip")
    ok(f"the zip holds {', '.join(n.split('/')[-1] for n in names)} in {top}/; the game unpacked from it starts and closes")


def main():
    what, args = sys.argv[1], sys.argv[2:]
    if what == "resources":
        check_resources(args[0], Probe(args[1]), args[2])
    elif what == "failure":
        check_failure(args[0], Probe(args[1]))
    elif what == "dense":
        check_dense(args[0], Probe(args[1]))
    elif what == "installer":
        check_installer(args[0], Probe(args[1]))
    elif what == "zip":
        check_zip(args[0], Probe(args[1]))
    else:
        fail(f"unknown check {what}")


main()
