#!/usr/bin/env bash
# Checks Kelvaro as a desktop would take it: builds the Debian package and
# checks it (lintian errors fail; the software-centre data, the menu entry,
# every icon and the manual page are there and valid), starts the packaged
# binary on the X display DISPLAY names and closes it as a window manager
# would, expecting status 0; then installs the build under other prefixes
# and checks the menu entry's Exec line for each.
# Usage: DISPLAY=:N scripts/check-package.sh BUILD_DIR
#   BUILD_DIR: a configured build of the project (for its xclose tool).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-package.sh BUILD_DIR}
: "${DISPLAY:?check-package.sh needs DISPLAY: an X server to start the game on}"

source scripts/lib.sh
work=$(mktemp -d)
at_exit 'rm -rf "$work"'
fail() { echo "check-package: $*" >&2; exit 1; }

deb=$(scripts/package.sh | tail -n 1)
echo "check-package: $deb"

# lintian: errors fail; warnings and notes are shown.
lintian_status=0
lintian --fail-on error --display-info --pedantic "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian" || true
[ $lintian_status -eq 0 ] || fail "lintian reports errors on $deb"

root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
(cd "$root" && md5sum --check --quiet "$work/control/md5sums") || fail "the package's md5sums do not match its files"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kelvaro_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected name $deb"
[ -n "$(dpkg-deb -f "$deb" Depends | grep libsdl2)" ] || fail "no library dependencies computed"
test -x "$root/usr/games/kelvaro" || fail "no /usr/games/kelvaro"
grep -q "^License: MIT" "$root/usr/share/doc/kelvaro/copyright" || fail "the copyright file names no MIT license"
test -s "$root/usr/share/doc/kelvaro/changelog.gz" || fail "no changelog"
zcat "$root/usr/share/man/man6/kelvaro.6.gz" | grep -q "^\.SH KEYS" || fail "the manual page has no keys"

desktop=$root/usr/share/applications/kelvaro.desktop
desktop-file-validate "$desktop"
grep -qx "Exec=kelvaro" "$desktop" || fail "the packaged menu entry should run the bare name"

metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# Every icon size, each PNG as large as its folder says.
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kelvaro.png
  test -s "$png" || fail "no ${size}x${size} icon"
  python3 - "$png" "$size" <<'PY' || fail "the ${size}x${size} icon is not a ${size}x${size} PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
assert data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", data[16:24]) == (size, size)
PY
done

# The packaged binary starts, shows its window and ends with status 0 when
# asked to close.
xclose=$build/tests/tools/xclose
cmake --build "$build" -j2 --target xclose >/dev/null
"$root/usr/games/kelvaro" 2>"$work/stderr" &
game=$!
window=$(game_window $game)
if [ -z "$window" ]; then
  kill $game 2>/dev/null || true
  cat "$work/stderr" >&2
  fail "the packaged game showed no window"
fi
"$xclose" "$window"
ended $game || { kill -9 $game; fail "the packaged game did not end when its window was closed"; }
status=0
wait $game || status=$?
[ $status -eq 0 ] || { cat "$work/stderr" >&2; fail "the packaged game ended with status $status"; }

# Installed by hand: the menu entry runs the bare name from the standard
# prefixes, and the full path (quoted where the desktop format says so)
# from any other.
check_exec() {  # prefix, expected Exec value
  local prefix=$1 want=$2 dest=$work/install
  rm -rf "$dest"
  DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >/dev/null
  local entry=$dest$prefix/share/applications/kelvaro.desktop
  desktop-file-validate "$entry"
  local seen
  seen=$(grep "^Exec=" "$entry")
  [ "$seen" = "Exec=$want" ] || fail "installed under $prefix: expected Exec=$want, saw $seen"
  test -x "$dest$prefix/$bindir/kelvaro" || fail "installed under $prefix: no binary in $bindir"
  test -s "$dest$prefix/share/icons/hicolor/16x16/apps/kelvaro.png" || fail "installed under $prefix: no icon"
}
bindir=$(sed -n 's/^KELVARO_INSTALL_BINDIR:STRING=//p' "$build/CMakeCache.txt")
check_exec /usr/local kelvaro
check_exec /home/player/.local "/home/player/.local/$bindir/kelvaro"
check_exec '/opt/my games/50% "$off"' "\"/opt/my games/50%% \\\\\"\\\\\$off\\\\\"/$bindir/kelvaro\""

# And the menu really starts it: GLib (behind GNOME's and most menus) hides
# an entry whose command it cannot find, and the session's PATH may lack
# ~/.local/bin. Installed there, launched as a menu does, with a bare PATH.
home=$work/home
cmake --install "$build" --prefix "$home/.local" >/dev/null
PATH=/usr/bin:/bin gio launch "$home/.local/share/applications/kelvaro.desktop" 2>"$work/launch" ||
  { cat "$work/launch" >&2; fail "the menu entry installed under ~/.local does not start the game"; }
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  # What there is to know: the launcher's and the game's words, and
  # whether the game runs at all.
  cat "$work/launch" >&2
  pgrep -a -f "$home/.local/" >&2 || echo "check-package: no game process from ~/.local is running" >&2
  pkill -f "$home/.local/" || true  # nothing left holding this run's output open
  fail "the game started from the ~/.local menu entry showed no window"
fi
launched=$(xdotool getwindowpid "$window")
"$xclose" "$window"
ended "$launched" || { kill -9 "$launched"; fail "the game started from the menu entry did not close"; }
echo "check-package: the package and the installs are fine"
