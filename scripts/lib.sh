# shellcheck shell=bash
# The steps the scripts share, sourced by each that needs them:
#   apt_install PACKAGE...   installs those of the Debian packages that are missing
#   at_exit COMMAND          runs COMMAND when the script ends, newest first
#   start_xvfb [WxH] [LOG]   a private X server; xvfb_pid, xvfb_display (":N")
#   stop_xvfb PID NUMBER     ends an X server start_xvfb started, on :NUMBER
#   game_window PID, viewable WINDOW, ended PID [TENTHS]
#                            the game's window on DISPLAY, and its end
#   build_sanitized DIR SANITIZER TARGET...
#   sanitizer_options [MORE_LSAN_OPTIONS]
#                            a build under a sanitizer, and how it reports

# Installs whichever of the Debian packages named is not installed yet;
# nothing at all (not even apt-get update) when all are. sudo when not root.
apt_install() {
  local missing=() package sudo=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# One EXIT trap for the whole script, whatever each step leaves to undo.
exit_steps=()
at_exit() {
  exit_steps+=("$1")
  trap run_exit_steps EXIT
}
run_exit_steps() {
  local i
  for ((i = ${#exit_steps[@]} - 1; i >= 0; i--)); do eval "${exit_steps[i]}" || true; done
}

# Starts an Xvfb of its own, with a screen of WIDTHxHEIGHT (default
# 1600x1200) at depth 24, its output to LOG (default none). Xvfb picks a
# free display number itself and tells it on a pipe, so two runs side by
# side never share a server. It takes no lock file that way: one is
# written in its name, which keeps other X servers (the Wayland
# compositors' XWaylands) off its number. Sets xvfb_pid and xvfb_display;
# the server ends with the script, or before by stop_xvfb.
start_xvfb() {
  local size=${1:-1600x1200} log=${2:-/dev/null} number told
  exec {told}<> <(:)
  Xvfb -displayfd $told -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number <&$told || { echo "Xvfb did not start" >&2; exit 1; }
  exec {told}<&-
  printf '%10d\n' $xvfb_pid >"/tmp/.X$number-lock" 2>/dev/null || true
  xvfb_display=:$number
  at_exit "stop_xvfb $xvfb_pid $number"
}

# Ends the X server of process PID, started by start_xvfb on display
# number NUMBER, and takes its lock file away (only while it is still the
# one written for it: the number may have gone to another server since).
stop_xvfb() {
  local pid=$1 number=$2 lock=/tmp/.X$2-lock
  if kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  if [ "$(cat "$lock" 2>/dev/null)" = "$(printf '%10d' "$pid")" ]; then rm -f "$lock"; fi
}

# The game's window on DISPLAY.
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

# Waits up to 10 s for the window $1 to be on the screen (xdotool's search
# finds it from its making, before it shows); false if it is not by then.
viewable() {
  for _ in $(seq 100); do
    case $(xwininfo -id "$1" 2>/dev/null) in *"Map State: IsViewable"*) return 0 ;; esac
    sleep 0.1
  done
  return 1
}

# Waits up to $2 tenths of a second (10 s if not given) for the process $1
# to end; false if it still runs.
ended() {
  for _ in $(seq "${2:-100}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}

# Configures DIR as a debug build under a sanitizer (thread, or address,
# which brings UBSan) and builds only the TARGETs named.
build_sanitized() {
  local dir=$1 sanitizer=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DKELVARO_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$dir" -j2 --target "$@"
}

# Exports how the sanitizers report: the first error ends the program at
# once (so the test that saw it fails), with its stack; a leak at the end
# aborts it, but for the leaks tests/lsan.supp names (and LSan's options
# given, such as print_suppressions=0).
sanitizer_options() {
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${1:+:$1}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}
