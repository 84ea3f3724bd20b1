#!/usr/bin/env bash
# Builds kelvaro.exe for Windows with mingw-w64 and checks it under wine:
# the unit and scenario tests first, then the real exe played from outside
# on a virtual X server of its own, its resources, its boxes, the zip and
# the installer, and the scene at 192 dpi on a 4K screen. Installs
# mingw-w64, NSIS and wine if missing.
#   scripts/windows.sh            build, package and check
#   scripts/windows.sh --build    build kelvaro.exe only (build-windows/app/kelvaro.exe)
#   scripts/windows.sh --package  kelvaro.exe, then what a player gets (build-windows/):
#                                 kelvaro-<version>-windows-x64.zip and kelvaro-<version>-windows-x64-setup.exe
#   scripts/windows.sh --pace [BEFORE.exe]
#                                 the game's pace under wine (bench/wine_pace.py) from a trace
#                                 build (build-windows-trace/), beside wine's own floor and, if
#                                 given, another trace build of kelvaro.exe; about 4 minutes once built
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

mode=${1:-check}
packages=(cmake mingw-w64 g++-mingw-w64-x86-64-posix)
case "$mode" in
  check) packages+=(nsis googletest wine wine64 xvfb xdotool imagemagick python3 g++ libx11-dev) ;;
  --package) packages+=(nsis) ;;
  --pace) packages+=(wine wine64 xvfb python3) ;;
esac
apt_install "${packages[@]}"

# Wine's own prefix and a private X server for this run only.
scratch=$(mktemp -d)
# No menu entries on this machine's desktop for the installer's shortcut.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
at_exit 'rm -rf "$scratch"'
at_exit 'wineserver -k 2>/dev/null'
# A virtual screen of this size, in place of the one before; DISPLAY points at it.
xvfb_pid=""
start_screen() {
  [ -n "$xvfb_pid" ] && stop_xvfb "$xvfb_pid" "${DISPLAY#:}"
  start_xvfb "$1"
  export DISPLAY=$xvfb_display
}
# Wine's prefix and a first X server of 1600x1200, one wine server for them.
start_wine() {
  start_screen 1600x1200
  started=$SECONDS
  mkdir -p "$WINEPREFIX"
  wineserver -p  # one server for the whole run, not one per program
  wineboot -i >/dev/null 2>&1
  echo "Wine prefix made in $((SECONDS - started)) s"
}

jobs=2
if [ "$mode" = "--pace" ]; then
  build=build-windows-trace
  cmake --no-warn-unused-cli -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DKELVARO_TRACE=ON >/dev/null
  cmake --build $build -j$jobs --target kelvaro
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o $build/wine_floor.exe bench/wine_floor.cpp
  start_wine
  builds=()
  [ -n "${2:-}" ] && builds+=("before=$2")
  python3 bench/wine_pace.py --floor $build/wine_floor.exe --logs $build/pace-logs "${builds[@]}" \
    "this=$build/app/kelvaro.exe"
  exit 0
fi

build=build-windows
cmake --no-warn-unused-cli -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j$jobs --target kelvaro
exe=$build/app/kelvaro.exe

# One file: it needs no DLLs beside those every Windows has.
for dll in $(x86_64-w64-mingw32-objdump -p $exe | sed -n 's/.*DLL Name: //p'); do
  case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | ole32.dll | winmm.dll | msvcrt.dll) ;;
    *) echo "kelvaro.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
  esac
done
echo "Built $exe ($(du -k $exe | cut -f1) KB, no DLLs of its own)"
[ "$mode" = "--build" ] && exit 0

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $build/CMakeCache.txt)
zip=$build/kelvaro-$version-windows-x64.zip
installer=$build/kelvaro-$version-windows-x64-setup.exe
cmake --build $build -j$jobs --target windows_zip windows_installer
echo "Packed $zip and $installer"
[ "$mode" = "--package" ] && exit 0

cmake --build $build -j$jobs --target unit_tests scenario_tests probe kelvaro_failing_threads

start_wine

# The headless tests, on Windows' threads, waits and GDI text. The long
# play runs a quarter of an hour of game time here: wine makes every
# hand-off between threads a round trip to its server, and the full hour
# runs in the Linux builds.
wine $build/tests/unit_tests.exe --gtest_brief=1
KELVARO_SOAK_HOURS=0.25 wine $build/tests/scenario_tests.exe --gtest_brief=1

# The real exe, played from outside.
g++ -O2 -o "$scratch/xclose" tests/tools/xclose.cpp -lX11
probe=$build/tests/probe.exe
python3 tests/wine/window_check.py $exe $probe "$scratch/xclose"
python3 tests/wine/home_check.py resources $exe $probe "$version"
python3 tests/wine/home_check.py failure $build/tests/kelvaro_failing_threads.exe $probe
python3 tests/wine/home_check.py installer $installer $probe
python3 tests/wine/home_check.py zip $zip $probe

# A laptop's 200 %: 192 dpi on a 4K screen, for a new wine session.
wineserver -k
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
wineserver -k
start_screen 3840x2160
wineserver -p
python3 tests/wine/home_check.py dense $exe $probe
echo "Windows build checked under wine."
