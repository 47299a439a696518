#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, and only those that are
# missing. Runs 'apt-get update' only when something has to be installed.
#   scripts/install-deps.sh [--desktop | --check-run]
#     (clang 14, its sanitizer and fuzzer runtimes and its linker lld are always there: the test
#     command's sanitized pass and the README's fuzz build are built with them; so are the Noto
#     fonts of the app's languages' scripts that a bare Debian lacks, Devanagari, Chinese,
#     Japanese and Korean: without them the program shows those languages as empty boxes, and
#     the layout tests measure the texts in the fonts a trader's run has)
#     --desktop: what scripts/run.sh needs beyond that (nothing at present)
#     --check-run: xdotool, which scripts/check-run.sh drives the program with
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config python3 ccache
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev
    qcoro-qt6-dev qtkeychain-qt6-dev libicu-dev nlohmann-json3-dev libgl-dev libssl-dev libxcb1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libprotobuf-dev protobuf-compiler
    espeak-ng lame woff2 python3-fonttools xdg-utils desktop-file-utils
    gstreamer1.0-plugins-good
    qt6-httpserver-dev
    gnome-keyring xvfb x11-utils clang-14 libclang-rt-14-dev lld-14
    dbus-daemon appstream dpkg-dev fakeroot xauth openbox
    fonts-noto-core fonts-noto-cjk
)
if [ "${1:-}" = "--check-run" ]; then
    packages+=(xdotool)
fi

# npm builds the font and icon assets; a Node.js from elsewhere (which bundles npm and conflicts
# with Debian's npm) serves as well.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
