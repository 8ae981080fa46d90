#!/bin/sh
# Runs a command on a private D-Bus session bus of its own, as a desktop
# session gives one (KIO's kiod5 and its password server are started on it
# when asked for). The session's first process is made a child subreaper,
# so that services that detach from the bus daemon stay inside the tree the
# bench measures. Usage: on-private-bus.sh COMMAND [ARGS...]
set -eu
# The bus starts its services with its own environment: without a screen,
# kiod5 (KIO's password server) must be told to use none.
export QT_QPA_PLATFORM=offscreen
exec python3 -c '
import ctypes, os, sys
ctypes.CDLL(None).prctl(36, 1)  # PR_SET_CHILD_SUBREAPER, kept across exec
os.execvp("dbus-run-session", ["dbus-run-session", "--"] + sys.argv[1:])
' "$@"
