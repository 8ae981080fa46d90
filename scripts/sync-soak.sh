#!/usr/bin/env bash
# The long soak of plonavir-sync against a Radicale of its own: seeds
# 1..SEEDS, ROUNDS rounds each, as many seeds at once as there are cores.
# Prints the figures summed; exits 1 when any seed met a mismatch (each one
# is told on standard error, with the folder its diary and server were kept in).
# Usage: scripts/sync-soak.sh SEEDS ROUNDS [--no-edge-spaces]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 2 || ! $1 =~ ^[1-9][0-9]*$ || ! $2 =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 SEEDS ROUNDS [--no-edge-spaces]" >&2
    exit 2
fi
build=${PLONAVIR_BUILD_DIR:-$root/build}
if [[ ! -f $build/CMakeCache.txt ]]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target plonavir-sync -j"$(nproc)" >/dev/null
exec /usr/bin/python3 "$root/tests/sync/soak.py" --bin "$build/bin" --schema "$root/data/schema.sql" \
    --seeds $(seq 1 "$1") --rounds "$2" --jobs "$(nproc)" "${@:3}"
