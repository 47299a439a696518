#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Prints, for each phase, its
# wall time and the CPU-seconds it used (user + system of all its processes), and the total: a
# run on any machine gives the time on two cores as about CPU-seconds / 2. Exits non-zero on any
# failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen

# Each phase's wall time is bounded (seconds; PLOVERMINT_PHASE_LIMITS="build=900 soak=400"
# changes any): a phase past its limit is stopped and the run fails with a line that names the
# phase and its limit, so that a run on a machine too slow for CI's 90 minutes says where the time
# went before CI ends it. The limits are what two cores of CI's slowest machine (a
# first-generation Zen EPYC, up to some 2.3 times slower per core than the one docs/build-costs.md
# measures on) take with a fifth or more to spare; the phases that run one after the other
# (install, sanitized build, sanitized tests, fuzz smoke) stay within 80 minutes together, the
# others run beside them.
declare -A limit_of=([install]=600 [build]=1200 [tests]=300 [soak]=900 [sanitized build]=2400
    [sanitized tests]=1500 [fuzz smoke]=300 [makefiles check]=300)
for setting in ${PLOVERMINT_PHASE_LIMITS:-}; do
    name="${setting%=*}"
    name="${name//-/ }"
    if [ -z "${limit_of[$name]+set}" ] || ! [[ "${setting##*=}" =~ ^[0-9]+$ ]]; then
        echo "test.sh: PLOVERMINT_PHASE_LIMITS: '$setting' is no <phase>=<seconds>; the phases:" \
            "install build tests soak sanitized-build sanitized-tests fuzz-smoke makefiles-check" >&2
        exit 2
    fi
    limit_of[$name]="${setting##*=}"
done
run_start="$EPOCHREALTIME"
results="$(mktemp -d)"
# phase <name> <command...>: runs the command, within the phase's limit, in a subshell whose
# `times` (getrusage of its waited-for children: the compilers under ninja, the test processes
# under ctest) gives the phase's CPU-seconds. What it took goes to the results, a file for each
# phase named by its start. `timeout` runs the command in a process group of its own, which it
# ends whole at the limit; an interrupt of the run ends it too.
phase() {
    local name="$1" start="$EPOCHREALTIME" status=0 key="${1%% (*}"
    shift
    local limit="${limit_of[$key]}"
    (
        set +e
        timeout --kill-after=30 "$limit" "$@" &
        child=$!
        trap 'kill -TERM -- "-$child" 2>/dev/null' INT TERM
        wait "$child"
        status=$?
        while [ "$status" -gt 128 ] && kill -0 "$child" 2>/dev/null; do
            wait "$child"
            status=$?
        done
        times >"$results/$key.times"
        exit "$status"
    ) || status=$?
    local wall cpu
    wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
    cpu=$(tail -n 1 "$results/$key.times" 2>/dev/null | awk '{
        s = 0
        for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] }
        printf "%.0f", s }')
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$wall" "${cpu:-0}" "$limit" "$status" \
        >"$results/$start.phase"
    printf 'test.sh: %s took %ss wall, %s CPU-seconds\n' "$name" "$wall" "${cpu:-?}"
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        echo "test.sh: FAILED: $name ran past its limit of ${limit}s and was stopped (a machine" \
            "too slow for CI, or the phase grew; PLOVERMINT_PHASE_LIMITS)" >&2
    fi
    return "$status"
}
# phase_beside <name> <command...>: the phase in the background, its output kept until
# finish_beside prints it; it runs beside the phases in front (it mostly waits: on the program
# it drives, or on a single test), whose compilers and tests it leaves its cores to.
beside=()
phase_beside() {
    local key="${1%% (*}"
    (phase "$@") >"$results/$key.out" 2>&1 &
    beside+=("$!:$key")
}
# finish_beside: waits for the background phases and prints their output; fails if one failed.
finish_beside() {
    local status=0 entry
    for entry in "${beside[@]}"; do
        wait "${entry%%:*}" || status=1
        cat "$results/${entry#*:}.out"
    done
    beside=()
    return "$status"
}
# summary: every phase's wall time, CPU-seconds and limit, and the whole run's.
summary() {
    local total_cpu=0 line name wall cpu limit status
    printf 'test.sh: %-28s %8s %13s %8s\n' "phase" "wall" "CPU-seconds" "limit"
    for line in "$results"/*.phase; do
        [ -e "$line" ] || continue
        IFS=$'\t' read -r name wall cpu limit status <"$line"
        total_cpu=$((total_cpu + cpu))
        printf 'test.sh: %-28s %7ss %13s %7ss%s\n' "$name" "$wall" "$cpu" "$limit" \
            "$([ "$status" = 0 ] || echo "  (failed)")"
    done
    printf 'test.sh: all phases used %s CPU-seconds in %ss of wall time (about %ss on two cores)\n' \
        "$total_cpu" "$(awk -v a="$run_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')" \
        $((total_cpu / 2))
}

# At the end, however the run ends: the background phases waited for, and the summary.
on_exit() {
    local status=$?
    if [ ${#beside[@]} -gt 0 ]; then
        finish_beside || status=1
    fi
    summary
    rm -rf "$results"
    exit "$status"
}
trap on_exit EXIT

# How much the sanitized pass below runs (PLOVERMINT_SANITIZED): what it runs, the plain build
# leaves to it.
set_name="${PLOVERMINT_SANITIZED:-all}"
case "$set_name" in
    decoders | ui_free | all | 1 | 0 | none) ;;
    *) echo "test.sh: PLOVERMINT_SANITIZED is decoders, ui_free, all or 0, not '$set_name'" >&2
        exit 2 ;;
esac
if [ -n "${PLOVERMINT_FUZZ_SECONDS+set}" ]; then
    echo "test.sh: PLOVERMINT_FUZZ_SECONDS is gone: the fuzz smoke runs a fixed number of inputs" \
        "(PLOVERMINT_FUZZ_SMOKE=0 skips it; scripts/fuzz_campaign.sh fuzzes for a time)" >&2
    exit 2
fi
phase "install" "$root/scripts/install-deps.sh"
# The default generator's order of the generated sources (scripts/check_makefiles.sh: a fresh
# configure with it and its generated sources alone, some 5 s and 6 CPU-seconds on an idle
# machine: the configure 3 s, the generators and five moc passes 1.5 s), beside the builds.
PLOVERMINT_BUILD_JOBS=1 phase_beside "makefiles check" "$root/scripts/check_makefiles.sh" \
    "$build-makefiles"
# A CI run builds a fresh clone: the compiler cache could only miss, and filling it costs a
# preprocessor run per file and a second copy of every object on the disk.
if [[ -n "${CI:-}" ]]; then
    export CCACHE_DISABLE=1
fi
# The benchmarks are built by a plain build (docs/benchmarks.md), not here: CI never runs them. Each test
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
cores="$(nproc)"
# shellcheck source=lib/local_build.sh
. "$root/scripts/lib/local_build.sh"
# The local servers' ports of the soak (PLOVERMINT_FLOOR_PORT and PLOVERMINT_MODELS_PORT, as
# scripts/soak.sh takes them, else two free ones of this checkout's, never a fixed pair that a
# test command run beside this one would take too), whose program is built for them (as
# scripts/run.sh configures a build), so that the soak's run builds nothing.
soak_floor_port="" soak_models_port=""
read -r soak_floor_port soak_models_port < <(soak_ports "$root" || echo "18760 18761")
soak_floor_port="${PLOVERMINT_FLOOR_PORT:-$soak_floor_port}"
soak_models_port="${PLOVERMINT_MODELS_PORT:-$soak_models_port}"
addresses="$(local_build_addresses "$soak_floor_port" "$soak_models_port" | tr '\n' ' ')"
soak_minutes="${PLOVERMINT_TEST_SOAK_MINUTES:-3}"
# soak <build>: a short soak of that build's program against the local servers under Xvfb
# (scripts/soak.sh: PLOVERMINT_TEST_SOAK_MINUTES, 3; 0 skips it), beside the tests: it mostly
# waits on the program. The threads of Qt's pool end after 20 s without work and the idle gaps
# are 25 s, so that frames are painted after the threads that painted the ones before ended.
soak() {
    if [ "$soak_minutes" != 0 ]; then
        PLOVERMINT_LOCAL_BUILD_DIR="$1" PLOVERMINT_POOL_EXPIRY_MS=20000 \
            PLOVERMINT_FLOOR_PORT="$soak_floor_port" PLOVERMINT_MODELS_PORT="$soak_models_port" \
            PLOVERMINT_BUILD_JOBS="$build_jobs" \
            phase_beside "soak" "$root/scripts/soak.sh" --minutes "$soak_minutes" --idle 25
    fi
}
plain_targets=()
plain_tests=()
case "$set_name" in
    # The sanitized pass compiles, links and runs every test program, the program and the servers
    # (the soak runs its program), the checks by scripts and of the built assets with them: this
    # build checks the project's code for g++'s errors and warnings without making it
    # (-DPLOVERMINT_SYNTAX_ONLY=ON, the target syntax_check), and compiles whole only the studies
    # and their tests, which it runs, as g++ builds the studies' vector loops that clang does not,
    # and the assets, which the sanitized build takes. It compiled the libraries, the program and
    # the servers whole for the soak alone, some 450 CPU-seconds; a check of the syntax takes a
    # third of their time.
    all | 1)
        plain_options="-DPLOVERMINT_UI_FREE_TESTS=OFF -DPLOVERMINT_UI_TESTS=OFF \
            -DPLOVERMINT_SYNTAX_ONLY=ON"
        plain_targets=(--target syntax_check studies_tests studies_window_tests assets)
        plain_tests=(-L ui_free)
        ;;
    # Otherwise it builds the program and the servers for the soak, with the tests the sanitized
    # pass leaves (all of them without one).
    ui_free) plain_options="-DPLOVERMINT_UI_FREE_TESTS=OFF $addresses" ;;
    *) plain_options="$addresses" ;;
esac
# Every warning of the project's own code is an error here (the packages' headers are system
# headers and stay quiet).
plain_arguments="-DPLOVERMINT_BENCH=OFF -DPLOVERMINT_TEST_PER_PROGRAM=ON $batches \
    -DPLOVERMINT_WITH_TEST_HOOKS=ON -DPLOVERMINT_SANITIZE=OFF $plain_options \
    -DPLOVERMINT_UNITY_STUDIES=ON -DPLOVERMINT_DEBUG_INFO=OFF -DCMAKE_CXX_FLAGS=$heap \
    -DPLOVERMINT_CODE_OPTIMIZATION=$code_opt -DPLOVERMINT_WERROR=ON ${PLOVERMINT_CMAKE_ARGS:-}"
# plain_pass <jobs>: this build and its tests.
plain_pass() {
    PLOVERMINT_CMAKE_ARGS="$plain_arguments" phase "build" "$root/scripts/build.sh" \
        "${plain_targets[@]}" -j "$1" &&
        phase "tests" ctest --test-dir "$build" --output-on-failure -j "$cores" --timeout 1200 \
            "${plain_tests[@]}"
}
# Then every test program and every fuzz target, in a fuzz build by clang 14 (the
# one of docs/testing.md, -DPLOVERMINT_FUZZ=ON: every library carries libFuzzer's coverage, and each target's
# corpus replay is its libFuzzer binary run over the corpus), under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang's `undefined` includes float-cast-overflow and reports an
# unsigned index run below zero, which g++'s takes for a negative offset), leaks included, in their
# own unity build (several files compiled as one) with assertions on, the local servers and the
# libraries their tests spend their time in (the core, the market and the studies, the strategy
# language) at -O1, the other areas below the views, the views' layer and the test programs at
# -O0 (at -O0 throughout, the tests took twice the CPU time, some 600 CPU-seconds more, for some
# 430 less to build; the views took four times as long to compile at -O1, for tests hardly
# faster; the app state, the records, the platform, the texts, the broker and the chart's model
# some 190 CPU-seconds more to compile at -O1 for some 50 less in the tests), and without debug
# information (line tables were a ninth of its compile; a sanitizer's report still names each
# frame's function, and UndefinedBehaviorSanitizer's its file and line, which the check carries),
# without the benchmarks (one replaces malloc) and without assets of its own: its tests measure
# and play with the plain build's (PLOVERMINT_PREBUILT_ASSETS). Being the fuzz build, it also
# keeps that compiling: g++ takes some forms that clang 14 refuses (a lambda capturing a structured
# binding, std::views::reverse over a map), and clang warns where g++ does not; warnings are errors
# here too. Each test executable runs as one process. PLOVERMINT_SANITIZED chooses how much (cold,
# without ccache):
#   decoders: the tests of every decoder of outside input and every fuzz corpus replay (target
#            decoder_tests, label `decoders`), then every fuzz target's smoke;
#   ui_free: every UI-free test as well (target ui_free_tests, labels `decoders`, `ui_free`);
#   all (or 1, the default, and what CI runs): every test program, the app's, the views', the
#            tours', the host's and the servers', and the checks by scripts and of the built assets
#            (targets all and ui_free_tests, whose fuzz targets' links `all` leaves out); the
#            program and the servers, configured for the soak's servers, are the soak's;
#   0: none.
case "$set_name" in
    decoders) targets=(decoder_tests) labels=(-L '^decoders$') ;;
    ui_free) targets=(ui_free_tests) labels=(-L '^(decoders|ui_free)$') ;;
    all | 1) targets=(all ui_free_tests) labels=() ;;
    0 | none)
        plain_pass "$build_jobs"
        soak "$build"
        finish_beside
        exit 0
        ;;
esac
# The two builds compile side by side (the other's compilers fill the gaps each leaves: its
# links, its longest batches at its end), the sanitized one at a lower priority so that the
# plain one, whose assets the sanitized tests need, is done first; with as many compilers as
# build_jobs says, so that once the plain one is done it has them all, and the plain one half as
# many (its checks of the syntax need less memory than a compile).
plain_jobs=$(((build_jobs + 1) / 2))
sanitized_jobs="$build_jobs"
(plain_pass "$plain_jobs") >"$results/plain.out" 2>&1 &
beside+=("$!:plain")
case "$set_name" in
    all | 1) sanitized_options="$addresses -DPLOVERMINT_SANITIZE=ON" ;;
    *) sanitized_options="" ;;
esac
sanitized="${PLOVERMINT_SANITIZE_BUILD_DIR:-$build-clang-asan}"
CC=clang-14 CXX=clang++-14 PLOVERMINT_BUILD_DIR="$sanitized" PLOVERMINT_SANITIZE=1 \
    PLOVERMINT_BUILD_TYPE=Debug \
    PLOVERMINT_CMAKE_ARGS="-DPLOVERMINT_BENCH=OFF -DPLOVERMINT_ASSETS=OFF -DCMAKE_UNITY_BUILD=ON \
        -DPLOVERMINT_PREBUILT_ASSETS=$build/assets -DPLOVERMINT_WITH_TEST_HOOKS=ON \
        -DPLOVERMINT_CODE_OPTIMIZATION=-O1 -DPLOVERMINT_VIEWS_OPTIMIZATION=-O0 \
        -DPLOVERMINT_VIEWS_LEVEL_AREAS=app_state;api;platform;i18n;broker;chart \
        $batches -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DPLOVERMINT_WERROR=ON -DPLOVERMINT_FUZZ=ON \
        $sanitized_options ${PLOVERMINT_CMAKE_ARGS:-}" \
    phase "sanitized build ($set_name)" nice -n 10 "$root/scripts/build.sh" \
    --target "${targets[@]}" -j "$sanitized_jobs"
# The sanitized tests take the plain build's assets.
finish_beside
case "$set_name" in
    all | 1) PLOVERMINT_SANITIZE=1 PLOVERMINT_BUILD_TYPE=Debug soak "$sanitized" ;;
    *) soak "$build" ;;
esac
# The tours and the tests that drive the floor and the model server wait on them and on the
# window's animations for a good part of their time (a tour some two fifths of it): two tests more
# than the cores keep the cores busy, as many as some 1.2 GB each fit in the free memory. The
# longest start first (their COST, tests/test_costs.txt); sharing its core so, the longest of
# all, the floor server's, takes some six minutes here and may take fifteen on CI's slowest
# machine, within each test's 20.
test_jobs=$(awk -v cores="$cores" '/^MemAvailable:/ {
    j = int($2 / 1200000); if (j > cores + 2) j = cores + 2; if (j < 1) j = 1; print j }' /proc/meminfo)
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
    phase "sanitized tests ($set_name)" \
    ctest --test-dir "$sanitized" --output-on-failure -j "$test_jobs" --timeout 1200 "${labels[@]}"
# Each fuzz target from its corpus for a fixed number of mutated inputs from a fixed seed
# (PLOVERMINT_FUZZ_SMOKE=0 skips it), in a lane for each core: a target that fails its own checks,
# crashes or trips a sanitizer on what its corpus leads to fails the run, and every run of the
# same code, on any machine.
if [ "${PLOVERMINT_FUZZ_SMOKE:-1}" != 0 ]; then
    PLOVERMINT_FUZZ_BUILD_DIR="$sanitized" PLOVERMINT_FUZZ_LANES="$cores" \
        phase "fuzz smoke" "$root/scripts/fuzz_smoke.sh"
fi
finish_beside
