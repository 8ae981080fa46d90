#!/usr/bin/env bash
# Builds plonavir-bench (Release; of the tests only the sync kit it links)
# and runs it on generated diaries.
# Usage: scripts/bench.sh [--notes=1000,10000,50000] [Google Benchmark flags]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" bench
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release \
    -DPLONAVIR_BUILD_TESTS=ON -DPLONAVIR_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-bench" --target plonavir-bench -j"$(nproc)"
cd "$(mktemp -d)"
exec "$root/build-bench/bin/plonavir-bench" "$@"
