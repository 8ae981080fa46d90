#!/usr/bin/env bash
# Renders both tabs on a fresh demo diary into docs/screenshots/ (no display needed).
# Usage: scripts/screenshots.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh"
cmake -S "$root" -B "$root/build" -DPLONAVIR_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target plonavir-newdb plonavir-screenshot -j"$(nproc)"

diary=$(mktemp -d)
trap 'rm -rf "$diary"' EXIT
"$root/build/bin/plonavir-newdb" --demo "$diary" >/dev/null
cp "$root/data/icons/image.ico" "$diary/"
cd "$diary"
"$root/build/bin/plonavir-screenshot" "$root/docs/screenshots"
echo "Written: $root/docs/screenshots/timetable.png, notes.png"
