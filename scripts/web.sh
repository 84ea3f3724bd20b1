#!/usr/bin/env bash
# Kelvaro in a browser: builds the static site (WebAssembly with threads and
# without, the page, the service worker, compressed copies) into
# build-web/site/, the game in one file that plays opened from the disk
# (build-web/kelvaro.html) and the site as a zip for game portals
# (build-web/kelvaro-VERSION-html5.zip), and serves the site on 127.0.0.1
# with the isolation headers threads need.
# Usage: scripts/web.sh [--build | --serve | --test | --screenshot [OUT.png] | --bench]
#   (none)        build, then serve and print the address
#   --build       install what is missing and build build-web/site/, the one file and the zip
#   --serve       serve build-web/site/ as it is
#   --test        build, then play it in headless Chromium, Firefox and WebKit (tests/web/)
#   --screenshot  build, then take docs/web-screenshot.png from a played page
#   --bench       build, then measure it (bench/web_measure.mjs)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
build=build-web
one_thread_build=build-web-one-thread  # the build without threads: a folder of its own
site=$build/site

source scripts/lib.sh

install_deps() {
  # Debian's emscripten; its tools need Debian's acorn for Node.js.
  apt_install emscripten node-acorn cmake zlib1g-dev g++ brotli zip
  command -v npm >/dev/null || apt_install nodejs npm
  case "$mode" in
    --test) apt_install chromium firefox-esr webkit2gtk-driver xvfb ;;
    --screenshot | --bench) apt_install chromium ;;
  esac
  # The tests' browser driver, as the lock file pins it; puppeteer-core
  # never downloads a browser.
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  fi
}

# Emscripten's tools run on the Node.js at hand; Debian keeps acorn here.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs:/usr/lib/nodejs

build_site() {
  emcmake cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build $build -j2 --target kelvaro web_icons "$@"
  # The same game without threads, for pages that cannot be isolated; and
  # in one file, the WebAssembly inside the script.
  emcmake cmake -S . -B $one_thread_build -DCMAKE_BUILD_TYPE=Release -DKELVARO_WEB_THREADS=OFF >/dev/null
  cmake --build $one_thread_build -j2 --target kelvaro kelvaro_one_file
  rm -rf $site
  mkdir -p $site
  cp $build/app/kelvaro.js $build/app/kelvaro.wasm $build/app/kelvaro.worker.js $site/
  cp $one_thread_build/app/kelvaro-one-thread.js $one_thread_build/app/kelvaro-one-thread.wasm $site/
  cp platform/web/page/{index.html,page.js,page.css,manifest.webmanifest,_headers} $site/
  # The icons, drawn by the build: the tab's before the game starts (the
  # same drawing as the window's) and the web app's.
  cp $build/assets/icons/32x32/apps/kelvaro.png $site/favicon.png
  cp $build/assets/web/*.png $site/
  stamp_service_worker
  compress_site $site
  echo "Built $site/ ($(du -sb --exclude='*.gz' --exclude='*.br' $site | cut -f1) bytes, $(cat $site/*.br | wc -c) bytes as brotli): copy it to any web host."
}

# The service worker keeps every file of the site under a version named
# by their digest and its own: a new build is a new version. Beside each
# file's name, its own digest, which the service worker checks each copy
# against.
stamp_service_worker() {
  local files version list
  files=$(cd $site && find . -type f ! -name _headers -printf '%P\n' | LC_ALL=C sort)
  version=$( (cd $site && cat $files) | cat - platform/web/page/service-worker.js | sha256sum | cut -c1-16)
  list=$(cd $site && printf "['./', '%s']" "$(sha256sum index.html | cut -c1-64)" &&
         sha256sum $files | while read -r digest name; do printf ", ['%s', '%s']" "$name" "$digest"; done)
  sed -e "s|^const version = .*|const version = '$version';|" -e "s|^const files = .*|const files = [$list];|" \
    platform/web/page/service-worker.js > $site/service-worker.js
}

# Compressed copies beside each file that gains from it, for hosts that
# serve them as they are (scripts/web-serve.mjs does).
compress_site() {
  local file
  for file in "$1"/*; do
    case "$file" in *.png | */_headers) continue ;; esac
    gzip -9 -k -n "$file"
    brotli -q 11 -k "$file"
  done
}

# The game in one file, kelvaro.html: the page with its stylesheet, script
# and icon, and the one-thread game with its WebAssembly inside, all in it.
# A copy beside the site's page, whose sentence opened from the disk links
# to it. (After the service worker's list: a host's visitors play the site.)
build_one_file_page() {
  node scripts/web-one-file.mjs platform/web/page $site/favicon.png $one_thread_build/app/kelvaro-one-file.js $build/kelvaro.html
  cp $build/kelvaro.html $site/
  echo "Built $build/kelvaro.html ($(stat -c %s $build/kelvaro.html) bytes): it plays opened as a file."
}

# The site for game portals, index.html at the zip's root, both builds. Not
# in it: the compressed copies (a portal serves its own), _headers (a portal
# sends its own headers: the isolation it gives the frame is its option)
# and the service worker (inside another site's frame the page registers
# none: no offline play there, nor a second download of every file).
build_portal_zip() {
  local version zip
  version=$(sed -n 's/^project(kelvaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  zip=$PWD/$build/kelvaro-$version-html5.zip
  rm -f "$zip"
  (cd $site && find . -type f ! -name '*.gz' ! -name '*.br' ! -name _headers ! -name service-worker.js -printf '%P\n' |
     LC_ALL=C sort | zip -q -X -@ "$zip")
  echo "Built $build/kelvaro-$version-html5.zip ($(stat -c %s "$zip") bytes): upload it to a game portal."
}

# The site again with the copy of the game whose workers cannot start
# threads (tests/web/CMakeLists.txt), for the test of a failure inside it.
build_failing_site() {
  build_site kelvaro_failing_threads
  rm -rf $build/site-failing-threads
  cp -r $site $build/site-failing-threads
  cp $build/tests/web/failing-threads/kelvaro.{js,wasm,worker.js} $build/site-failing-threads/
  rm $build/site-failing-threads/*.{gz,br}
  compress_site $build/site-failing-threads
}

case "$mode" in
  --build) install_deps; build_site; build_one_file_page; build_portal_zip ;;
  --serve) exec node scripts/web-serve.mjs $site ;;
  --test)
    install_deps
    build_failing_site
    build_one_file_page
    build_portal_zip
    node --test --test-concurrency=1 tests/web/
    ;;
  --screenshot)
    install_deps
    build_site
    node tests/web/screenshot.mjs "${2:-docs/web-screenshot.png}"
    ;;
  --bench)
    install_deps
    build_site
    build_one_file_page
    node bench/web_measure.mjs
    ;;
  "") install_deps; build_site; exec node scripts/web-serve.mjs $site ;;
  *) sed -n '2,15p' "$0" >&2; exit 2 ;;
esac
