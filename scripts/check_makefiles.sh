#!/usr/bin/env bash
# Checks that CMake's default generator (Unix Makefiles) builds the tree as Ninja does, where the
# two differ: under Makefiles a source generated in one folder has no rule in another, and only a
# target-level dependency orders a target that reads it after its generator. Configures a fresh
# tree with the default generator and the default options and builds `generated_sources` alone
# (every moc pass that reads a generated source, with the generators it waits for;
# cmake/PlovermintHelpers.cmake): a few seconds, not a second build.
#
#   scripts/check_makefiles.sh [DIR]   (default /tmp/plovermint-makefiles; removed after a pass)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/plovermint-makefiles}"
rm -rf "$dir"
mkdir -p "$dir"
log="$dir/check.log"
if ! env -u CMAKE_GENERATOR cmake -S "$root" -B "$dir" --log-level=WARNING >"$log" 2>&1 ||
    ! cmake --build "$dir" --target generated_sources -j "${PLOVERMINT_BUILD_JOBS:-2}" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "check_makefiles.sh: FAILED: the default generator does not build the generated sources" \
        "in order (the whole log: $log)" >&2
    exit 1
fi
echo "check_makefiles.sh: the default generator builds the generated sources in order"
rm -rf "$dir"
