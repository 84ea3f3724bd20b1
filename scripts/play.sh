#!/usr/bin/env bash
# Builds Kelvaro and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --play
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kelvaro
exec build/app/kelvaro
