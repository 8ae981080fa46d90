#!/bin/sh
# Runs a command with a fresh, private XDG_RUNTIME_DIR under /tmp, removed
# afterwards. The secret store and the session bus put their sockets there,
# and a socket's path holds at most 107 bytes: a runtime folder inside a
# deep build folder would be too long for them.
set -u
XDG_RUNTIME_DIR=$(mktemp -d /tmp/plonavir-run.XXXXXX) || exit 1
export XDG_RUNTIME_DIR
"$@"
status=$?
rm -rf "$XDG_RUNTIME_DIR"
exit $status
