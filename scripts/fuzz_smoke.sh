#!/usr/bin/env bash
# Fuzzes each libFuzzer target of the fuzz build (docs/testing.md, Fuzzing) for a fixed number of
# mutated runs from a fixed seed, over its corpus read in a fixed order, so that one build and
# its corpora give the same inputs on every run on any machine: a fault the smoke can reach fails
# every run of it, the same way. Prints each target's mutated runs, its coverage and features at
# the start and the end, and its time. Fails when a target is not built, fails its own checks or
# crashes, finds a sanitizer error (memory, undefined behaviour, a leak), runs out of time or
# memory on one input, or is stopped by the safety stop before its runs are done; the input that
# did it is copied here (or to $PLOVERMINT_FUZZ_ARTIFACTS), with the line a harness's check
# printed ("check failed: ...").
#   scripts/fuzz_smoke.sh [target...]      (default: every target)
# Each target's runs are the table below (new coverage is looked for by scripts/fuzz_campaign.sh,
# not here); PLOVERMINT_FUZZ_RUNS=<n> gives every target n instead (the smoke's own tests).
# $PLOVERMINT_FUZZ_BUILD_DIR is the fuzz build (default ./build-fuzz); scripts/test.sh runs this
# on its sanitized pass, which is a fuzz build too, with a lane a core (PLOVERMINT_FUZZ_LANES).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
artifacts="${PLOVERMINT_FUZZ_ARTIFACTS:-$root}"
if [[ "${1:-}" =~ ^[0-9.]+$ ]]; then
    echo "fuzz_smoke: '$1' is no target: the smoke runs a fixed number of inputs, not seconds" \
        "(scripts/fuzz_campaign.sh fuzzes for a time)" >&2
    exit 2
fi

# The seed of every target's mutations. Each target's mutated runs: a few seconds of its pace in
# the sanitized build, so that the whole smoke takes some 40 s on two cores of the machine
# docs/build-costs.md measures on and 80 to 120 s on two of CI's slowest, of its 300 (the fuzz
# smoke there; a target's runs go down when its harness grows slower, rather than the smoke
# growing longer). A target not listed makes default_runs.
seed=1
default_runs=4000
declare -A runs_of=(
    [any_record_wire]=3000 [api_wire_reader]=3000 [bot_texts]=1500 [floor_history_file]=800
    [floor_requests]=200 [floor_state_file]=150 [kept_chat]=3000 [model_requests]=1500
    [model_state_file]=2000 [model_text]=1500 [prefs_document]=3000 [reply_markup]=600
    [strategy_editor_fuzz]=300 [strategy_language_fuzz]=800 [stream_frames]=1500 [web_push]=3000
    [window_records]=3000 [push_post]=3000 [trail_plan_json]=3000 [floor_pages]=3000
    [model_pages]=3000 [model_changes]=300
)
# A target still fuzzing after this many seconds is stopped and fails, naming the stop: a
# safety stop for a harness grown much slower or a host far slower than CI's, never what decides
# how much is fuzzed.
stop="${PLOVERMINT_FUZZ_STOP_SECONDS:-120}"

targets=("$@")
every=0
if [ ${#targets[@]} -eq 0 ] && [ -d "$build/fuzz_targets" ]; then
    mapfile -t targets < <(LC_ALL=C ls "$build/fuzz_targets")
    every=1
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_smoke: no fuzz targets in $build (configure it with clang and -DPLOVERMINT_FUZZ=ON)" >&2
    exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# What could make one run differ from the next (docs/testing.md, Fuzzing). Qt seeds its hashes at
# random unless told: an iteration order of a QHash that changed from run to run would change
# what a harness covers, and so the inputs that follow.
export QT_HASH_SEED=0
# Nor may the host's time zone or language steer a decoder.
export TZ=UTC LC_ALL=C.UTF-8
# Nor does the smoke count how deep the stack went (tests/support/fuzz_all_main.cpp), which moves
# with where the stack starts.
export PLOVERMINT_FUZZ_STACK_DEPTH=0
# Every sanitizer report stops the target (the build does not recover from them either); the
# libraries' known leaks at exit are suppressed as in the sanitized tests; a target past 2 GB of
# memory fails.
export ASAN_OPTIONS="halt_on_error=1:hard_rss_limit_mb=2048${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# What a report looks like in a log, whatever the exit status said.
reports='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: |==[0-9]+== ?ERROR|hard rss limit exhausted'

# check_lines <log>: each "check failed: ..." a harness printed, joined with what follows it up to
# its "(file:line)" when the message ran over lines (tests/support/fuzz_check.h keeps it on one).
check_lines() {
    awk '/^check failed: / { text = $0; n = 0
                             while (text !~ /\([^():]+:[0-9]+\)$/ && n < 8 && (getline more) > 0) {
                                 text = text "\\n" more; n++ }
                             print text }' "$1"
}

# smoke <target>: fuzzes one target; its result goes to $work/<target>.out, its line of figures
# or why it failed (with what explains it), and $work/<target>.failed when it failed.
smoke() {
    local target="$1" out="$work/$1.out" log="$work/$1.log"
    fail() {
        echo "$target: FAILED ($1)" >"$out"
        touch "$work/$target.failed"
    }
    if [ ! -f "$build/fuzz_targets/$target" ]; then
        fail "no such fuzz target in $build/fuzz_targets"
        return
    fi
    local binary corpus dict=""
    { read -r binary; read -r corpus; read -r dict || true; } <"$build/fuzz_targets/$target"
    if [ ! -x "$binary" ]; then
        fail "not built: cmake --build $build --target fuzzers"
        return
    fi
    # The corpus in the order of its names, handed over as a list: libFuzzer would read a folder in
    # the order the file system lists it, which differs between machines and copies, and its
    # shuffle (from the seed) and sort by size start from that order. An empty file it skips.
    local seeds=()
    mapfile -t seeds < <(find "$corpus" -type f -size +0 | LC_ALL=C sort)
    if printf '%s\n' "${seeds[@]}" | grep -q ','; then
        fail "a path of its corpus holds a comma, which libFuzzer's list of inputs cannot"
        return
    fi
    local runs="${PLOVERMINT_FUZZ_RUNS:-${runs_of[$target]:-$default_runs}}"
    # libFuzzer's runs: an empty input, the corpus, then the mutated ones (and each input run again
    # to tell a leak from memory it keeps, which a harness does the same on every run).
    local total=$((${#seeds[@]} + 1 + runs))
    # One job, reading the corpus once. No comparison hints: libFuzzer writes the values the code
    # compared into inputs, and some of them are addresses. No watching thread for the memory (its
    # start raced the first inputs' count of allocations, which decides whether an input runs
    # again to look for a leak): AddressSanitizer watches the memory instead, and libFuzzer each
    # allocation. Nor does it purge the allocator's caches on its clock.
    local options=(-seed="$seed" -runs="$total" -reload=0 -use_cmp=0 -max_total_time="$stop"
        -timeout=30 -rss_limit_mb=0 -malloc_limit_mb=2048 -purge_allocator_interval=-1
        -print_final_stats=1 -artifact_prefix="$work/$target-")
    if [ ${#seeds[@]} -gt 0 ]; then
        (IFS=,; printf '%s' "${seeds[*]}") >"$work/$target.seeds"
        options+=(-seed_inputs=@"$work/$target.seeds")
    fi
    if [ -n "$dict" ]; then
        options+=(-dict="$dict")
    fi
    local status=0 began="$EPOCHREALTIME"
    "$binary" "${options[@]}" >"$log" 2>&1 || status=$?
    local took
    took=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    # The corpus's replay counts among the runs (and an empty input before it); what follows it was
    # mutated.
    local inited done_runs
    inited=$(grep -m1 -oE "^#[0-9]+[[:space:]]+INITED" "$log" | grep -oE "[0-9]+" || true)
    done_runs=$(grep -oE "^stat::number_of_executed_units: *[0-9]+" "$log" | grep -oE "[0-9]+$" || true)
    local why=""
    if [ "$status" -ne 0 ]; then
        why="exit status $status"
    elif grep -qE "$reports" "$log"; then
        why="a sanitizer report"
    elif [ -z "$inited" ] || ! grep -qE "^Done [0-9]+ runs" "$log"; then
        why="it never got to fuzzing"
    elif [ "${done_runs:-0}" -lt "$total" ]; then
        why="stopped at the safety stop of $stop s after $((done_runs - inited)) of $runs mutated runs"
    fi
    if [ -n "$why" ]; then
        fail "$why${inited:+, at mutated run $((${done_runs:-$inited} - inited))}"
        {
            check_lines "$log"
            grep -E "$reports|deadly signal" "$log" || true
        } | sed -n "1,8s/^/  /p" >>"$out"
        if ! grep -q . <(check_lines "$log") && ! grep -qE "$reports" "$log"; then
            tail -n 5 "$log" | sed 's/^/  /' >>"$out"
        fi
        local artifact
        for artifact in "$work/$target"-*; do
            if [ -f "$artifact" ]; then
                cp "$artifact" "$artifacts/"
                echo "  input: $artifacts/$(basename "$artifact") (again: $binary <input>)" >>"$out"
            fi
        done
        return
    fi
    # The figures libFuzzer gives at the corpus's end and at the last run.
    local start end
    start=$(grep -m1 -E "^#[0-9]+[[:space:]]+INITED" "$log")
    end=$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1)
    figure() { grep -oE "$1: [0-9]+" <<<"$2" | grep -oE "[0-9]+$" || echo 0; }
    local cov0 cov1
    cov0=$(figure cov "$start") cov1=$(figure cov "$end")
    printf '%-24s %7s mutated runs, coverage %6s -> %6s, features %6s -> %6s, corpus %4s -> %4s, in %6s s\n' \
        "$target" "$((done_runs - inited))" "$cov0" "$cov1" "$(figure ft "$start")" \
        "$(figure ft "$end")" "$(figure corp "$start")" "$(figure corp "$end")" "$took" >"$out"
    if [ "$cov1" -le "$cov0" ]; then
        echo "$target: no new coverage (the corpus already reaches all of it)" >>"$out"
    fi
}

# Lanes: PLOVERMINT_FUZZ_LANES targets side by side (1 unless set; scripts/test.sh gives one a
# core), each lane taking the next target once its last is done. What a target does depends on
# nothing but its own inputs; the results come out in the targets' order.
lanes="${PLOVERMINT_FUZZ_LANES:-1}"
began="$EPOCHREALTIME"
# shellcheck source=lib/lanes.sh
. "$root/scripts/lib/lanes.sh"
in_lanes "$lanes" smoke "${targets[@]}"
failed=()
for target in "${targets[@]}"; do
    if [ ! -f "$work/$target.out" ]; then
        echo "$target: FAILED (the smoke of it stopped without a result)"
        touch "$work/$target.failed"
    fi
    cat "$work/$target.out"
    if [ -e "$work/$target.failed" ]; then
        failed+=("$target")
    fi
done
if [ "$every" = 1 ]; then
    for target in "${!runs_of[@]}"; do
        if [ ! -f "$build/fuzz_targets/$target" ]; then
            echo "fuzz_smoke: the table of runs names $target, which is no fuzz target of $build" >&2
            failed+=("$target")
        fi
    done
fi
took=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz_smoke: ${#failed[@]} of ${#targets[@]} targets FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz_smoke: ${#targets[@]} targets fuzzed without a finding, from seed $seed, in $took s"
