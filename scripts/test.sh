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

# Then the UI-free areas once more under AddressSanitizer and UndefinedBehaviorSanitizer (with
# float-cast-overflow, which g++ leaves out of `undefined`), leaks included, in their own unity
# build (several files compiled as one) at -O1 with line tables and assertions on, without the
# built assets and the benchmarks (one replaces malloc). Each test executable runs as one process
# there. PLOVERMINT_SANITIZED chooses how much (cold, without ccache, -j3):
#   decoders: the tests of every decoder of outside input and every fuzz corpus replay (target
#            decoder_tests, label `decoders`); about 750 CPU-seconds to build and 30 to test;
#   all (or 1, the default, and what CI runs): every UI-free test as well (target ui_free_tests,
#            labels `decoders`, `ui_free`); about 1,400 CPU-seconds to build and 50 to test, some
#            12 minutes on 2 cores, 5 more than `decoders`. CI's machine has run the install,
#            the normal build and its tests in under 15 minutes;
#   0: none.
set_name="${PLOVERMINT_SANITIZED:-all}"
case "$set_name" in
    decoders) target=decoder_tests labels='^decoders$' ;;
    all | 1) target=ui_free_tests labels='^(decoders|ui_free)$' ;;
    0 | none) exit 0 ;;
    *) echo "test.sh: PLOVERMINT_SANITIZED is decoders, all or 0, not '$set_name'" >&2; exit 2 ;;
esac
sanitized="${PLOVERMINT_SANITIZE_BUILD_DIR:-$build-asan}"
PLOVERMINT_BUILD_DIR="$sanitized" PLOVERMINT_SANITIZE=1 PLOVERMINT_BUILD_TYPE=Debug \
    PLOVERMINT_CMAKE_ARGS="-DPLOVERMINT_BENCH=OFF -DPLOVERMINT_ASSETS=OFF -DCMAKE_UNITY_BUILD=ON \
        -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 ${PLOVERMINT_CMAKE_ARGS:-}" \
    "$root/scripts/build.sh" --target "$target"
t4=$(date +%s); phase "sanitized build ($set_name)" $((t4 - t3))
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
    ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" --timeout 600 -L "$labels"
t5=$(date +%s); phase "sanitized tests ($set_name)" $((t5 - t4))
