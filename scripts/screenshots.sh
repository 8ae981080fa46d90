#!/usr/bin/env bash
# Renders both tabs on a fresh demo diary into docs/screenshots/ (no display
# needed), and the window on a 1366 × 768 laptop screen under Xvfb with openbox.
# Usage: scripts/screenshots.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" run -- xvfb openbox x11-utils
cmake -S "$root" -B "$root/build" -DPLONAVIR_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target plonavir-newdb plonavir-screenshot -j"$(nproc)"

diary=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$diary"
}
trap cleanup EXIT
"$root/build/bin/plonavir-newdb" --demo "$diary" >/dev/null
cp "$root/data/icons/image.ico" "$diary/"
cd "$diary"
"$root/build/bin/plonavir-screenshot" "$root/docs/screenshots"

# A server of our own on a free display.
mkfifo "$diary/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1366x768x24 3>"$diary/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <"$diary/display"
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$root/build/bin/plonavir-screenshot" --screen "$root/docs/screenshots/laptop-1366x768.png"
echo "Written: $root/docs/screenshots/timetable.png, notes.png, laptop-1366x768.png"
