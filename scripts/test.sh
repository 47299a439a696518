#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Prints the seconds each
# phase took. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen

phase() { printf 'test.sh: %s took %ss\n' "$1" "$2"; }

t0=$(date +%s)
"$root/scripts/install-deps.sh"
t1=$(date +%s); phase "install" $((t1 - t0))

"$root/scripts/build.sh"
t2=$(date +%s); phase "build" $((t2 - t1))

jobs="$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
t3=$(date +%s); phase "tests" $((t3 - t2))

# With PLOVERMINT_SANITIZED=1: the UI-free areas once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, leaks included; only their libraries and tests are compiled, and no
# benchmark (one replaces malloc). Off by default: cold, it takes about 9 minutes on 8 cores, which
# would take the whole run past its budget on a 2-core machine.
if [ "${PLOVERMINT_SANITIZED:-0}" = "1" ]; then
    sanitized="${PLOVERMINT_SANITIZE_BUILD_DIR:-$build-asan}"
    PLOVERMINT_BUILD_DIR="$sanitized" PLOVERMINT_SANITIZE=1 \
        PLOVERMINT_CMAKE_ARGS="-DPLOVERMINT_BENCH=OFF ${PLOVERMINT_CMAKE_ARGS:-}" \
        "$root/scripts/build.sh" --target ui_free_tests
    t4=$(date +%s); phase "sanitized build" $((t4 - t3))
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
        ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" --timeout 600 -L '^ui_free$'
    t5=$(date +%s); phase "sanitized tests" $((t5 - t4))
fi
