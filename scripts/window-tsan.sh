#!/usr/bin/env bash
# A smoke set of the real-window tests against a ThreadSanitizer build of the
# game: the desktop backend's threading (workers waking the UI thread while
# it opens, shows and closes the window) under the race detector. A race
# ends the game at once (halt_on_error), so the test that saw it fails.
# Usage: DISPLAY=:N scripts/window-tsan.sh [build directory, default build-thread]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
dir=${1:-build-thread}
build_sanitized "$dir" thread kelvaro window_tests

# A bomb sinking, a blast held on screen, and closing at the title, with a
# bomb sinking and with a help box open.
tests='GameWindow.Key5DropsABombThatSinks:GameWindow.TheBlastStaysOnScreenLongEnoughToBeSeen'
tests+=':Moments/GameWindowClosing.*'
# ThreadSanitizer needs the address layout fixed (setarch -R), which the
# game, started by the tests, inherits.
sanitizer_options
setarch "$(uname -m)" -R "$dir/tests/window/window_tests" --gtest_filter="$tests"
