#!/usr/bin/env bash
# Configures (once) and builds the project in ./build (or $PLOVERMINT_BUILD_DIR).
# Extra arguments are passed to the build tool, e.g. a target name.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
type="${PLOVERMINT_BUILD_TYPE:-RelWithDebInfo}"
sanitize="${PLOVERMINT_SANITIZE:-0}"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DPLOVERMINT_SANITIZE="$sanitize" ${PLOVERMINT_CMAKE_ARGS:-}
fi
cmake --build "$build" "$@"
