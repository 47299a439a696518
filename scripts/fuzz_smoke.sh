#!/usr/bin/env bash
# Runs each libFuzzer target of the fuzz build (docs/testing.md, Fuzzing) for a few seconds, from
# a copy of its corpus, and prints the coverage it started with and reached. Fails when a target
# is not built, fails its own checks or crashes, finds a sanitizer error (memory, undefined
# behaviour, a leak), runs out of time or memory on one input, or made fewer mutated runs than the
# floor (its corpus replayed, it barely fuzzed); the input that did it is copied here (or to
# $PLOVERMINT_FUZZ_ARTIFACTS), with the line a harness's check printed ("check failed: ...").
# A target whose corpus already covers all of its small decoder is marked, not failed.
#   scripts/fuzz_smoke.sh [seconds] [target...]      (default: 5 seconds, every target)
# The budget is `seconds` for each target: a target stops once it has made
# $PLOVERMINT_FUZZ_MAX_RUNS mutated runs (1,000), and the time the fast ones leave goes to the
# slow ones, which run again from their corpus until they have made the floor,
# $PLOVERMINT_FUZZ_MIN_RUNS mutated runs (100). On a slower or busier host every go is slower,
# and the budget alone once left the slowest target at 62 runs where a quiet hour gave it 102 in
# 10 s: a target short of the floor gets the time its own pace says it needs, up to twice the
# budget in all, so that only a target far slower than the host's other targets fails.
# $PLOVERMINT_FUZZ_BUILD_DIR is the fuzz build (default ./build-fuzz); scripts/test.sh runs this
# on its sanitized pass, which is a fuzz build too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
artifacts="${PLOVERMINT_FUZZ_ARTIFACTS:-$root}"
seconds="${1:-5}"
shift || true
floor="${PLOVERMINT_FUZZ_MIN_RUNS:-100}"
most="${PLOVERMINT_FUZZ_MAX_RUNS:-1000}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ] && [ -d "$build/fuzz_targets" ]; then
    mapfile -t targets < <(ls "$build/fuzz_targets")
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_smoke: no fuzz targets in $build (configure it with clang and -DPLOVERMINT_FUZZ=ON)" >&2
    exit 1
fi
# Lanes: PLOVERMINT_FUZZ_LANES smokes side by side (1 unless set; scripts/test.sh gives one a
# core), each over every lane-th target with a budget of its own, so that each target runs at
# the pace one core gives it and the whole takes a lane's time. Each lane's lines come together
# once it is done; any lane's failure fails the smoke.
lanes="${PLOVERMINT_FUZZ_LANES:-1}"
if [ "$lanes" -gt 1 ] && [ ${#targets[@]} -gt 1 ]; then
    lane_work="$(mktemp -d)"
    trap 'rm -rf "$lane_work"' EXIT
    lane_pids=()
    for ((lane = 0; lane < lanes; lane++)); do
        share=()
        for ((i = lane; i < ${#targets[@]}; i += lanes)); do share+=("${targets[$i]}"); done
        [ ${#share[@]} -gt 0 ] || continue
        PLOVERMINT_FUZZ_LANES=1 "$0" "$seconds" "${share[@]}" >"$lane_work/$lane" 2>&1 &
        lane_pids+=("$!")
    done
    status=0
    for ((lane = 0; lane < ${#lane_pids[@]}; lane++)); do
        wait "${lane_pids[$lane]}" || status=1
        cat "$lane_work/$lane"
    done
    exit "$status"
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

used=0
failed=()
declare -A binary_of corpus_of mutated_of elapsed_of start_of end_of goes_of

# fuzz <target> <seconds> <mutated runs at most>: one go of the target over its corpus copy, which
# keeps what it finds for a next go. Sets `why` when the go failed, else adds its mutated runs,
# time and coverage to the target's. The corpus is not read again during the go (-reload=0): its
# reload, a second in, would run again every seed that added no coverage, and those runs would
# count as mutated ones.
fuzz() {
    local target="$1" limit="$2" runs="$3" log="$work/$1.log" status=0 began inputs
    began="$EPOCHREALTIME"
    inputs=$(find "$work/$target" -type f | wc -l)
    "${binary_of[$target]}" -max_total_time="$(awk -v l="$limit" 'BEGIN { printf "%d", l + 0.999 }')" \
        -runs=$((inputs + runs)) -reload=0 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target-" "$work/$target" > "$log" 2>&1 || status=$?
    local took
    took=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    used=$(awk -v u="$used" -v t="$took" 'BEGIN { printf "%.3f", u + t }')
    elapsed_of[$target]=$(awk -v e="${elapsed_of[$target]:-0}" -v t="$took" 'BEGIN { printf "%.3f", e + t }')
    goes_of[$target]=$((${goes_of[$target]:-0} + 1))
    why=""
    if [ "$status" -ne 0 ]; then
        why="exit status $status"
    elif grep -qE "$reports" "$log"; then
        why="a sanitizer report"
    elif ! grep -qE "^#[0-9]+[[:space:]]+INITED" "$log" || ! grep -qE "^Done [0-9]+ runs" "$log"; then
        why="it never got to fuzzing"
    fi
    if [ -n "$why" ]; then
        return
    fi
    # Runs counts the corpus's replay as well; what came after it was mutated (nothing else runs
    # without a reload).
    local inited done_runs
    inited=$(grep -m1 -oE "^#[0-9]+[[:space:]]+INITED" "$log" | grep -oE "[0-9]+")
    done_runs=$(grep -oE "^Done [0-9]+ runs" "$log" | grep -oE "[0-9]+")
    mutated_of[$target]=$((${mutated_of[$target]:-0} + done_runs - inited))
    if [ -z "${start_of[$target]:-}" ]; then
        start_of[$target]=$(grep -m1 -oE "INITED cov: [0-9]+" "$log" | grep -oE "[0-9]+$" || echo 0)
    fi
    end_of[$target]=$(grep -oE "cov: [0-9]+" "$log" | tail -n 1 | grep -oE "[0-9]+$" || echo 0)
}

report_failure() {
    local target="$1" log="$work/$1.log"
    echo "$target: FAILED ($why)"
    { grep -E "$reports|^check failed: |deadly signal|Test unit written" "$log" || tail -n 5 "$log"; } |
        head -n 8 | sed 's/^/  /'
    for artifact in "$work/$target"-*; do
        if [ -f "$artifact" ]; then cp "$artifact" "$artifacts/"; fi
    done
    failed+=("$target")
}

# First go: each target for its share, stopping early once it has fuzzed enough.
ran=()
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
    binary_of[$target]="$binary"
    corpus_of[$target]="$corpus"
    mkdir -p "$work/$target"
    cp -r "$corpus/." "$work/$target/"
    fuzz "$target" "$seconds" "$most"
    if [ -n "$why" ]; then
        report_failure "$target"
        continue
    fi
    ran+=("$target")
done

# The budget is what every target's first go would have cost had it run its whole time: the
# time asked for plus what a go takes beyond it (start, replay, end; libFuzzer counts whole
# seconds), measured on the goes that ran their whole time.
full=0 over=0
for target in ${ran[@]+"${ran[@]}"}; do
    if [ "${mutated_of[$target]}" -lt $((most - 5)) ]; then
        full=$((full + 1))
        over=$(awk -v o="$over" -v e="${elapsed_of[$target]}" -v s="$seconds" 'BEGIN { printf "%.3f", o + e - s }')
    fi
done
overhead=$(awk -v o="$over" -v n="$full" 'BEGIN { v = n > 0 ? o / n : 1; printf "%.3f", (v > 0 ? v : 0) }')
budget=$(awk -v s="$seconds" -v o="$overhead" -v n="${#ran[@]}" 'BEGIN { printf "%.3f", (s + o) * n }')
ceiling=$(awk -v b="$budget" 'BEGIN { printf "%.3f", 2 * b }')

# Later goes: the targets short of the floor, the nearest first, each with the time its pace so
# far says it needs (half as much again, at least the second that libFuzzer counts in, and its
# corpus's replay) out of what the ceiling has left; a go stops once the target reaches the
# floor, so what it leaves goes to the next. Up to three rounds, while the ceiling lasts; each go
# starts from the target's corpus as it came.
declare -A need_of
for round in 1 2 3; do
    short=()
    for target in ${ran[@]+"${ran[@]}"}; do
        mutated="${mutated_of[$target]}"
        if [ "$mutated" -lt "$floor" ] && [[ " ${failed[*]} " != *" $target "* ]]; then
            need_of[$target]=$(awk -v m="$mutated" -v f="$floor" -v o="$overhead" \
                -v e="${elapsed_of[$target]}" -v g="${goes_of[$target]}" -v s="$seconds" \
                'BEGIN { t = e - g * o; if (t < 0.5) t = 0.5
                         v = m > 0 ? 1.5 * (f - m) * t / m : 50 * s
                         printf "%.3f", (v < 1 ? 1 : v) + o }')
            short+=("${need_of[$target]} $target")
        fi
    done
    [ ${#short[@]} -gt 0 ] || break
    mapfile -t short < <(printf '%s\n' "${short[@]}" | sort -n | awk 'NF { print $2 }')
    went=0
    for at in "${!short[@]}"; do
        target="${short[$at]}"
        limit=$(awk -v b="$ceiling" -v u="$used" -v o="$overhead" -v n="$(( ${#short[@]} - at - 1 ))" \
            -v need="${need_of[$target]}" \
            'BEGIN { s = b - u - n * o; if (need < s) s = need; printf "%.3f", (s > 0 ? s : 0) }')
        if awk -v l="$limit" -v o="$overhead" 'BEGIN { exit !(l < 1 + o) }'; then
            continue
        fi
        went=1
        # From its corpus as it came: what the last go added would only lengthen the replay.
        rm -rf "${work:?}/$target"
        mkdir -p "$work/$target"
        cp -r "${corpus_of[$target]}/." "$work/$target/"
        fuzz "$target" "$limit" $((floor - ${mutated_of[$target]} + 5))
        if [ -n "$why" ]; then
            report_failure "$target"
        fi
    done
    [ "$went" = 1 ] || break
done

for target in ${ran[@]+"${ran[@]}"}; do
    if [[ " ${failed[*]} " == *" $target "* ]]; then
        continue
    fi
    start="${start_of[$target]}" end="${end_of[$target]}" mutated="${mutated_of[$target]}"
    goes=""
    if [ "${goes_of[$target]}" -gt 1 ]; then goes=" (${goes_of[$target]} goes)"; fi
    printf '%-24s coverage %6s -> %6s after %6s mutated runs in %5.1f s%s\n' "$target" "$start" \
        "$end" "$mutated" "${elapsed_of[$target]}" "$goes"
    if [ "$mutated" -lt "$floor" ]; then
        echo "$target: FAILED (only $mutated mutated runs; the floor is $floor within twice the budget)"
        failed+=("$target")
    elif [ "$end" -le "$start" ]; then
        echo "$target: no new coverage (the corpus already reaches all of it)"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz_smoke: ${#failed[@]} of ${#targets[@]} targets FAILED: ${failed[*]}" >&2
    exit 1
fi
printf 'fuzz_smoke: %s targets fuzzed without a finding, at least %s mutated runs each, in %.0f of %.0f s\n' \
    "${#targets[@]}" "$floor" "$used" "$budget"
