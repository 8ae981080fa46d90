#!/bin/sh
# Runs a command inside a private D-Bus session with gnome-keyring unlocked
# by a throwaway password. The services the session started (the keyring
# among them) are stopped by process id before it ends, so that none
# outlives the test.
set -u
if [ "${PLONAVIR_IN_SESSION:-}" != 1 ]; then
    PLONAVIR_IN_SESSION=1 exec dbus-run-session -- sh "$0" "$@"
fi
echo throwaway-unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
status=$?
for name in $(dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
    /org/freedesktop/DBus org.freedesktop.DBus.ListNames | sed -n 's/.*string "\(:[^"]*\)".*/\1/p'); do
    pid=$(dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null \
        | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
    [ -n "$pid" ] && [ "$pid" != "$$" ] && kill "$pid" 2>/dev/null
done
exit $status
