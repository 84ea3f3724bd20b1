#!/usr/bin/env bash
# The SDL desktop without X11 below it (-DKELVARO_X11=OFF): builds the game
# without Xlib, then plays it on DISPLAY through SDL's own wait. It shows its
# window and drops a bomb; a close request ends it with status 0, and so
# does SIGTERM (the end-signal watch wakes SDL's wait).
# Usage: DISPLAY=:N scripts/x11-off-check.sh BUILD_DIR   (BUILD_DIR: for xclose)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
dir=build-x11-off
fail() { echo "x11-off-check: $*" >&2; exit 1; }
source scripts/lib.sh

cmake -S . -B $dir -DKELVARO_X11=OFF >/dev/null
cmake --build $dir -j2 --target kelvaro
cmake --build "$build" -j2 --target xclose >/dev/null
readelf -d $dir/app/kelvaro | grep -q "libX11" && fail "the game links Xlib"

# Waits up to 10 s for a bomb below the ship at its start: something black
# in the column under the hull (433, rows 362..481) of the window $1.
bomb_shows() {
  for _ in $(seq 100); do
    case $(import -window "$1" -crop 1x120+433+362 -depth 8 txt:- 2>/dev/null) in *" #000000 "*) return 0 ;; esac
    sleep 0.1
  done
  return 1
}

start() {  # starts the game; sets game and window once the window shows
  $dir/app/kelvaro &
  game=$!
  window=$(game_window $game)
  [ -n "$window" ] && viewable "$window" || { kill $game 2>/dev/null || true; fail "the game showed no window"; }
}
ends_with_status_0() {  # what asked it to end, within how many tenths of a second
  ended $game "$2" || { kill -9 $game; fail "the game did not end on $1 within $2 tenths of a second"; }
  local status=0
  wait $game || status=$?
  [ $status -eq 0 ] || fail "the game ended with status $status on $1"
}

# The close request comes with the bomb sinking.
start
xdotool windowfocus --sync "$window" key 5
bomb_shows "$window" || { kill $game; fail "a 5 dropped no bomb"; }
"$build/tests/tools/xclose" "$window"
ends_with_status_0 "a close request" 20

# During the title nothing else wakes the wait for seconds: a signal the
# watch missed would show as a late end.
start
kill -TERM $game
ends_with_status_0 "SIGTERM" 10
echo "x11-off-check: the game without X11 below SDL plays and ends with status 0"
