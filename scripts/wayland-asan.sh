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
dir=${1:-build-address}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DKELVARO_SANITIZE=address >/dev/null
cmake --build "$dir" -j2 --target kelvaro window_tests

# fast_unwind_on_malloc=0: the libraries below the game keep no frame
# pointers, so the quick unwinding stops in libwayland-client; a leak's
# whole stack names the library that made it, as the suppressions need.
# print_suppressions=0: the list of suppressed leaks would be more lines on
# stderr, which the tests read.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  scripts/wayland-tests.sh "$dir"
