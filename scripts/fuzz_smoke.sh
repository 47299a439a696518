#!/usr/bin/env bash
# Runs each libFuzzer target of the fuzz build (README, Fuzzing) for a few seconds, starting from
# a copy of its corpus, and prints the coverage it started with and reached. Fails when a target
# is not built, fails its own checks or crashes, finds a sanitizer error (memory, undefined
# behaviour, a leak), runs out of time or memory on one input, or never got to fuzzing; the input
# that did it is copied here. A target whose corpus already covers all of its small decoder is
# marked, not failed.
#   scripts/fuzz_smoke.sh [seconds] [target...]      (default: 5 seconds, every target)
# $PLOVERMINT_FUZZ_BUILD_DIR is the fuzz build (default ./build-fuzz); scripts/test.sh runs this
# on its sanitized pass, which is a fuzz build too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-5}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ] && [ -d "$build/fuzz_targets" ]; then
    mapfile -t targets < <(ls "$build/fuzz_targets")
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_smoke: no fuzz targets in $build (configure it with clang and -DPLOVERMINT_FUZZ=ON)" >&2
    exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# Every sanitizer report stops the target (the build does not recover from them either); the
# libraries' known leaks at exit are suppressed as in the sanitized tests.
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# What a report looks like in a log, whatever the exit status said.
reports='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: |==[0-9]+== ?ERROR'
failed=()
for target in "${targets[@]}"; do
    if [ ! -f "$build/fuzz_targets/$target" ]; then
        echo "$target: no such fuzz target in $build/fuzz_targets"
        failed+=("$target")
        continue
    fi
    { read -r binary; read -r corpus; } < "$build/fuzz_targets/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: not built (cmake --build $build --target fuzzers)"
        failed+=("$target")
        continue
    fi
    mkdir -p "$work/$target"
    cp -r "$corpus/." "$work/$target/"
    log="$work/$target.log"
    status=0
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target-" "$work/$target" > "$log" 2>&1 || status=$?
    why=""
    if [ "$status" -ne 0 ]; then
        why="exit status $status"
    elif grep -qE "$reports" "$log"; then
        why="a sanitizer report"
    elif ! grep -q "INITED" "$log" || ! grep -qE "^Done [0-9]+ runs" "$log"; then
        why="it never got to fuzzing"
    fi
    if [ -n "$why" ]; then
        echo "$target: FAILED ($why)"
        { grep -E "$reports|deadly signal|Test unit written" "$log" || tail -n 5 "$log"; } |
            head -n 8 | sed 's/^/  /'
        for artifact in "$work/$target"-*; do
            if [ -f "$artifact" ]; then cp "$artifact" "$root/"; fi
        done
        failed+=("$target")
        continue
    fi
    start=$(grep -m1 -oE "INITED cov: [0-9]+" "$log" | grep -oE "[0-9]+$" || echo 0)
    end=$(grep -oE "cov: [0-9]+" "$log" | tail -n 1 | grep -oE "[0-9]+$" || echo 0)
    runs=$(grep -oE "^Done [0-9]+ runs" "$log" | grep -oE "[0-9]+")
    printf '%-24s coverage %6s -> %6s after %s runs\n' "$target" "$start" "$end" "$runs"
    if [ "$end" -le "$start" ]; then
        echo "$target: no new coverage (the corpus already reaches all of it)"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz_smoke: ${#failed[@]} of ${#targets[@]} targets FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz_smoke: ${#targets[@]} targets ran ${seconds} s each without a finding"
