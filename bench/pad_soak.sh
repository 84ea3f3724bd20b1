#!/usr/bin/env bash
# The game left idle with one of SDL's virtual pads plugged in (or none):
# its resident memory and its share of a core, every 30 s. A pad must cost
# the same in the first minute and the tenth hour.
# Usage: bench/pad_soak.sh GAME VIRTUAL_PAD_LIBRARY [SECONDS] [PADS]
#   GAME                 the game's binary
#   VIRTUAL_PAD_LIBRARY  tests/window/libvirtual_pad.so of a build
#   SECONDS              how long (default 150); PADS: 1 (default) or 0
set -euo pipefail
game=$1 library=$2 seconds=${3:-150} pads=${4:-1}
source "$(dirname "$0")/../scripts/lib.sh"
work=$(mktemp -d)
at_exit 'rm -rf "$work"'
start_xvfb

mkfifo "$work/orders"
DISPLAY=$xvfb_display LD_PRELOAD=$library KELVARO_TEST_PAD=$work/orders "$game" >/dev/null 2>"$work/stderr" &
game_pid=$!
at_exit "kill $game_pid 2>/dev/null; wait $game_pid 2>/dev/null"
exec {orders}>"$work/orders"  # opens once the game has started its pads
[ "$pads" -ge 1 ] && echo plug >&$orders

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$game_pid/status"; }
echo "| s | resident MB | share of a core over the last 30 s |"
echo "|---|---|---|"
last=$(cpu_ticks)
echo "| 0 | $(rss_mb) | |"
for ((t = 30; t <= seconds; t += 30)); do
  sleep 30
  now=$(cpu_ticks)
  share=$(awk -v d=$((now - last)) -v hz="$ticks" 'BEGIN {printf "%.1f %%", 100 * d / hz / 30}')
  echo "| $t | $(rss_mb) | $share |"
  last=$now
done
