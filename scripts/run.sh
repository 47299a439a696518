#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target Plovermint
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
# Makes this build's program the handler of "plovermint:" addresses (the sign-in callback).
if command -v xdg-mime >/dev/null 2>&1 && [ -f "$build/packaging/plovermint-dev.desktop" ]; then
    applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$applications"
    cp "$build/packaging/plovermint-dev.desktop" "$applications/plovermint-dev.desktop"
    xdg-mime default plovermint-dev.desktop x-scheme-handler/plovermint || true
fi
exec "$build/src/host/Plovermint" "$@"
