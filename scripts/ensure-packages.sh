#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Usage: ensure-packages.sh [extra packages...]
set -euo pipefail

packages=(cmake make g++ qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libsqlite3-dev libkf5calendarcore-dev
    libkf5dav-dev libkf5coreaddons-dev libkf5kio-dev qtkeychain-qt5-dev qttranslations5-l10n
    poppler-utils tzdata xvfb x11-utils openbox dbus at-spi2-core python3-pyatspi clang-format
    radicale xandikos python3-caldav openssl gnome-keyring python3-icalendar khal gnumeric "$@")
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
