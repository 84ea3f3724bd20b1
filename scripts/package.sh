#!/usr/bin/env bash
# Builds Kelvaro's Debian package: build-package/kelvaro_<version>_<arch>.deb
# (binary in /usr/games, menu entry, icons, software-centre data, manual
# page), built with Debian's own hardening flags. Prints the package's path.
# Install it with: sudo apt install ./build-package/kelvaro_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build-package
# Debian's flags: optimised, fortified, stack-protected, full RELRO, bind now.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
rm -f $dir/kelvaro_*.deb
# Packing builds only what the package holds, not the tests.
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build $dir -j2 --target installable >&2
(cd $dir && cpack -G DEB >&2)
ls $dir/kelvaro_*.deb
