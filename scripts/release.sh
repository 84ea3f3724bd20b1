#!/usr/bin/env bash
# Gathers everything a release hands out into dist/<version>/, the version
# being project(kelvaro VERSION ...) in CMakeLists.txt:
#   kelvaro_<version>_<arch>.deb              the Debian package (scripts/package.sh)
#   kelvaro-<version>-windows-x64.zip         the Windows folder to unpack (scripts/windows.sh --package)
#   kelvaro-<version>-windows-x64-setup.exe   the Windows installer
#   kelvaro-<version>-site.zip                build-web/site/ to unpack on a web host (scripts/web.sh --build)
#   kelvaro-<version>.html                    the game in one file, to open from disk (scripts/web.sh --build)
#   kelvaro-<version>-html5.zip               the upload for game portals (scripts/web.sh --build)
#   SHA256SUMS                                check them with: cd dist/<version> && sha256sum -c SHA256SUMS
# Each build is the one its own script makes, and those scripts build only
# what changed since their last run: after scripts/test.sh this links
# nothing anew, it packs and copies. Installs what the builds need if missing.
# Usage: scripts/release.sh   (prints the folder)
set -euo pipefail
[ $# -eq 0 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(kelvaro VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no project(kelvaro VERSION x.y.z) in CMakeLists.txt" >&2; exit 1; }
out=dist/$version

# The builds' chatter goes to stderr; stdout is left for the folder's name.
deb=$(scripts/package.sh | tail -n 1)
scripts/windows.sh --package >&2
scripts/web.sh --build >&2

rm -rf "$out"
mkdir -p "$out"
cp "$deb" "$out/"
cp build-windows/kelvaro-$version-windows-x64.zip build-windows/kelvaro-$version-windows-x64-setup.exe "$out/"

# The site as it is, with the .gz and .br copies beside its files: a host
# that serves them as they are (nginx's gzip_static and brotli_static)
# sends the game in a third of its size, and one that compresses by
# itself just never sends them. The files sit at the zip's root, to be
# unpacked into the site's folder on the host.
site=build-web/site
(cd $site && find . -type f -printf '%P\n' | LC_ALL=C sort |
   xargs cmake -E tar cf "$OLDPWD/$out/kelvaro-$version-site.zip" --format=zip --)

cp build-web/kelvaro.html "$out/kelvaro-$version.html"
cp build-web/kelvaro-$version-html5.zip "$out/"

sums=$(cd "$out" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum --)
printf '%s\n' "$sums" > "$out/SHA256SUMS"
echo "release: $(ls "$out" | wc -l) files, $(du -sk "$out" | cut -f1) KB" >&2
echo "$out"
