#!/usr/bin/env bash
# Takes the README's screenshot from the real game: builds it, starts it on
# a private X server, plays a moment (a key takes the title away, the ship
# moves, bombs sink, the first submarine crosses) and captures the window.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
output=${1:-docs/screenshot.png}
scripts/install-deps.sh

cmake -S . -B build >/dev/null
cmake --build build -j2 --target kelvaro xclose >/dev/null

start_xvfb
export DISPLAY=$xvfb_display

build/app/kelvaro &
game=$!
at_exit '[ -n "$game" ] && kill "$game" 2>/dev/null'
started=$(date +%s.%N)
window=$(game_window $game)
[ -n "$window" ] && viewable "$window" || { echo "the game showed no window" >&2; exit 1; }
xdotool windowfocus --sync "$window"

at() {  # waits until this many seconds after the start
  sleep "$(awk -v at="$1" -v start="$started" -v now="$(date +%s.%N)" 'BEGIN { d = at - (now - start); print (d > 0 ? d : 0) }')"
}
# The title goes at the first key; the ship steers right and drops three
# bombs a second apart, so they hang at three depths when the first
# submarine (about 6 s after the start) is half way across.
at 1.0; xdotool key --delay 60 6 6 6 6 6 6
at 2.5; xdotool key 5
at 3.5; xdotool key 4 4 4 5
at 4.5; xdotool key 6 6 6 6 6 6 6 5
at 6.9
# A busy machine may run the game late of that clock: the picture is kept
# once it shows the submarine in the sea (silver inside the sea's outline).
for tries in $(seq 100 -1 0); do
  import -window "$window" -strip "$output.tmp.png"
  silver=$(convert "$output.tmp.png" -crop 1071x359+1+361 -depth 8 txt:- | grep -c " #C0C0C0 " || true)
  [ "$silver" -ge 20 ] && break
  [ "$tries" -gt 0 ] || { rm -f "$output.tmp.png"; echo "no submarine showed in the sea" >&2; exit 1; }
  sleep 0.1
done
mv "$output.tmp.png" "$output"
build/tests/tools/xclose "$window"
wait $game && game=""
echo "$output"
