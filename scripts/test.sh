#!/usr/bin/env bash
# Builds Плонавир with its tests and runs every test headless.
# Usage: scripts/test.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S "$root" -B "$root/build-tests" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-tests" -j"$jobs"
ctest --test-dir "$root/build-tests" --output-on-failure --timeout 600 -j"$jobs"
