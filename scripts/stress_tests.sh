#!/usr/bin/env bash
# Runs the built tests as on a busy machine: `ctest -j$(nproc)` while as many compilers as there
# are cores compile the build's largest translation units over and over (a CI host that other
# builds share). A test that waits on a clock of its own instead of on what it asks for, or
# compares two looks taken moments apart, fails here where a quiet run passes. Stops at the first
# failing run; prints the load average of each run.
#
#   scripts/stress_tests.sh [--runs N] [--jobs N] [--compilers N] [ctest arguments...]
#     --runs: how many ctest runs in a row must pass (default 3)
#     --jobs: ctest's parallel jobs (default: the cores, nproc)
#     --compilers: how many compilers load the machine meanwhile (default: the cores, or as many
#                  as 2.8 GB each fit in the free memory besides 4 GB for the tests; 0: none)
#   $PLOVERMINT_BUILD_DIR is the build (default ./build), built already (scripts/build.sh).
#   Other arguments go to ctest, e.g. -R LanguageSweep, -L ui.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
runs=3
jobs="$(nproc)"
# The largest units take up to 2.8 GB each to compile: more compilers than fit would only swap
# or end in the kernel's out-of-memory killer, which tests nothing.
compilers=$(awk -v cores="$(nproc)" '/^MemAvailable:/ {
    j = int(($2 - 4000000) / 2800000); if (j > cores) j = cores; if (j < 1) j = 1; print j }' /proc/meminfo)
ctest_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --compilers) compilers="$2"; shift 2 ;;
        *) ctest_args+=("$1"); shift ;;
    esac
done
if [ ! -f "$build/compile_commands.json" ] || [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "stress_tests: no configured build in $build (scripts/build.sh first)" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d /tmp/plovermint-stress.XXXXXX)"
load_group=""
cleanup() {
    local status=$?
    if [ -n "$load_group" ]; then
        kill -- -"$load_group" 2>/dev/null || true
        wait "$load_group" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT INT TERM

# The load: the largest translation units (by their sources' size on disk, unity batches first),
# each compiler going round its own share of them, objects thrown away.
python3 - "$build/compile_commands.json" "$work" "$compilers" <<'EOF'
import json, os, shlex, sys
entries, work, count = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3])
def size(entry):
    try:
        return os.path.getsize(entry["file"])
    except OSError:
        return 0
entries.sort(key=lambda e: ("Unity" not in e["file"], -size(e)))
chosen = entries[: max(1, min(len(entries), 2 * max(count, 1)))]
for n in range(count):
    with open(os.path.join(work, f"load{n}.sh"), "w") as script:
        script.write("while :; do\n")
        for k, entry in enumerate(chosen[n % len(chosen) :] + chosen[: n % len(chosen)]):
            words = shlex.split(entry["command"])
            if "-o" in words:
                at = words.index("-o")
                del words[at : at + 2]
            words += ["-o", os.path.join(work, f"load{n}.o")]
            script.write(f"  (cd {shlex.quote(entry['directory'])} && {shlex.join(words)}) "
                         ">/dev/null 2>&1\n")
        script.write("done\n")
EOF
if [ "$compilers" -gt 0 ]; then
    # One process group for every compiler loop, so that the end takes them all down.
    setsid bash -c 'for script in "$1"/load*.sh; do bash "$script" & done; wait' _ "$work" &
    load_group=$!
    echo "stress_tests: $compilers compilers loading the machine while ctest runs $jobs jobs"
    sleep 20  # the compilers under way
fi

for run in $(seq "$runs"); do
    start="$EPOCHREALTIME"
    status=0
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1200 \
        ${ctest_args[@]+"${ctest_args[@]}"} >"$work/run$run.log" 2>&1 || status=$?
    wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    summary=$(grep -E "tests passed|No tests were found" "$work/run$run.log" | tail -n 1)
    echo "stress_tests: run $run of $runs: ${summary:-no summary} in ${wall}s (load $load)"
    if [ "$status" -ne 0 ]; then
        grep -E "\*\*\*Failed|\*\*\*Timeout|Failed +[0-9.]+ sec|\(Failed\)|\(Timeout\)" \
            "$work/run$run.log" | sed 's/^/  /' || true
        cp "$work/run$run.log" "$build/stress-run$run.log"
        echo "stress_tests: run $run FAILED; its log is $build/stress-run$run.log" >&2
        exit 1
    fi
done
echo "stress_tests: $runs runs in a row passed"
