#!/usr/bin/env bash
# Builds everything (libraries, program, servers, tests and benchmarks) in each build type a
# developer or a packager uses, with g++ 12 and clang 14, and fails if any compiler warned. CI's
# own build makes warnings errors at its own levels (-O1 with three of -O2's analyses for the
# libraries, -O0 for the tests, clang at -O0 for the sanitized pass); the deeper passes of -O2 and
# -O3 see more (a variant moved through an inlined queue, a string inserted at its front), and
# building every level in CI would cost more than its budget: this is that check, on demand.
#
#   scripts/check_warnings.sh [--jobs N] [--keep] [--dir PREFIX] [TYPE...] [COMPILER...]
#     TYPE: Release, RelWithDebInfo, Debug (default: all three)
#     COMPILER: g++ or clang++-14 (default: both)
#     --jobs: the build's parallel jobs (default 4)
#     --dir: where the builds go, PREFIX-<compiler>-<type> (default /tmp/plovermint-warnings)
#     --keep: keep the build folders (each is deleted after its count otherwise)
# Each build counts every warning (warnings are not errors here, so one warning does not hide
# the next, and a failing compile does not stop the others); ccache, where present, replays a
# cached compile's warnings too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=4
keep=0
prefix=/tmp/plovermint-warnings
types=()
compilers=()
while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) jobs="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        --dir) prefix="$2"; shift 2 ;;
        Release | RelWithDebInfo | Debug) types+=("$1"); shift ;;
        g++ | clang++-14) compilers+=("$1"); shift ;;
        *) echo "check_warnings: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[ ${#types[@]} -gt 0 ] || types=(Release RelWithDebInfo Debug)
[ ${#compilers[@]} -gt 0 ] || compilers=(g++ clang++-14)

failed=0
for compiler in "${compilers[@]}"; do
    cc=gcc
    [ "$compiler" = g++ ] || cc=clang-14
    for type in "${types[@]}"; do
        build="$prefix-$compiler-$type"
        log="$build.log"
        rm -rf "$build"
        start="$EPOCHREALTIME"
        status=0
        {
            CC="$cc" CXX="$compiler" cmake -S "$root" -B "$build" -G Ninja \
                -DCMAKE_BUILD_TYPE="$type" -DPLOVERMINT_WERROR=OFF -DPLOVERMINT_BENCH=ON &&
                cmake --build "$build" -j "$jobs" -- -k 0
        } >"$log" 2>&1 || status=$?
        wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
        # One warning prints "warning:" once, whatever notes and "In file included" lines follow.
        count=$(grep -c "warning:" "$log" || true)
        if [ "$status" -ne 0 ]; then
            echo "check_warnings: $compiler $type: the build FAILED after ${wall}s (its log: $log)"
            grep -m 5 -E "error:|FAILED" "$log" | sed 's/^/  /' || true
            failed=1
        elif [ "$count" -gt 0 ]; then
            echo "check_warnings: $compiler $type: $count warnings in ${wall}s (its log: $log)"
            grep "warning:" "$log" | sort | uniq -c | sort -rn | head -n 10 | sed 's/^/  /'
            failed=1
        else
            echo "check_warnings: $compiler $type: no warnings, ${wall}s"
            rm -f "$log"
        fi
        if [ "$keep" = 0 ]; then
            rm -rf "$build"
        fi
    done
done
if [ "$failed" = 1 ]; then
    exit 1
fi
echo "check_warnings: every build without a warning"
