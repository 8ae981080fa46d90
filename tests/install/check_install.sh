#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# programs, launcher, menu entry, icons and AppStream data; then runs the
# launcher twice to see it make a diary once and never replace it.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
expect() { [ -e "$prefix/$1" ] || fail "missing $1"; }

for program in plonavir plonavir-newdb plonavir-export plonavir-sync plonavir-launcher; do
    expect "bin/$program"
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
expect share/applications/ru.plonavir.Plonavir.desktop
expect share/metainfo/ru.plonavir.Plonavir.metainfo.xml
expect share/plonavir/image.ico
for size in 16 24 32 48 64 128 256; do
    expect "share/icons/hicolor/${size}x${size}/apps/plonavir.png"
done

desktop="$prefix/share/applications/ru.plonavir.Plonavir.desktop"
grep -qx 'Name=Плонавир' "$desktop" || fail "desktop entry has no Russian name"
grep -q '^Comment=' "$desktop" || fail "desktop entry has no comment"
grep -qx 'Categories=Education;' "$desktop" || fail "desktop entry is not in Education"
grep -qx 'Exec=plonavir-launcher' "$desktop" || fail "desktop entry does not start the launcher"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$prefix/share/metainfo/ru.plonavir.Plonavir.metainfo.xml" \
    || fail "metainfo does not name the licence"
grep -qx 'License: GPL-3+' "$prefix/share/doc/plonavir/copyright" || fail "no Debian copyright file naming GPL-3+"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/ru.plonavir.Plonavir.metainfo.xml" >/dev/null \
        || fail "appstreamcli validate"
fi

# The launcher: first run makes the diary, the second keeps it.
export XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
diary="$XDG_DATA_HOME/plonavir"
timeout 5 "$prefix/bin/plonavir-launcher" >/dev/null 2>&1 || [ $? -eq 124 ] || fail "launcher failed"
[ -s "$diary/table.db" ] || fail "launcher made no diary"
[ -f "$diary/image.ico" ] || fail "launcher did not copy the icon"
cp "$diary/table.db" "$work/before.db"
timeout 5 "$prefix/bin/plonavir-launcher" >/dev/null 2>&1 || [ $? -eq 124 ] || fail "launcher failed again"
cmp -s "$diary/table.db" "$work/before.db" || fail "second start changed the diary"

# The installed plonavir-export backs the diary up and leaves it as it was.
"$prefix/bin/plonavir-export" copy "$work/backup.db" --diary "$diary/table.db" || fail "plonavir-export copy failed"
[ -s "$work/backup.db" ] || fail "plonavir-export made no copy"
cmp -s "$diary/table.db" "$work/before.db" || fail "plonavir-export changed the diary"
if "$prefix/bin/plonavir-export" copy "$work/backup.db" --diary "$diary/table.db" 2>/dev/null; then
    fail "plonavir-export replaced a file without --force"
fi

echo "install tree: 1 passed, 0 failed"
