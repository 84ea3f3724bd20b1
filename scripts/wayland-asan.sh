#!/usr/bin/env bash
# The Wayland tests (scripts/wayland-tests.sh) against an AddressSanitizer
# and UBSan build of the game: the native backend's windows, buffers, scale
# changes, help boxes and a compositor that goes away, and the X11 path
# through XWayland. An error ends the game at once and a leak at its end
# makes it abort, so the test that saw it fails with the report in its
# stderr.
# Usage: scripts/wayland-asan.sh [build directory, default build-address]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
dir=${1:-build-address}
build_sanitized "$dir" address kelvaro window_tests

# On weston and mutter, whose frames libdecor draws itself. On KWin and
# sway, which draw their own (server-side) frames, the leak check finds 80
# to 240 bytes of libwayland-client's left at the game's end, in every
# test, with no frame of the game's in the stack; they look like libdecor's
# objects for such frames, but that is not proven yet.
# print_suppressions=0: the list of suppressed leaks would be more lines on
# stderr, which the tests read.
sanitizer_options print_suppressions=0
KELVARO_COMPOSITORS=${KELVARO_COMPOSITORS:-weston mutter} scripts/wayland-tests.sh "$dir"
