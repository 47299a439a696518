#!/usr/bin/env bash
# Looks for new faults: fuzzes each libFuzzer target of the fuzz build (docs/testing.md, Fuzzing),
# or those named, for a given time from random seeds, with its dictionary where it has one, as many
# targets at a time as asked (at most the cores). Each target works on a copy of its corpus; what
# it finds is kept: every input that failed a check, crashed, tripped a sanitizer, leaked, hung or
# ran out of memory (minimised where libFuzzer can: a crash or a leak), and a copy of the corpus
# with the new inputs that reach coverage the corpus does not (`-merge=1`), to look over before
# any goes into the corpus. Prints each target's seeds, runs, coverage and findings; exits
# non-zero when a target found something or could not run.
#   scripts/fuzz_campaign.sh [--minutes M] [--jobs N] [--findings F] [--out DIR] [target...]
#     --minutes   each target's time (30; --seconds S for a short one)
#     --jobs      targets fuzzed side by side (the cores; never more)
#     --findings  a target stops after this many findings (3): one fault is often found again
#     --out       where it all goes (fuzz-out/<date and time> in the repository, which git ignores):
#                 <target>/findings/ the inputs found (`crash-<sha1>`, `...min` minimised),
#                 <target>/merged/ the corpus and the new inputs (<target>/new.txt names them),
#                 <target>/corpus/ the copy that fuzzing grew, <target>/*.log libFuzzer's logs.
# $PLOVERMINT_FUZZ_BUILD_DIR is the fuzz build (default ./build-fuzz); one configured with
# -DPLOVERMINT_FUZZ_SHARED=OFF links each harness alone, which runs a small decoder many times
# faster.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
cores="$(nproc)"
seconds=1800 jobs="$cores" most_findings=3 out=""
usage() {
    sed -n '/^#   scripts\/fuzz_campaign.sh/,/^# \$PLOVERMINT/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit "${1:-2}"
}
whole() {
    if ! [[ "${2:-}" =~ ^[0-9]+$ ]] || [ "$2" -eq 0 ]; then
        echo "fuzz_campaign: $1 takes a positive whole number, not '${2:-}'" >&2
        usage
    fi
}
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) whole "$1" "${2:-}"; seconds=$(($2 * 60)); shift 2 ;;
        --seconds) whole "$1" "${2:-}"; seconds="$2"; shift 2 ;;
        --jobs) whole "$1" "${2:-}"; jobs="$2"; shift 2 ;;
        --findings) whole "$1" "${2:-}"; most_findings="$2"; shift 2 ;;
        --out) out="${2:?--out takes a folder}"; shift 2 ;;
        -h | --help) usage 0 ;;
        -*) echo "fuzz_campaign: no option $1" >&2; usage ;;
        *) targets+=("$1"); shift ;;
    esac
done
if [ "$jobs" -gt "$cores" ]; then
    echo "fuzz_campaign: $jobs jobs on $cores cores: taking $cores" >&2
    jobs="$cores"
fi
if [ ${#targets[@]} -eq 0 ] && [ -d "$build/fuzz_targets" ]; then
    mapfile -t targets < <(LC_ALL=C ls "$build/fuzz_targets")
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_campaign: no fuzz targets in $build (configure it with clang and -DPLOVERMINT_FUZZ=ON)" >&2
    exit 1
fi
for target in "${targets[@]}"; do
    if [ ! -f "$build/fuzz_targets/$target" ]; then
        echo "fuzz_campaign: no fuzz target $target in $build/fuzz_targets" >&2
        exit 1
    fi
done
out="${out:-$root/fuzz-out/$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
export QT_QPA_PLATFORM=offscreen
# As in the smoke: every sanitizer report stops the target, the libraries' known leaks at exit
# are suppressed, and a minimised crash must end in the same place as the one found.
export ASAN_OPTIONS="halt_on_error=1:dedup_token_length=3${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
reports='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|^check failed: '

# figure <name> <log>: the last "<name>: N" libFuzzer printed in the log, else 0.
figure() {
    { grep -oE "$1: [0-9]+" "$2" || echo ": 0"; } | tail -n 1 | grep -oE "[0-9]+$"
}

# run <log> <command...>: the command with its output in the log, in the background, so that a
# stopped campaign ends it too.
child=""
run() {
    local log="$1"
    shift
    "$@" >"$log" 2>&1 &
    child=$!
    wait "$child"
}

# campaign <target>: one target's campaign; its summary goes to <target>/summary, and
# <target>/failed is made when it found something or could not run.
campaign() {
    trap 'kill "$child" 2>/dev/null; exit 143' TERM
    local target="$1" binary corpus dict=""
    { read -r binary; read -r corpus; read -r dict || true; } <"$build/fuzz_targets/$target"
    local here="$out/$target"
    mkdir -p "$here/corpus" "$here/findings"
    if [ ! -x "$binary" ]; then
        echo "$target: not built (cmake --build $build --target fuzzers)" >"$here/summary"
        touch "$here/failed"
        return
    fi
    cp -r "$corpus/." "$here/corpus/"
    local options=(-timeout=25 -rss_limit_mb=2048)
    if [ -n "$dict" ]; then
        options+=(-dict="$dict")
    fi
    # Goes until its time is up: after a finding libFuzzer stops, and a new go (a new seed) goes on
    # from the corpus grown so far. Each input kept gets what its go's log says of it beside it.
    local deadline=$(($(date +%s) + seconds)) go=0 runs=0 seeds=() problem="" found=0
    local start_cov="" log kept
    while [ "$(date +%s)" -lt $((deadline - 1)) ]; do
        go=$((go + 1))
        log="$here/go$go.log"
        local status=0
        run "$log" "$binary" "${options[@]}" -print_final_stats=1 \
            -artifact_prefix="$here/findings/" -max_total_time=$((deadline - $(date +%s))) \
            "$here/corpus" || status=$?
        seeds+=("$(grep -m1 -oE "^INFO: Seed: [0-9]+" "$log" | grep -oE "[0-9]+$" || echo "?")")
        runs=$((runs + $(figure "stat::number_of_executed_units" "$log")))
        if [ -z "$start_cov" ]; then
            start_cov=$(grep -m1 -oE "INITED cov: [0-9]+" "$log" | grep -oE "[0-9]+$" || echo 0)
        fi
        if [ "$status" -eq 0 ]; then
            break
        fi
        kept=$(grep -oE "Test unit written to .*" "$log" | tail -n 1 | sed 's/^Test unit written to //')
        if [ -z "$kept" ] || [ ! -f "$kept" ]; then
            problem="exit status $status without an input kept (see $log)"
            break
        fi
        found=$((found + 1))
        { grep -E -A12 "$reports" "$log" || tail -n 20 "$log"; } | sed -n 1,40p >"$kept.txt"
        if [ "$found" -ge "$most_findings" ]; then
            break
        fi
    done
    local end_cov
    end_cov=$(figure cov "$log")
    # Each crash or leak made smaller (for up to half a minute), still ending in the same place.
    for kept in "$here/findings"/crash-* "$here/findings"/leak-*; do
        case "$kept" in *.txt | *.min | *.log) continue ;; esac
        [ -f "$kept" ] || continue
        run "$kept.minimise.log" "$binary" "${options[@]}" -minimize_crash=1 -max_total_time=30 \
            -exact_artifact_path="$kept.min" "$kept" || true
    done
    # The new inputs worth keeping: the corpus as it came, with what fuzzing found that reaches
    # coverage it does not.
    mkdir -p "$here/merged"
    cp -r "$corpus/." "$here/merged/"
    run "$here/merge.log" "$binary" "${options[@]}" -merge=1 \
        -merge_control_file="$here/merge.control" "$here/merged" "$here/corpus" ||
        problem="${problem:-the merge failed (see $here/merge.log)}"
    comm -13 <(cd "$corpus" && find . -type f | LC_ALL=C sort) \
        <(cd "$here/merged" && find . -type f | LC_ALL=C sort) | sed 's|^\./||' >"$here/new.txt"
    {
        printf '%-24s %9s runs in %s go(es) (seeds %s), coverage %s -> %s, %s new inputs, %s findings\n' \
            "$target" "$runs" "$go" "${seeds[*]}" "$start_cov" "$end_cov" \
            "$(wc -l <"$here/new.txt")" "$found"
        for kept in "$here/findings"/*.txt; do
            [ -f "$kept" ] || continue
            kept="${kept%.txt}"
            echo "  $kept$([ -s "$kept.min" ] && echo " (minimised: $kept.min)")"
            { grep -m1 -E "$reports" "$kept.txt" || true; } | sed 's/^/    /'
        done
        if [ -n "$problem" ]; then
            echo "  $target: FAILED ($problem)"
        fi
    } >"$here/summary"
    if [ "$found" -gt 0 ] || [ -n "$problem" ]; then
        touch "$here/failed"
    fi
}

if [ "$jobs" -gt ${#targets[@]} ]; then
    jobs=${#targets[@]}
fi
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
echo "fuzz_campaign: ${#targets[@]} targets, $seconds s each, $jobs at a time: some" \
    "$(((rounds * seconds + 59) / 60)) min; results in $out"
# shellcheck source=lib/lanes.sh
. "$root/scripts/lib/lanes.sh"
trap 'kill "${lane_pids[@]}" 2>/dev/null; wait; exit 130' INT TERM
in_lanes "$jobs" campaign "${targets[@]}"
failed=()
for target in "${targets[@]}"; do
    cat "$out/$target/summary" 2>/dev/null || echo "$target: FAILED (its campaign stopped without a summary)"
    if [ -e "$out/$target/failed" ] || [ ! -f "$out/$target/summary" ]; then
        failed+=("$target")
    fi
done
echo "fuzz_campaign: new inputs to look over: $out/<target>/new.txt (in <target>/merged/)"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz_campaign: ${#failed[@]} of ${#targets[@]} targets found something or could not run: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz_campaign: ${#targets[@]} targets fuzzed without a finding"
