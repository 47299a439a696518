#!/usr/bin/env bash
# Compiles the studies library and the sources of every fuzz harness with clang 14 and the fuzz
# build's flags: objects only, nothing is linked or run. g++ takes some forms that clang 14
# refuses (clones of function templates, a lambda capturing a structured binding); this catches
# them in the code the fuzz build of the README needs most, at a small part of that build's cost.
# It compiles as a unity build (the studies in two batches, as the sanitized pass does): most of
# its time is reading the same headers, once per batch instead of once per file.
#   scripts/clang_check.sh
# The build folder is $PLOVERMINT_CLANG_BUILD_DIR (default build-clang-check), configured once;
# $PLOVERMINT_JOBS compile jobs (default 6). Needs clang-14 (scripts/install-deps.sh --fuzz).
#
# The objects are compiled by their own commands, not through ninja: there every object waits for
# its target's moc step, and that (like every custom command) for all the libraries the target
# links, which would build them whole. Only the generated sources are made first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_CLANG_BUILD_DIR:-$root/build-clang-check}"
jobs="${PLOVERMINT_JOBS:-6}"

if ! command -v clang++-14 >/dev/null 2>&1; then
    echo "clang_check: clang++-14 is not installed (bash scripts/install-deps.sh --fuzz)" >&2
    exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DPLOVERMINT_FUZZ=ON -DPLOVERMINT_BENCH=OFF \
        -DCMAKE_UNITY_BUILD=ON -DPLOVERMINT_WERROR=ON \
        >/dev/null
fi
cd "$build"

# Runs each line of stdin as a shell command, $jobs at a time; fails when any of them fails.
run_all() {
    xargs -d '\n' -r -P "$jobs" -n 1 bash -c 'eval "$1"' _
}

# The generated sources (records, text tables, method tables; not the assets), one output of
# each generating command standing for all of them.
mapfile -t generated < <(awk '/^build / { out = $2; sub(/:$/, "", out) }
    /^  DESC = Generating / && out !~ /^assets\// { print out }' build.ninja)
ninja -t commands -s "${generated[@]}" | run_all

# Every object file of the studies library and of the fuzz harnesses (<name>_fuzzer), without the
# moc output of either (neither defines a QObject).
mapfile -t objects < <(ninja -t targets all |
    sed -n 's#^\([^:]*/CMakeFiles/\(pm_studies_obj\|[A-Za-z0-9_]*_fuzzer\)\.dir/[^:]*\.o\): .*#\1#p' |
    grep -v '_autogen/')
if [ "${#objects[@]}" -eq 0 ]; then
    echo "clang_check: no studies or fuzz harness objects in $build" >&2
    exit 1
fi
echo "clang_check: compiling ${#objects[@]} objects with clang 14"
for object in "${objects[@]}"; do
    mkdir -p "$(dirname "$object")"
done
if ! ninja -t commands -s "${objects[@]}" | run_all; then
    echo "clang_check: some of these objects do not compile with clang 14" >&2
    exit 1
fi
echo "clang_check: all compiled"
