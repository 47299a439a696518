#!/usr/bin/env bash
# The fuzz smoke's result depends only on the code. Run twice on two fast targets, it gives the
# same runs, coverage, features and corpus; with a fault planted that only a mutated input
# reaches (an input holding a line break fails a check: no seed holds one), it fails every time
# at the same run with the same input, and shows the check's message, line break and all, with
# its file and line.
#   fuzz_smoke_test.sh <fuzz build>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PLOVERMINT_FUZZ_BUILD_DIR="$1" PLOVERMINT_FUZZ_ARTIFACTS="$work" PLOVERMINT_FUZZ_LANES=2
targets=(timeframe_parse build_number)
fail() {
    cat "$work/smoke.log"
    echo "fuzz_smoke_test: $1" >&2
    exit 1
}
# smoke <name> <runs>: the smoke of both targets, its output (less the times) kept as <name>.
smoke() {
    local status=0
    PLOVERMINT_FUZZ_RUNS="$2" "$root/scripts/fuzz_smoke.sh" "${targets[@]}" >"$work/smoke.log" 2>&1 ||
        status=$?
    sed -E 's/, in +[0-9.]+ s$//; s/ in [0-9]+ s$//; s/==[0-9]+==/==pid==/; s|/tmp/[^ ]*/||g' \
        "$work/smoke.log" >"$work/$1"
    return "$status"
}

for go in 1 2; do
    smoke "clean$go" 3000 || fail "the smoke failed on the targets' own corpora (go $go)"
done
grep -qE "^timeframe_parse +3000 mutated runs, coverage +[0-9]+ -> +[0-9]+, features" "$work/clean1" ||
    fail "the smoke did not say what it ran"
diff "$work/clean1" "$work/clean2" >/dev/null || {
    diff "$work/clean1" "$work/clean2"
    fail "two smokes of one build ran other inputs"
}

export PLOVERMINT_FUZZ_PLANT_TEXT=$'\n'
smoke corpus 0 || fail "the corpus alone reached the planted fault: it no longer shows that mutation does"
for go in 1 2; do
    if smoke "planted$go" 3000; then
        fail "the smoke passed with a fault planted (go $go)"
    fi
    for target in "${targets[@]}"; do
        grep -qE "^$target: FAILED \(exit status [0-9]+, at mutated run [1-9][0-9]*\)$" "$work/planted$go" ||
            fail "$target did not fail on the planted fault after mutated runs (go $go)"
    done
    [ "$(grep -c '^  check failed: a planted fault: the input holds "\\n" (fuzz_all_main.cpp:[0-9]*)$' \
        "$work/planted$go")" = 2 ] || fail "the planted check's line lost its message or its file and line"
    [ "$(find "$work" -maxdepth 1 -name '*-crash-*' | wc -l)" = 2 ] ||
        fail "the smoke did not keep one input for each target (go $go)"
done
diff "$work/planted1" "$work/planted2" >/dev/null || {
    diff "$work/planted1" "$work/planted2"
    fail "two smokes with the planted fault failed in different ways"
}
echo "fuzz_smoke_test: two smokes gave the same figures; the planted fault failed both at the same run"
