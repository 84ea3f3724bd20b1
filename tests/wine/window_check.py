#!/usr/bin/env python3
"""kelvaro.exe under wine, played from outside as a player would.

Usage: window_check.py KELVARO_EXE PROBE_EXE XCLOSE

Needs DISPLAY and WINEPREFIX (outside.py says how it looks). Prints what it
measured; exits 1 at the first check that fails.
"""
import os
import subprocess
import sys
import time

from outside import (BOMB, BOX_CAPTION, CLIENT_SIZE, GAME_CAPTION, HULL, OUTER_CORNER, SEA, SKY, SUB, Probe, Screen,
                     expect_end, expect_fitted, expect_window, expect_window_gone, fail, ok, on_screen, placed,
                     room_point, run, start, visible, wait_for, wait_until)

exe, probe_exe, xclose = sys.argv[1:4]
probe = Probe(probe_exe)


def expect_end_with_status_0(after):
    expect_end(game, 0, after)


def find_bomb(screen, column):
    """The top of the black bomb in this column of the sea, or None. A bomb
    is black inside; a submarine only has a black outline."""
    run = 0
    for y in range(366, CLIENT_SIZE[1]):
        run = run + 1 if screen.at(column, y) == BOMB else 0
        if run == 5:
            return y - 4
    return None


def expect_sinking(column, unseen, still):
    """The bomb in this column, seen now, sinks 10 pixels on; else fails
    saying `unseen` (no bomb there) or `still`. Where it was first seen."""
    top = wait_for(lambda: find_bomb(Screen(origin), column), 5, unseen)
    wait_for(lambda: (find_bomb(Screen(origin), column) or 0) >= top + 10, 5, still)
    return top


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


if visible(GAME_CAPTION):
    fail("another game window is already open on this display")
started = time.monotonic()
game = start("wine", exe)
window = wait_for(lambda: visible(GAME_CAPTION), 60, "the game's window did not show within 60 s")[0]
shown = time.monotonic()
print(f"figure: start to window shown: {shown - started:.2f} s")
origin = placed(window, CLIENT_SIZE, 5, lambda at, size: f"client area {size}, expected {CLIENT_SIZE}")
windowed_origin = origin
ok(f"window \"{GAME_CAPTION}\", client area {CLIENT_SIZE[0]} x {CLIENT_SIZE[1]}")

# The title picture: dark blue all over, no scene.
def title_shown(screen):
    return all(b > 40 and r < 60 and g < 60 for r, g, b in
               (screen.at(x, y) for x, y in [(20, 20), (50, 650), (1000, 700), (300, 64)]))


wait_for(lambda: title_shown(Screen(origin)), 5, "the title picture is not shown")
ok("the title picture covers the scene")

# Idle: the title shows and the first submarine is seconds away.
pid = game.pid
before, at = cpu_seconds(pid), time.monotonic()
time.sleep(1)
share = (cpu_seconds(pid) - before) / (time.monotonic() - at)
print(f"figure: processor while idle (title shown): {share * 100:.1f} % of one core")

run("xdotool", "windowfocus", "--sync", window)
run("xdotool", "key", "a")
wait_for(lambda: Screen(origin).at(500, 600) == SEA, 5, "a typed key did not hide the title picture")
ok("a typed key hides the title picture")

def named_right(info):
    return info.get("class") == "TForm1" and info.get("caption") == GAME_CAPTION


def placed_right(info):
    return info.get("outer") == f"{OUTER_CORNER[0]},{OUTER_CORNER[1]}" and info.get("client") == "1073,721"


wait_until(lambda: probe("window"), lambda info: named_right(info) and placed_right(info), 5,
           lambda info: f"Windows sees the window as {info}" if not named_right(info) else
           f"outer corner {info.get('outer')} and client {info.get('client')}, expected 339,193 and 1073,721")
ok("class TForm1, outer corner at 339,193, client 1073 x 721, as Windows sees it")

# The four workers run below normal; the UI thread at normal.
def priorities():
    found = probe("threads").get("priorities", "")
    return sorted(int(p) for p in found.split(",") if p)


def levels_right(levels):
    return levels.count(-1) == 4 and all(p in (0, -1) for p in levels) and 0 in levels


wait_until(priorities, levels_right, 5,
           lambda levels: f"the workers are not below normal: thread priorities {levels}" if levels.count(-1) != 4 else
           f"thread priorities {levels}: expected the UI thread at normal (0), four workers below (-1)")
ok("four workers below normal priority, the UI thread at normal")


def ship_at(left):
    s = Screen(origin)
    return s.at(left + 2, 340) == HULL and s.at(left + 134, 340) == HULL and \
        s.at(left - 2, 340) == SKY and s.at(left + 139, 340) == SKY


wait_for(lambda: ship_at(368), 5, "the ship is not at 368")
pressed = time.monotonic()
run("xdotool", "key", "6")
wait_for(lambda: ship_at(378), 5, "\"6\" did not move the ship 10 pixels right")
print(f"figure: \"6\" to the ship moved on screen, seen from outside: {(time.monotonic() - pressed) * 1000:.0f} ms")
ok("\"6\" moves the ship 10 pixels right")
# The keypad's 6 with Num Lock off: an arrow to Windows, "6" by its place.
run("xdotool", "key", "KP_Right")
wait_for(lambda: ship_at(388), 5, "the keypad's 6 with Num Lock off did not move the ship")
ok("the keypad's 6 moves it too, with Num Lock off")
run("xdotool", "key", "ctrl+6")
run("xdotool", "key", "4")
wait_for(lambda: ship_at(378), 5, "\"4\" did not move the ship 10 pixels left (or Ctrl+6 moved it)")
ok("Ctrl+6 does nothing; \"4\" moves it back")
run("xdotool", "key", "Right")
wait_for(lambda: ship_at(388), 5, "Right did not move the ship 10 pixels right")
run("xdotool", "key", "Left")
wait_for(lambda: ship_at(378), 5, "Left did not move the ship 10 pixels back")
ok("Right and Left steer as \"6\" and \"4\" do")

# The bomb goes in once the first submarine has passed: the next one comes
# at 12 s, one 30 pixels deeper, and the bomb is deeper still by then, so
# no hit takes it away while it is watched.
column = 378 + 65
first_submarine = {"seen": False}


def first_submarine_past():
    """The first submarine (top 380) is seen wholly left of the bomb's
    column, less a margin, or seen and gone. A busy machine may hold back
    its steps, so it is followed on the screen, not by the clock. A screen
    with none on its row 7.5 s after the window showed, when none was seen
    yet, tells it came and went while the keys were tried."""
    s = Screen(origin)
    sub = [c for c in range(CLIENT_SIZE[0]) if s.at(c, 385) == SUB]
    first_submarine["seen"] = first_submarine["seen"] or bool(sub)
    if first_submarine["seen"]:
        return max(sub, default=0) < column - 10
    return not sub and time.monotonic() > shown + 7.5


wait_for(first_submarine_past, 15, "the first submarine did not cross")
ok("the first submarine has crossed the sea")
run("xdotool", "key", "5")
first = expect_sinking(column, "\"5\" dropped no bomb", "the bomb does not sink")
ok(f"\"5\" drops a bomb and it sinks (first seen at y = {first})")
run("xdotool", "key", "Right")
wait_for(lambda: ship_at(388), 5, "Right did not move the ship")
run("xdotool", "key", "Down")
wait_for(lambda: find_bomb(Screen(origin), 388 + 65), 5, "Down dropped no bomb")
ok("Down drops a bomb as \"5\" does")

# Windows' own loop, as when the window is dragged: here its system menu's
# Move, from the keyboard. The game goes on inside it.
probe.raw("move")
wait_for(lambda: probe("moving").get("moving") == "1", 5, "Windows' move loop did not start")
expect_sinking(column, "the bomb is not seen while Windows moves the window",
               "the bomb stands still while Windows moves the window")
run("xdotool", "key", "Escape")
# A click while the loop still runs would end it, not press "Help Me!".
wait_for(lambda: probe("moving").get("moving") == "0", 5, "Escape did not end Windows' move loop")
ok("the game goes on while Windows moves the window (the bomb sinks on)")

# Help: Windows' own message box, the game going on behind it.
run("xdotool", "mousemove", str(origin[0] + 300), str(origin[1] + 64), "click", "1")
wait_for(lambda: visible(BOX_CAPTION), 5, "\"Help Me!\" opened no message box")
expected = {"caption": BOX_CAPTION, "text": "Use Keys 4 and 6 to Move", "buttons": "OK", "icon": "no"}
wait_until(lambda: probe("box")["list"],
           lambda boxes: len(boxes) == 1 and all(boxes[0].get(k) == v for k, v in expected.items()), 5,
           lambda boxes: "Windows sees no message box" if not boxes else
           f"the message boxes are {boxes}, expected one: {expected}")
ok(f"\"Help Me!\" opens Windows' message box: \"{BOX_CAPTION}\", \"Use Keys 4 and 6 to Move\", OK only, no icon")
wait_for(lambda: probe("window").get("enabled") == "0", 5, "the game's window still takes input under the box")
ok("the game's window takes no input while the box is open")
expect_sinking(column, "the bomb is not seen behind the message box", "the bomb stands still behind the message box")
ok("the game goes on behind the box (the bomb sinks on)")

box = visible(BOX_CAPTION)[0]
run("xdotool", "windowfocus", "--sync", box)
run("xdotool", "key", "space")


def second_box(boxes):
    return len(boxes) == 1 and boxes[0].get("text") == "Use Key 5 to Drop a Bomb"


def second_box_right(boxes):
    return second_box(boxes) and boxes[0].get("caption") == BOX_CAPTION and boxes[0].get("buttons") == "OK" and \
        boxes[0].get("icon") == "no"


boxes = wait_until(lambda: probe("box")["list"], lambda boxes: second_box_right(boxes) and on_screen(boxes[0]), 5,
                   lambda boxes: "Space on OK did not bring the second box" if not second_box(boxes) else
                   f"the second box is {boxes[0]}" if not second_box_right(boxes) else
                   "the second box is not shown on the screen")
ok("Space closes it; the second box says \"Use Key 5 to Drop a Bomb\"")
x, y = boxes[0]["ok"].split(",")
run("xdotool", "mousemove", x, y, "click", "1")
wait_for(lambda: not probe("box")["list"], 5, "a click on OK did not close the second box")
wait_for(lambda: probe("window").get("enabled") == "1", 5, "the game's window stays disabled")
ok("a click on OK closes it; the game's window takes input again")

# Fullscreen on this 1600 x 1200 screen: 1.49 times the scene fits, too
# far from 1 for whole blocks, so the scene is scaled smoothly to the full
# width, 1075 rows high, centred between black bands.
FULL = (1600, 1200)
FULL_SCENE = (0, 62, 1600, 1137)


def expect_fullscreen(key):
    expect_fitted(probe, key, FULL, FULL_SCENE)
    ok(f"{key}: a borderless window over the whole screen, the scene smooth over {FULL_SCENE}, black above and below")


def expect_windowed(key):
    expect_window(probe, key, CLIENT_SIZE, OUTER_CORNER, True)
    ok(f"{key} again: the window's frame, 1073 x 721 and its place at {OUTER_CORNER} are back")


def back_in_place(key):
    """The client origin once the X server too has the window back where it
    was, at its size: Windows has it there first."""
    return placed(window, CLIENT_SIZE, 5, lambda at, size: f"after {key} again the X server has the client area "
                  f"{size} at {at}, expected {CLIENT_SIZE} at {windowed_origin}", windowed_origin)


def focus_game():
    """Keys go to the game's window again. Under wine without a window
    manager a closed box stays the foreground window for up to a second."""
    run("xdotool", "windowfocus", "--sync", window)
    wait_for(lambda: probe("window").get("foreground") == "1", 5, "the game's window is not the foreground one")


def button_face(screen):
    """The room pixels of "Help Me!" (264, 48, 73 x 33 in the scene), fullscreen."""
    left, top = room_point(FULL_SCENE, 264, 48)
    right, bottom = room_point(FULL_SCENE, 336, 80)
    return [screen.row(y, FULL[0])[3 * left:3 * (right + 1)] for y in range(top, bottom + 1)]


def ship_shown_at(screen, left):
    """The ship's hull at scene column `left`, fullscreen: sky before it,
    hull after, far enough from its edges for smooth scaling."""
    return all(screen.at(*room_point(FULL_SCENE, x, 340)) == colour
               for x, colour in ((left - 5, SKY), (left + 5, HULL), (left + 130, HULL)))


focus_game()
run("xdotool", "key", "F11")
expect_fullscreen("F11")
# A press on the black above the scene presses nothing, though that room
# pixel (300, 55), taken as a scene pixel, is on "Help Me!". A pressed
# button shows at once (its face sinks), so the ship moved by a key sent
# after the press shows the press was taken, and the button is as before.
face = button_face(Screen((0, 0)))
run("xdotool", "mousemove", "300", "55", "mousedown", "1")
run("xdotool", "key", "6")
screen = wait_until(lambda: Screen((0, 0)), lambda s: ship_shown_at(s, 398), 5,
                    lambda s: "fullscreen, \"6\" did not move the ship to 398")
if button_face(screen) != face:
    fail("a press on the black above the scene pressed \"Help Me!\"")
run("xdotool", "mouseup", "1")
ok("a press on the black above the scene presses nothing")
# "Help Me!" at its scaled place (300, 64 in the scene).
run("xdotool", "mousemove", *map(str, room_point(FULL_SCENE, 300, 64)), "click", "1")
wait_for(lambda: visible(BOX_CAPTION), 5, "a click on the scaled \"Help Me!\" opened no message box")
# Each box told by its words: the next one may come on the screen under
# the number of the one before.
for text in ("Use Keys 4 and 6 to Move", "Use Key 5 to Drop a Bomb"):
    box = wait_for(lambda: [b for b in probe("box")["list"] if b.get("text") == text and on_screen(b)], 5,
                   "the next help box did not open")[0]
    run("xdotool", "windowfocus", "--sync", box["x_window"])
    run("xdotool", "key", "Escape")
    wait_for(lambda: not any(b.get("text") == text for b in probe("box")["list"]), 5, "Escape did not close a help box")
wait_for(lambda: probe("window").get("enabled") == "1", 5, "the game's window stays disabled")
ok("a click on the scaled \"Help Me!\" opens the help")
focus_game()
run("xdotool", "key", "F11")
expect_windowed("F11")
origin = back_in_place("F11")
wait_for(lambda: ship_at(398), 5, "the scene is not shown in whole pixels again: the ship is not at 398")
run("xdotool", "key", "alt+Return")
expect_fullscreen("Alt+Return")
run("xdotool", "key", "alt+Return")
expect_windowed("Alt+Return")
origin = back_in_place("Alt+Return")
# The keys are still the game's: Alt let go is no call for the system menu.
run("xdotool", "key", "6")
wait_for(lambda: ship_at(408), 5, "after Alt+Return \"6\" did not move the ship")
ok("after Alt+Return the keys steer again")

# From a maximised window too. (Without a window manager wine keeps the X
# window at its size and takes maximising back once the window has its
# frame again, so only Windows' view of the maximised window is read.)
probe.raw("maximise")
wait_for(lambda: probe("window").get("maximised") == "1", 5, "the window did not maximise")
run("xdotool", "key", "F11")
expect_fullscreen("F11 on the maximised window")
run("xdotool", "key", "F11")
wait_for(lambda: probe("window").get("frame") == "1", 5, "F11 again did not give back the window's frame")
ok("F11 again: the frame is back")

# A close request, as a window manager's close button sends it.
subprocess.run([xclose, window], check=True)
expect_end_with_status_0("a close request")
ok("a close request ends the game with status 0")

# Closing while a message box is open (as a program closing the game would):
# the box goes with the window, and the game still ends with status 0.
expect_window_gone("a close request")
game = start("wine", exe)
window = wait_for(lambda: visible(GAME_CAPTION), 60, "the game's window did not show again")[0]
origin = placed(window, CLIENT_SIZE, 5, lambda at, size: f"client area {size} when shown again, expected {CLIENT_SIZE}")
run("xdotool", "windowfocus", "--sync", window)
run("xdotool", "key", "a")
wait_for(lambda: Screen(origin).at(500, 600) == SEA, 5, "a typed key did not hide the title picture")
run("xdotool", "mousemove", str(origin[0] + 300), str(origin[1] + 64), "click", "1")
wait_for(lambda: probe("box")["list"], 5, "\"Help Me!\" opened no message box")
probe.raw("close")
expect_end_with_status_0("a close with a message box open")
ok("a close with a message box open ends the game with status 0")
