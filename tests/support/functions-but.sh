#!/bin/sh
# Runs a Qt Test suite with every test function but the ones named, so that
# one suite can be split into ctest entries without a function falling
# between them when a new one is added.
# Usage: functions-but.sh SUITE FUNCTION... [-- other Qt Test options]
set -eu
suite=$1
shift
skip=" "
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    skip="$skip$1 "
    shift
done
[ $# -gt 0 ] && shift
run=""
for function in $("$suite" -functions | sed -n 's/()$//p'); do
    case $skip in
    *" $function "*) ;;
    *) run="$run $function" ;;
    esac
done
[ -n "$run" ] || { echo "functions-but.sh: no function left to run in $suite" >&2; exit 1; }
# shellcheck disable=SC2086 # one word per function
exec "$suite" $run "$@"
