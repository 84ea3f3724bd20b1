#!/usr/bin/env bash
# The real-window tests that matter on a Wayland desktop, on each of the
# four compositors players use (weston, GNOME's mutter, KDE's KWin, sway),
# one after another: the game as a native Wayland client and as an X client
# of XWayland. Each compositor runs nested in an Xvfb of the script's own
# (scripts/compositor.sh); the tests look at that Xvfb and type there.
# Usage: scripts/wayland-tests.sh [build directory]
# (KELVARO_WAYLAND_FILTER: a gtest filter of your own, to run fewer;
#  KELVARO_COMPOSITORS: which compositors, default "weston mutter kwin sway")
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
build=${1:-build}
compositors=${KELVARO_COMPOSITORS:-weston mutter kwin sway}

work=$(mktemp -d)
chmod 755 "$work"  # sway runs as a user of its own, in a folder below
at_exit 'rm -rf "$work"'

# The tests' own compositors (another of the same kind, to be taken away
# under the game, or at another scale) are started the same way.
export KELVARO_COMPOSITOR_SCRIPT=$PWD/scripts/compositor.sh

status=0
for compositor in $compositors; do
  # An outer X server of its own for each compositor (one left behind by
  # another may keep the next from starting), on a free display number it
  # picks itself; large enough for a test's own weston with two outputs
  # side by side, one of scale 2.
  start_xvfb 4096x2048 "$work/xvfb-$compositor.log"
  number=${xvfb_display#:}

  # The compositor takes most of that screen (the pointer can leave it),
  # as a process group of its own.
  # Asked twice: a compositor very rarely stops during its start (weston,
  # once in some dozens of runs, after loading its plugins).
  for attempt in 1 2; do
    dir=$work/$compositor-$attempt
    DISPLAY=:$number setsid scripts/compositor.sh "$compositor" "$dir" 1400x1000 >"$work/$compositor.log" 2>&1 &
    pid=$!
    at_exit "kill -- -$pid 2>/dev/null || kill $pid 2>/dev/null"
    for _ in $(seq 300); do
      [ -f "$dir/ready" ] || ! kill -0 $pid 2>/dev/null && break
      sleep 0.1
    done
    [ -f "$dir/ready" ] && break
    echo "wayland-tests: $compositor did not start at attempt $attempt" >&2
    [ $attempt = 1 ] && { kill -- "-$pid" 2>/dev/null || true; wait $pid 2>/dev/null || true; }
  done
  if [ ! -f "$dir/ready" ]; then
    echo "wayland-tests: $compositor did not start; what it wrote:" >&2
    tail -n 40 "$work/$compositor.log" "$dir"/*.log >&2 || true
    status=1
    continue
  fi
  { read -r wayland; read -r xwayland; read -r authority || true; } <"$dir/ready"
  echo "wayland-tests: on $compositor"
  result=0
  DISPLAY=:$number XDG_RUNTIME_DIR=$dir XAUTHORITY=$authority KELVARO_TEST_COMPOSITOR=$compositor \
    KELVARO_TEST_WAYLAND_DISPLAY=$wayland KELVARO_TEST_XWAYLAND_DISPLAY=$xwayland \
    "$build/tests/window/window_tests" --gtest_filter="${KELVARO_WAYLAND_FILTER:-Ways/On*Wayland.*}" || result=$?
  # A failure may come from below the game: say whether the X server and
  # the compositor still run, and what the compositor last wrote.
  if [ $result -ne 0 ]; then
    status=$result
    echo "wayland-tests: failures on $compositor" >&2
    kill -0 $xvfb_pid 2>/dev/null || { echo "wayland-tests: the X server has ended; its log:" >&2; cat "$work/xvfb-$compositor.log" >&2; }
    kill -0 $pid 2>/dev/null || echo "wayland-tests: $compositor has ended" >&2
    echo "wayland-tests: the end of $compositor's log:" >&2
    tail -n 40 "$work/$compositor.log" "$dir"/*.log >&2 2>/dev/null || true
  fi
  kill -- "-$pid" 2>/dev/null || true
  wait $pid 2>/dev/null || true
  stop_xvfb $xvfb_pid $number
done
exit $status
