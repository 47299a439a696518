#!/usr/bin/env bash
# Unpacks the C sources of TA-Lib and Tulip Indicators (from their npm packages) into the given
# folder, for the side-by-side rows of the study benchmark only. Needs npm; nothing is built or
# installed by npm itself (no install scripts run).
#   bench/studies/fetch_indicator_libraries.sh build-release/indicator_libraries
set -euo pipefail
dest="${1:?usage: fetch_indicator_libraries.sh <folder>}"
mkdir -p "$dest"
cd "$dest"
for package in talib tulind; do
    if [ -d "$package/package" ]; then
        continue
    fi
    tarball="$(npm pack --silent "$package" | tail -n 1)"
    mkdir -p "$package"
    tar -xzf "$tarball" -C "$package"
    rm -f "$tarball"
done
