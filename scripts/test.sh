#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Prints, for each phase, its
# wall time and the CPU-seconds it used (user + system of all its processes), and the total: a
# run on any machine gives the time on two cores as about CPU-seconds / 2. Exits non-zero on any
# failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen

cpu_total=0
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
# phase <name> <command...>: runs the command in a subshell whose `times` (getrusage of its
# waited-for children: the compilers under ninja, the test processes under ctest) gives the
# phase's CPU-seconds.
phase() {
    local name="$1" start="$EPOCHREALTIME" status=0
    shift
    (set +e; "$@"; status=$?; times >"$times_file"; exit "$status") || status=$?
    local wall cpu
    wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
    cpu=$(tail -n 1 "$times_file" | awk '{
        s = 0
        for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] }
        printf "%.0f", s }')
    cpu_total=$((cpu_total + ${cpu:-0}))
    printf 'test.sh: %s took %ss wall, %s CPU-seconds\n' "$name" "$wall" "${cpu:-?}"
    return "$status"
}

# How much the sanitized pass below runs (PLOVERMINT_SANITIZED): what it runs, the plain build
# leaves to it.
set_name="${PLOVERMINT_SANITIZED:-all}"
case "$set_name" in
    decoders | ui_free | all | 1 | 0 | none) ;;
    *) echo "test.sh: PLOVERMINT_SANITIZED is decoders, ui_free, all or 0, not '$set_name'" >&2
        exit 2 ;;
esac
phase "install" "$root/scripts/install-deps.sh"
# A CI run builds a fresh clone: the compiler cache could only miss, and filling it costs a
# preprocessor run per file and a second copy of every object on the disk.
if [[ -n "${CI:-}" ]]; then
    export CCACHE_DISABLE=1
fi
# The benchmarks are built by a plain build (README), not here: CI never runs them. Each test
# program runs as one CTest test: one process per test would cost ~3,000 program start-ups. A
# cold build reads each header once per unity batch, so this one makes larger batches than a
# build made to be edited (the views 100 files, the other libraries 128, the tests 64, against 8,
# 16 and 32: four batches of views as one cost 43 % less, and the views in two batches instead of
# seven a fifth less; the app state's 101 files in one batch instead of two, 14 % less; the
# studies, which nothing here times, one batch instead of file by file: a third of the CPU
# time; the test programs below the views 96, so that the app state's 93 files are one batch: 91
# CPU-seconds where two took 101), and goes without debug information: a failing test names its
# file and line itself, and line tables cost a tenth of the test programs' compile time.
batches="-DPLOVERMINT_UNITY_BATCH_VIEWS=100 -DPLOVERMINT_UNITY_BATCH_LIBRARIES=128 \
    -DPLOVERMINT_UNITY_BATCH_TESTS=64 -DPLOVERMINT_UNITY_BATCH_STATE_TESTS=96"
# g++ collects its garbage each time its heap has doubled from 128 MB; a test program's batch
# allocates some 2.7 GB, and those collections were a tenth of its compile. With a 1 GB floor a
# batch needs at most one, and a compiler up to about 2.2 GB instead of 1.7 (a batch of 100
# views 2.7 GB), so the build runs no more compilers at once than 2.8 GB each fit in the free
# memory.
heap="--param=ggc-min-heapsize=1048576"
build_jobs=$(awk -v cores="$(nproc)" '/^MemAvailable:/ {
    j = int($2 / 2800000); if (j > cores + 2) j = cores + 2; if (j < 1) j = 1; print j }' /proc/meminfo)
# The libraries and servers compile at -O1 (the studies keep -O2): a third less than -O2, with
# tests no slower. -O1 alone would skip the analyses behind some of g++'s warnings (value
# ranges: -Warray-bounds; strict aliasing; erroneous paths: -Wreturn-local-addr) and warn where
# -O2 sees no fault (std::sort of records with optional strings); with those three analyses on
# it warns as -O2 does on a probe of those faults.
code_opt="-O1;-ftree-vrp;-fstrict-aliasing;-fisolate-erroneous-paths-dereference"
# What the sanitized pass builds and runs this build leaves out: every test program
# (-DPLOVERMINT_UI_FREE_TESTS=OFF -DPLOVERMINT_UI_TESTS=OFF; the studies' tests and the checks of
# the built assets stay here, as g++ builds the studies' vector loops that clang does not and the
# sanitized build makes no assets), so this build compiles the libraries, the program and the
# servers for the soak with g++'s warnings as errors, and clang's build below compiles the tests
# with its own (scripts/check_warnings.sh builds them with both). Built and run a second time
# here the tests bought no coverage for some 700 CPU-seconds.
ui_free_here=ON
ui_here=ON
case "$set_name" in
    all | 1) ui_free_here=OFF ui_here=OFF ;;
    ui_free) ui_free_here=OFF ;;
esac
# Every warning of the project's own code is an error here (the packages' headers are system
# headers and stay quiet).
PLOVERMINT_CMAKE_ARGS="-DPLOVERMINT_BENCH=OFF -DPLOVERMINT_TEST_PER_PROGRAM=ON $batches \
    -DPLOVERMINT_WITH_TEST_HOOKS=ON -DPLOVERMINT_UI_FREE_TESTS=$ui_free_here \
    -DPLOVERMINT_UI_TESTS=$ui_here \
    -DPLOVERMINT_UNITY_STUDIES=ON -DPLOVERMINT_DEBUG_INFO=OFF -DCMAKE_CXX_FLAGS=$heap \
    -DPLOVERMINT_CODE_OPTIMIZATION=$code_opt -DPLOVERMINT_WERROR=ON ${PLOVERMINT_CMAKE_ARGS:-}" \
    phase "build" "$root/scripts/build.sh" -j "$build_jobs"
jobs="$(nproc)"
phase "tests" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1200
# A short soak of the real program against the local servers under Xvfb (scripts/soak.sh):
# PLOVERMINT_TEST_SOAK_MINUTES (3; 0 skips it), with the threads of Qt's pool ending after 20 s
# without work and idle gaps of 25 s, so that frames are painted after the threads that painted
# the ones before ended. It configures this build for the local servers, which recompiles the two
# files that read the addresses and relinks the programs.
soak_minutes="${PLOVERMINT_TEST_SOAK_MINUTES:-3}"
if [ "$soak_minutes" != 0 ]; then
    PLOVERMINT_LOCAL_BUILD_DIR="$build" PLOVERMINT_POOL_EXPIRY_MS=20000 \
        PLOVERMINT_BUILD_JOBS="$build_jobs" \
        phase "soak" "$root/scripts/soak.sh" --minutes "$soak_minutes" --idle 25
fi
# Then every test program and every fuzz target, in a fuzz build by clang 14 (the
# README's, -DPLOVERMINT_FUZZ=ON: every library carries libFuzzer's coverage, and each target's
# corpus replay is its libFuzzer binary run over the corpus), under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang's `undefined` includes float-cast-overflow and reports an
# unsigned index run below zero, which g++'s takes for a negative offset), leaks included, in their
# own unity build (several files compiled as one) with assertions on, the libraries below the
# views and the servers at -O1, the views' layer and the test programs at -O0 (at -O0 throughout,
# the tests took twice the CPU time, some 600 CPU-seconds more, for some 430 less to build; the
# views took four times as long to compile at -O1, for tests hardly faster), and without debug
# information (line tables were a ninth of its compile; a sanitizer's report still names each
# frame's function, and UndefinedBehaviorSanitizer's its file and line, which the check carries),
# without the benchmarks (one replaces malloc) and without assets of its own: its tests measure
# and play with the plain build's (PLOVERMINT_PREBUILT_ASSETS). Being the fuzz build, it also
# keeps that compiling: g++ takes some forms that clang 14 refuses (a lambda capturing a structured
# binding, std::views::reverse over a map), and clang warns where g++ does not; warnings are errors
# here too. Each test executable runs as one process. PLOVERMINT_SANITIZED chooses how much (cold,
# without ccache):
#   decoders: the tests of every decoder of outside input and every fuzz corpus replay (target
#            decoder_tests, label `decoders`), then every fuzz target fuzzed for a moment;
#   ui_free: every UI-free test as well (target ui_free_tests, labels `decoders`, `ui_free`);
#   all (or 1, the default, and what CI runs): every test program, the app's, the views', the
#            tours' (each in a process of its own), the host's and the servers' as well (targets
#            all and ui_free_tests, whose fuzz targets' links `all` leaves out; label `ui` too;
#            the checks by scripts, labelled none, stay with the plain build);
#   0: none.
case "$set_name" in
    decoders) targets=(decoder_tests) labels='^decoders$' ;;
    ui_free) targets=(ui_free_tests) labels='^(decoders|ui_free)$' ;;
    all | 1) targets=(all ui_free_tests) labels='^(decoders|ui_free|ui)$' ;;
    0 | none) printf 'test.sh: all phases used %s CPU-seconds\n' "$cpu_total"; exit 0 ;;
esac
sanitized="${PLOVERMINT_SANITIZE_BUILD_DIR:-$build-clang-asan}"
CC=clang-14 CXX=clang++-14 PLOVERMINT_BUILD_DIR="$sanitized" PLOVERMINT_SANITIZE=1 \
    PLOVERMINT_BUILD_TYPE=Debug \
    PLOVERMINT_CMAKE_ARGS="-DPLOVERMINT_BENCH=OFF -DPLOVERMINT_ASSETS=OFF -DCMAKE_UNITY_BUILD=ON \
        -DPLOVERMINT_PREBUILT_ASSETS=$build/assets -DPLOVERMINT_WITH_TEST_HOOKS=ON \
        -DPLOVERMINT_CODE_OPTIMIZATION=-O1 -DPLOVERMINT_VIEWS_OPTIMIZATION=-O0 \
        $batches -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DPLOVERMINT_WERROR=ON -DPLOVERMINT_FUZZ=ON \
        ${PLOVERMINT_CMAKE_ARGS:-}" \
    phase "sanitized build ($set_name)" "$root/scripts/build.sh" --target "${targets[@]}" \
    -j "$build_jobs"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
    phase "sanitized tests ($set_name)" \
    ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" --timeout 600 -L "$labels"
# Each fuzz target from its corpus for a moment (PLOVERMINT_FUZZ_SECONDS, 2 s; 0 skips it): a
# target that fails its own checks, crashes or trips a sanitizer on what its corpus leads to
# fails the run.
fuzz_seconds="${PLOVERMINT_FUZZ_SECONDS:-2}"
if [ "$fuzz_seconds" != 0 ]; then
    PLOVERMINT_FUZZ_BUILD_DIR="$sanitized" phase "fuzz smoke (${fuzz_seconds} s a target)" \
        "$root/scripts/fuzz_smoke.sh" "$fuzz_seconds"
fi
printf 'test.sh: all phases used %s CPU-seconds (about %ss on two cores)\n' "$cpu_total" \
    $((cpu_total / 2))
