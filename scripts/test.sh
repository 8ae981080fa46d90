#!/usr/bin/env bash
# Builds Плонавир with its tests and runs every test headless, first in a
# plain debug build, then again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run).
# Usage: scripts/test.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# A compiler cache, where one is installed, makes a repeated run cheap.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

run_suite() { # build-dir, extra cmake options...
    local build=$1
    shift
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" "$@" >/dev/null
    cmake --build "$build" -j"$jobs"
    # Each suite's time limit is its own (tests/CMakeLists.txt).
    ctest --test-dir "$build" --output-on-failure -j"$jobs" | tee "$build/ctest.out"
    # The figures the fault tests print: cases, faults, crashes, rows lost.
    grep -h 'QINFO' "$build/Testing/Temporary/LastTest.log" | sed 's/^QINFO *: [^ ]* //' || true
    # ctest's own verdict stays the last word.
    grep -E '^[0-9]+% tests passed' "$build/ctest.out"
}

echo "== tests =="
run_suite "$root/build-tests"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
# Without GLX on X servers: Mesa's driver, unloaded at exit, leaves blocks
# LeakSanitizer can no longer see held, nor name. The window draws no GL.
export QT_XCB_GL_INTEGRATION=none
run_suite "$root/build-asan" -DPLONAVIR_SANITIZE=ON
