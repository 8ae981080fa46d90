#!/usr/bin/env bash
# Installs the Debian packages of the named lists, when any is missing.
# Usage: ensure-packages.sh LIST... [-- extra packages...]
#   run    what building and running the program needs
#   test   what the tests need besides (the build, servers, readers, Xvfb)
#   bench  what plonavir-bench needs besides
set -euo pipefail

# Building and running: the compiler, Qt, KDE's calendar library,
# the secret store's client, Qt's Russian texts, the zone data the calendar
# export reads.
run=(cmake make g++ qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libsqlite3-dev libkf5calendarcore-dev
    libkf5coreaddons-dev qtkeychain-qt5-dev qttranslations5-l10n tzdata
    libxlsxwriter-dev)
# The tests: the readers of what the program writes, the CalDAV servers and
# clients, X servers and a window manager, a private D-Bus with a screen
# reader's bus and a secret store, the format check.
test=(poppler-utils xvfb x11-utils openbox dbus at-spi2-core python3-pyatspi clang-format
    radicale xandikos python3-caldav vdirsyncer openssl gnome-keyring libsecret-tools python3-icalendar khal calcurse
    gnumeric python3-openpyxl libreoffice-calc-nogui)
# The bench: Google Benchmark, the servers its sync runs against, vdirsyncer
# as the client beside it, and a session bus to run it on.
bench=(libbenchmark-dev radicale xandikos python3-caldav vdirsyncer dbus)

packages=()
while [ $# -gt 0 ]; do
    case $1 in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${run[@]}" "${test[@]}") ;;
    bench) packages+=("${run[@]}" "${bench[@]}") ;;
    --)
        shift
        packages+=("$@")
        break
        ;;
    *)
        echo "ensure-packages: no list named '$1' (run, test, bench)" >&2
        exit 2
        ;;
    esac
    shift
done
if [ ${#packages[@]} -eq 0 ]; then
    echo "usage: ensure-packages.sh run|test|bench... [-- packages...]" >&2
    exit 2
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
