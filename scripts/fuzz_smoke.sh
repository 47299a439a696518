#!/usr/bin/env bash
# Runs each libFuzzer target of the fuzz build (README, Fuzzing) for a few seconds, starting from
# a copy of its corpus, and prints the coverage it started with and reached. Fails when a target
# finds a crash (the input is copied here) or is not built; a target whose corpus already covers
# all of its small decoder is marked, not failed.
#   scripts/fuzz_smoke.sh [seconds] [target...]      (default: 5 seconds, every target)
# $PLOVERMINT_FUZZ_BUILD_DIR is the fuzz build (default ./build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-5}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(ls "$build/fuzz_targets")
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
failed=0
for target in "${targets[@]}"; do
    { read -r binary; read -r corpus; } < "$build/fuzz_targets/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: not built (cmake --build $build --target fuzzers)"
        failed=1
        continue
    fi
    mkdir -p "$work/$target"
    cp -r "$corpus/." "$work/$target/"
    log="$work/$target.log"
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target-" "$work/$target" > "$log" 2>&1; then
        echo "$target: FAILED"
        grep -E "ERROR|SUMMARY|runtime error" "$log" | head -5
        cp "$work/$target"-* "$root/" 2>/dev/null || true
        failed=1
        continue
    fi
    start=$(grep -m1 -oE "INITED cov: [0-9]+" "$log" | grep -oE "[0-9]+$" || echo 0)
    end=$(grep -oE "cov: [0-9]+" "$log" | tail -1 | grep -oE "[0-9]+$" || echo 0)
    runs=$(grep -oE "#[0-9]+" "$log" | tail -1)
    printf '%-24s coverage %6s -> %6s after %s runs\n' "$target" "$start" "$end" "${runs#\#}"
    if [ "$end" -le "$start" ]; then
        echo "$target: no new coverage (the corpus already reaches all of it)"
    fi
done
exit $failed
