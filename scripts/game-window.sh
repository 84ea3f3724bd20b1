# Sourced by the scripts that play the built game on DISPLAY: its window's
# caption, a wait for that window, and a wait for the game to end.
caption="Kelvaro - as coded by Corvineth"

# Prints the window of the game with process id $1 once it shows; nothing
# when the game ends first or 10 s pass.
game_window() {
  local game=$1 window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$game" --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}

# Waits up to $2 tenths of a second (10 s if not given) for the process $1
# to end; false if it still runs.
ended() {
  for _ in $(seq "${2:-100}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}
