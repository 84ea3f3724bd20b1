#!/usr/bin/env bash
# Checks what a release hands out: runs scripts/release.sh, then expects in
# its folder exactly the Debian package, the Windows zip and installer, the
# site's zip and, where the browser build made them, the game in one page
# and the portals' zip; each the same bytes as the build's own, the site's
# zip every file of build-web/site/ at its root, the package's version the
# folder's, and SHA256SUMS naming every other file and checking with
# sha256sum -c.
# Usage: scripts/check-release.sh [--reused]
#   --reused  the builds are up to date (scripts/test.sh has just made them):
#             fail if the release compiles or links any of the games anew
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check-release: $*" >&2; exit 1; }

games=(build-package/app/kelvaro build-windows/app/kelvaro.exe build-web/app/kelvaro.wasm)
stamps() { stat -c '%n %y' "${games[@]}" 2>/dev/null || true; }
before=$(stamps)
started=$SECONDS
out=$(scripts/release.sh)
echo "check-release: $out made in $((SECONDS - started)) s"
if [ "${1:-}" = --reused ] && [ "$(stamps)" != "$before" ]; then
  fail "release.sh built a game anew instead of taking the build at hand:"$'\n'"$before"$'\n'"now:"$'\n'"$(stamps)"
fi

version=${out#dist/}
deb=kelvaro_${version}_$(dpkg --print-architecture).deb
# Each file of the release beside the build's file it must be a copy of.
declare -A source=(
  [$deb]=build-package/$deb
  [kelvaro-$version-windows-x64.zip]=build-windows/kelvaro-$version-windows-x64.zip
  [kelvaro-$version-windows-x64-setup.exe]=build-windows/kelvaro-$version-windows-x64-setup.exe
  [kelvaro-$version.html]=build-web/kelvaro.html
  [kelvaro-$version-html5.zip]=build-web/kelvaro-$version-html5.zip
)
site_zip=kelvaro-$version-site.zip

expected=$(printf '%s\n' "${!source[@]}" "$site_zip" | LC_ALL=C sort)
found=$(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "$out holds"$'\n'"$found"$'\n'"instead of"$'\n'"$expected"
for name in "${!source[@]}"; do
  cmp -s "$out/$name" "${source[$name]}" || fail "$out/$name is not a copy of ${source[$name]}"
done

deb_version=$(dpkg-deb -f "$out/$deb" Version)
[ "$deb_version" = "$version" ] || fail "the package is version $deb_version, its folder $out"

python3 - "$out/$site_zip" build-web/site <<'PY' || fail "$site_zip is not build-web/site/ as it is"
import pathlib, sys, zipfile
site = pathlib.Path(sys.argv[2])
files = {str(p.relative_to(site)): p.read_bytes() for p in site.rglob("*") if p.is_file()}
with zipfile.ZipFile(sys.argv[1]) as z:
    packed = {name: z.read(name) for name in z.namelist()}
assert "index.html" in packed, "no index.html at the zip's root"
assert packed.keys() == files.keys(), sorted(packed.keys() ^ files.keys())
assert all(packed[name] == files[name] for name in files), "a file differs"
PY

test -s "$out/SHA256SUMS" || fail "no $out/SHA256SUMS"
listed=$(awk '{print $2}' "$out/SHA256SUMS" | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "SHA256SUMS lists"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
(cd "$out" && sha256sum -c --quiet --strict SHA256SUMS) || fail "$out/SHA256SUMS does not check"
echo "check-release: $out holds $(wc -l <<<"$expected") files and their sums"
