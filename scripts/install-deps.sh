#!/usr/bin/env bash
# Installs the Debian packages Kelvaro needs to build, play and test.
# Runs apt-get only for what is missing; uses sudo when not root.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libjpeg-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev dpkg-dev lintian appstream imagemagick libglib2.0-bin
  xvfb xdotool x11-utils libx11-dev libxext-dev desktop-file-utils time python3 openbox
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64
  weston xwayland libdecor-0-plugin-1-cairo libwayland-dev libdecor-0-dev libxkbcommon-dev
  mutter kwin-wayland kwin-style-breeze sway x11-xserver-utils dbus
  emscripten node-acorn brotli chromium firefox-esr webkit2gtk-driver
)
[ "${1:-}" = "--play" ] && packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libdecor-0-plugin-1-cairo libwayland-dev libdecor-0-dev libxkbcommon-dev
                                     libfontconfig-dev libjpeg-dev fonts-dejavu-core libx11-dev libxext-dev)

apt_install "${packages[@]}"
