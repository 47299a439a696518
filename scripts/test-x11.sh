#!/usr/bin/env bash
# Window placement under a real X server and window manager (Xvfb and openbox): decorations,
# cascade, focus and frame reports. Offscreen tests cannot see these; CTest does not run this.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" --target host_x11_checks
for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "test-x11: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp &
xvfb=$!
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; kill "$xvfb" 2>/dev/null || true' EXIT
wm=""
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" openbox --sm-disable &
wm=$!
sleep 1
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$build/tests/host/x11/host_x11_checks" "$@"
