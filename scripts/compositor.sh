#!/usr/bin/env bash
# Runs one Wayland compositor nested in the X server DISPLAY names, in the
# foreground, with XWayland beside it: weston, mutter, kwin or sway. Its
# one output is WIDTHxHEIGHT points at SCALE (1 unless given; weston takes
# whole numbers alone), shown in an X window at the screen's top-left.
# Once it takes clients it writes DIR/ready, three lines: the Wayland
# socket's path, XWayland's display and that display's XAUTHORITY (empty
# when it needs none); sway's IPC socket lies in DIR as sway-ipc.*.sock.
# Each runs as one process group: to end it, with all it started
# (XWayland, its session bus), signal the group (setsid starts one).
# Usage: scripts/compositor.sh NAME DIR WIDTHxHEIGHT [SCALE]
set -euo pipefail
name=$1 dir=$2 size=$3 scale=${4:-1}
width=${size%x*} height=${size#*x}
# The output in the screen's own pixels, for those that take it so.
pixels=$(awk -v w="$width" -v h="$height" -v s="$scale" 'BEGIN { printf "%dx%d", w * s + 0.5, h * s + 0.5 }')
mkdir -p "$dir"
chmod 700 "$dir"  # a private XDG_RUNTIME_DIR, as each compositor wants
rm -f "$dir/ready"

# The command a compositor runs once its XWayland is set up: it tells
# XWayland's display and authority, and lives as long as the compositor
# (mutter ends with the command it was given), whose process this shell
# becomes (exec).
tell="printf '%s\n%s\n' \"\$DISPLAY\" \"\${XAUTHORITY:-}\" > '$dir/xwayland' && while kill -0 $$ 2>/dev/null; do sleep 1; done"

# ready: the socket and what `tell` wrote, once both are there (by a
# watcher of the compositor's own group, which ends with it).
announce() {
  local socket=$1
  (
    for _ in $(seq 600); do
      if [ -S "$socket" ] && [ -s "$dir/xwayland" ]; then
        { echo "$socket"; cat "$dir/xwayland"; } > "$dir/ready.new" && mv "$dir/ready.new" "$dir/ready"
        exit 0
      fi
      sleep 0.1
    done
  ) &
}

case $name in
weston)
  # weston says XWayland's display in its log; it needs no authority.
  (
    for _ in $(seq 600); do
      shown=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/weston.log" 2>/dev/null | head -1)
      [ -n "$shown" ] && { printf '%s\n\n' "$shown" > "$dir/xwayland"; exit 0; }
      sleep 0.1
    done
  ) &
  announce "$dir/wayland"
  XDG_RUNTIME_DIR=$dir exec weston --backend=x11-backend.so --use-pixman --xwayland --socket=wayland \
    --width="$width" --height="$height" --scale="$scale" --idle-time=0 --log="$dir/weston.log"
  ;;
mutter)
  # mutter's nested output is a dummy monitor of the size and scale its
  # debugging variables give; it wants a session bus.
  announce "$dir/wayland"
  XDG_RUNTIME_DIR=$dir MUTTER_DEBUG_DUMMY_MODE_SPECS=$pixels MUTTER_DEBUG_DUMMY_MONITOR_SCALES=$scale \
    exec dbus-run-session -- mutter --nested --wayland --wayland-display=wayland -- sh -c "$tell"
  ;;
kwin)
  # kwin_wayland carries a file capability that a container may not
  # grant; a copy without it runs the same.
  cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
  # A configuration of its own, not the user's: a window moves by Meta
  # (Super) and the left button held on it, and at a whole scale Breeze
  # frames it all round (its desktop is black, as is the room beside the
  # game's scene). At a fractional one the sides stay bare, as by default:
  # a border of whole points may put the client area between the screen's
  # pixels, and KWin would then resample the whole window.
  mkdir -p "$dir/config"
  borders='[org.kde.kdecoration2]\nBorderSize=Normal\nBorderSizeAuto=false\n'
  case $scale in *.*) borders='' ;; esac
  printf "[MouseBindings]\nCommandAllKey=Meta\nCommandAll1=Move\n$borders" > "$dir/config/kwinrc"
  announce "$dir/wayland"
  XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config exec dbus-run-session -- "$dir/kwin_wayland" --x11-display "$DISPLAY" --socket wayland \
    --xwayland --width "$width" --height "$height" --scale "$scale" "sh -c $(printf %q "$tell")"
  ;;
sway)
  # sway will not run as root: it runs as an ordinary user of its own,
  # which owns DIR. Every window floats, as on the other desktops.
  user=kelvaro-test
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  chown "$user" "$dir"
  # Its XWayland lets in that user alone: root (the tests, the game) too.
  cat > "$dir/sway.conf" <<EOF
output * resolution $pixels scale $scale
xwayland enable
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
exec sh -c "xhost +si:localuser:root >/dev/null && $tell"
EOF
  # sway names its socket wayland-N, the first free N in DIR.
  (
    for _ in $(seq 600); do
      for socket in "$dir"/wayland-*; do
        [ -S "$socket" ] && { ln -sf "$socket" "$dir/wayland"; exit 0; }
      done
      sleep 0.1
    done
  ) &
  announce "$dir/wayland"
  XDG_RUNTIME_DIR=$dir WLR_BACKENDS=x11 WLR_RENDERER=pixman WLR_X11_OUTPUTS=1 \
    exec setpriv --reuid="$user" --regid="$user" --clear-groups -- env -u WAYLAND_DISPLAY sway -c "$dir/sway.conf"
  ;;
*)
  echo "compositor.sh: no compositor called \"$name\" (weston, mutter, kwin, sway)" >&2
  exit 2
  ;;
esac
