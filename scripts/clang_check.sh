#!/usr/bin/env bash
# Compiles, with clang 14 and the fuzz build's flags, every object the fuzz build of the README
# links into a fuzz target: each harness's own and those of every library of ours it links,
# however indirectly (the lists come from CMake, cmake/ClangCheck.cmake, so a library a harness
# starts to link is checked from then on). Objects only: nothing is linked or run. g++ takes some
# forms that clang 14 refuses (clones of function templates, a lambda capturing a structured
# binding, std::views::reverse over a map), and clang warns where g++ does not; our own code
# compiles here with warnings as errors. It compiles at -O0 (what it checks is whether clang takes
# the code) as a unity build: most of its time is reading the same headers, once per batch.
#   scripts/clang_check.sh
# The build folder is $PLOVERMINT_CLANG_BUILD_DIR (default build-clang-check), configured once;
# $PLOVERMINT_JOBS compile jobs (default 6). Needs clang-14 (scripts/install-deps.sh --fuzz).
#
# The objects are compiled by their own commands, not through ninja: there every object waits
# for its target's moc step, and that for every library the target links, so one object that
# fails would hide the errors of all that link it. The generated sources, the moc output and the
# precompiled headers are made first, each by its own command too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_CLANG_BUILD_DIR:-$root/build-clang-check}"
jobs="${PLOVERMINT_JOBS:-6}"

if ! command -v clang++-14 >/dev/null 2>&1; then
    echo "clang_check: clang++-14 is not installed (bash scripts/install-deps.sh --fuzz)" >&2
    exit 1
fi

if [ ! -f "$build/build.ninja" ] ||
    ! grep -q '^CMAKE_COMPILE_WARNING_AS_ERROR:BOOL=ON$' "$build/CMakeCache.txt"; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DPLOVERMINT_FUZZ=ON -DPLOVERMINT_BENCH=OFF \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DPLOVERMINT_UNITY_BATCH_LIBRARIES=0 \
        -DPLOVERMINT_UNITY_BATCH_TESTS=0 -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPLOVERMINT_WERROR=ON \
        >/dev/null
fi
cd "$build"
build="$(pwd -P)"
# A build folder configured before a CMakeLists.txt changed is configured again.
ninja build.ninja >/dev/null

# Runs each line of stdin as a shell command, $jobs at a time; fails when any of them fails.
run_all() {
    xargs -d '\n' -r -P "$jobs" -n 1 bash -c 'eval "$1"' _
}
# The paths of stdin as ninja names them: relative to the build folder.
as_ninja_paths() {
    awk -v dir="$build/" 'NF { if (index($0, dir) == 1) $0 = substr($0, length(dir) + 1)
        gsub(/\/\.\//, "/"); print }'
}

mapfile -t objects < <(as_ninja_paths <clang_check/objects)
if [ "${#objects[@]}" -eq 0 ]; then
    echo "clang_check: no fuzz target objects in $build/clang_check/objects" >&2
    exit 1
fi

# The generated sources (records, text tables, method tables; not the assets), one output of
# each generating command standing for all of them.
mapfile -t generated < <(awk '/^build / { out = $2; sub(/:$/, "", out) }
    /^  DESC = Generating / && out !~ /^assets\// { print out }' build.ninja)
ninja -t commands -s "${generated[@]}" | run_all

# The moc output of those objects' targets and the precompiled headers they read.
mapfile -t autogen < <(awk 'NR == FNR { checked[$1] = 1; next }
    /^build / { out = $2; sub(/:$/, "", out) }
    /^  DESC = Automatic [A-Za-z ]+ for target / && checked[$NF] { print out }' \
    clang_check/targets build.ninja)
mapfile -t headers < <(ninja -t commands -s "${objects[@]}" |
    grep -o -- '-include-pch -Xclang [^ ]*' | awk '{ print $3 }' | sort -u | as_ninja_paths)
ninja -t commands -s "${autogen[@]}" "${headers[@]}" | run_all

echo "clang_check: compiling ${#objects[@]} objects with clang 14"
for object in "${objects[@]}"; do
    mkdir -p "$(dirname "$object")"
done
if ! ninja -t commands -s "${objects[@]}" | run_all; then
    echo "clang_check: some of these objects do not compile with clang 14" >&2
    exit 1
fi
echo "clang_check: all compiled"
