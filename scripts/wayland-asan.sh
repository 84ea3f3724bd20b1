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

# fast_unwind_on_malloc=0: the libraries below the game keep no frame
# pointers, so the quick unwinding stops in libwayland-client; a leak's
# whole stack names the library that made it, as the suppressions need.
# print_suppressions=0: the list of suppressed leaks would be more lines on
# stderr, which the tests read.
sanitizer_options print_suppressions=0
export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
scripts/wayland-tests.sh "$dir"
