#!/usr/bin/env bash
# Checks every C++ file of the tree against the repository's .clang-format
# (clang-format 14) and fails, naming each file that is off. Changes nothing.
# Usage: scripts/check-format.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format is not installed (scripts/ensure-packages.sh test installs it)" >&2
    exit 2
fi

off=()
while IFS= read -r -d '' file; do
    "$format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || off+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- \
    'src/*.cpp' 'src/*.h' 'apps/*.cpp' 'apps/*.h' 'tools/*.cpp' 'tools/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

if [ ${#off[@]} -ne 0 ]; then
    echo "check-format: ${#off[@]} file(s) differ from .clang-format; run clang-format -i on:" >&2
    printf '  %s\n' "${off[@]}" >&2
    exit 1
fi
