#!/usr/bin/env bash
# Builds Плонавир and starts it in a diary folder.
# Usage: scripts/run.sh [DIARY_FOLDER]
# The folder defaults to the per-user data folder; a table.db is made there
# (with a small demo week) only when the folder has none.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# The window needs a desktop session; say so before a build of minutes.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set); Плонавир needs one" >&2
    exit 1
fi
"$root/scripts/ensure-packages.sh" run

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLONAVIR_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target plonavir plonavir-newdb plonavir-export plonavir-sync -j"$(nproc)"

diary=${1:-${XDG_DATA_HOME:-$HOME/.local/share}/plonavir}
mkdir -p "$diary"
[ -e "$diary/table.db" ] || "$root/build/bin/plonavir-newdb" --demo "$diary"
[ -e "$diary/image.ico" ] || cp "$root/data/icons/image.ico" "$diary/image.ico"

cd "$diary"
exec "$root/build/bin/plonavir"
