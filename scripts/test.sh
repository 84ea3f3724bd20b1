#!/usr/bin/env bash
# Builds Kelvaro and runs every test: unit and scenario tests, the same
# again under ThreadSanitizer and under AddressSanitizer with UBSan, and
# the real-window tests on a virtual X server of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
scripts/install-deps.sh

jobs=2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j$jobs

# A private X server for the real-window tests.
start_xvfb
display=$xvfb_display

DISPLAY=$display ctest --test-dir build --output-on-failure -j$jobs

# The game built without X11 below SDL, played on the same X server.
DISPLAY=$display scripts/x11-off-check.sh build

# Installed like a desktop game: the binary, its menu entry and its icon.
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/kelvaro.desktop"
test -x "$prefix/bin/kelvaro"
test -s "$prefix/share/icons/hicolor/128x128/apps/kelvaro.png"
rm -rf "$prefix"

# Shipped like a desktop game: the Debian package, checked, and the packaged
# game started and closed on the same X server; installs under other prefixes.
DISPLAY=$display scripts/check-package.sh build

# The sanitizers check the headless tests (the threads and the game are the same).
for sanitizer in thread address; do
  build_sanitized build-$sanitizer $sanitizer unit_tests scenario_tests
  # ThreadSanitizer cannot map its shadow memory with the newest kernels'
  # address randomisation; setarch -R turns it off for this run only.
  (sanitizer_options && setarch "$(uname -m)" -R ctest --test-dir build-$sanitizer --output-on-failure -j$jobs -L headless)
done
# A few real-window tests against the ThreadSanitizer build of the game itself.
DISPLAY=$display scripts/window-tsan.sh build-thread
# A few of them again on the Wayland desktops players use (weston, mutter,
# KWin, sway), natively and through XWayland; then against the
# AddressSanitizer build of the game itself.
scripts/wayland-tests.sh build
scripts/wayland-asan.sh build-address
scripts/windows.sh  # the Windows build, its tests and the exe under wine
scripts/web.sh --test  # the browser build, played in headless Chromium
# Every file a release hands out, taken from the builds above, and its sums.
scripts/check-release.sh --reused
echo "All tests passed."
