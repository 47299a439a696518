#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target Plovermint
exec "${PLOVERMINT_BUILD_DIR:-$root/build}/src/host/Plovermint" "$@"
