#!/usr/bin/env bash
# The real-window tests that matter on a Wayland desktop, under weston: the
# game as a native Wayland client and as an X client of XWayland. weston
# runs on its X11 backend with the pixman renderer, nested in an Xvfb of
# its own; the tests look at that Xvfb and type there.
# Usage: scripts/wayland-tests.sh [build directory]
# (KELVARO_WAYLAND_FILTER: a gtest filter of your own, to run fewer)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

work=$(mktemp -d)
chmod 700 "$work"  # weston wants a private XDG_RUNTIME_DIR
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The outer X server, on a free display number it picks itself; large enough
# for a test's own weston with two outputs side by side, one of scale 2.
exec {displayfd}<> <(:)
Xvfb -displayfd $displayfd -screen 0 4096x2048x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 number <&$displayfd || { echo "Xvfb did not start" >&2; exit 1; }
exec {displayfd}<&-

# weston takes most of that screen (the pointer can leave it); XWayland takes the first free X display
# number, which weston writes to its log.
DISPLAY=:$number XDG_RUNTIME_DIR=$work weston --backend=x11-backend.so --use-pixman --xwayland \
  --socket=kelvaro-wayland --width=1400 --height=1000 --idle-time=0 --log="$work/weston.log" \
  >/dev/null 2>&1 &
pids+=($!)
xwayland=""
for _ in $(seq 200); do
  [ -f "$work/weston.log" ] || { sleep 0.1; continue; }
  xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
  [ -n "$xwayland" ] && [ -S "$work/kelvaro-wayland" ] && break
  sleep 0.1
done
if [ -z "$xwayland" ] || [ ! -S "$work/kelvaro-wayland" ]; then
  echo "weston did not start; its log:" >&2
  cat "$work/weston.log" >&2 || true
  exit 1
fi

status=0
DISPLAY=:$number XDG_RUNTIME_DIR=$work KELVARO_TEST_WAYLAND_DISPLAY=kelvaro-wayland \
  KELVARO_TEST_XWAYLAND_DISPLAY=$xwayland "$build/tests/window/window_tests" --gtest_filter="${KELVARO_WAYLAND_FILTER:-Ways/On*Wayland.*}" ||
  status=$?
# A failure may come from below the game: say whether the X server and
# weston still run, and what weston last wrote.
if [ $status -ne 0 ]; then
  kill -0 "${pids[0]}" 2>/dev/null || { echo "wayland-tests: the X server has ended; its log:" >&2; cat "$work/xvfb.log" >&2; }
  kill -0 "${pids[1]}" 2>/dev/null || echo "wayland-tests: weston has ended" >&2
  echo "wayland-tests: the end of weston's log:" >&2
  tail -n 40 "$work/weston.log" >&2 || true
fi
exit $status
