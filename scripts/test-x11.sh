#!/usr/bin/env bash
# Window placement under a real X server and window manager (Xvfb and openbox): decorations,
# cascade, focus and frame reports, and a right-to-left window's popup as the screen shows it.
# Offscreen tests cannot see these; CTest does not run this.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" --target host_x11_checks
for tool in Xvfb openbox xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "test-x11: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

. "$root/scripts/lib/xvfb.sh"

# Once on a large screen, once on one no larger than the main window's first size (1440 x 900),
# where a frame laid out without its title would run off the bottom.
run_on() {
    local size="$1" log xvfb="" display_number="" wm="" status=0
    shift
    log="$(mktemp /tmp/plovermint-x11.XXXXXX)"
    start_free_xvfb "${size}x24" "$log" $(seq 90 130) || { echo "test-x11: no Xvfb came up" >&2; return 1; }
    DISPLAY=":$display_number" openbox --sm-disable &
    wm=$!
    sleep 1
    echo "test-x11: a screen of $size"
    DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb "$build/tests/host/x11/host_x11_checks" "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -f "$log"
    return "$status"
}
run_on 1920x1080 "$@"
run_on 1440x900 "$@"
