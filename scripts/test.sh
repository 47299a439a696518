#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Prints the seconds each
# phase took. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen

phase() { printf 'test.sh: %s took %ss\n' "$1" "$2"; }

t0=$(date +%s)
"$root/scripts/install-deps.sh"
t1=$(date +%s); phase "install" $((t1 - t0))

"$root/scripts/build.sh"
t2=$(date +%s); phase "build" $((t2 - t1))

jobs="$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
t3=$(date +%s); phase "tests" $((t3 - t2))
