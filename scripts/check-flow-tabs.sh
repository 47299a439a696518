#!/usr/bin/env bash
# Goes through a day of sign-ins in a real Chromium and fails unless the browser holds one tab
# after each: a GitHub sign-in, the assistant's connect, a sign-out and a GitHub sign-in again,
# Google (its last page on the program's receiver, a new port each time) and Apple, then each
# provider's page answered with Cancel, and GitHub once more. It starts Xvfb with a window
# manager (openbox), then scripts/run.sh (the floor server, the model server and the program
# built against them, with the program's test-hook channel open) with Chromium as the run's
# browser, its DevTools port open, and drives both (scripts/flow_tabs_drive.py): the program by
# the object names of its controls, the pages with the browser's own input events.
#
#   scripts/check-flow-tabs.sh [--steps github,connect,...]
#   PLOVERMINT_FLOOR_PORT, PLOVERMINT_MODELS_PORT: the servers' ports (18780 and 18781 unless set)
#   PLOVERMINT_FLOW_TABS_DISPLAY: the Xvfb display number (else the first free of :200 and up)
#   PLOVERMINT_FLOW_TABS_KEEP: a folder that keeps the logs and a screenshot of the end
#
# Not part of CTest: it needs Chromium (apt-get install chromium) and builds build-local.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
steps=()
while [ $# -gt 0 ]; do
    case "$1" in
        --steps) steps=(--steps "$2"); shift 2 ;;
        *) echo "flow tabs: unknown argument $1 (--steps a,b,...)" >&2; exit 2 ;;
    esac
done
for tool in Xvfb openbox xdpyinfo python3 chromium; do
    command -v "$tool" >/dev/null || {
        echo "flow tabs: $tool is missing" >&2
        exit 1
    }
done
export PLOVERMINT_FLOOR_PORT="${PLOVERMINT_FLOOR_PORT:-18780}"
export PLOVERMINT_MODELS_PORT="${PLOVERMINT_MODELS_PORT:-18781}"
export PLOVERMINT_LOCAL_BUILD_DIR="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"

work="$(mktemp -d /tmp/plovermint-flow-tabs.XXXXXX)"
# shellcheck source=lib/xvfb.sh
. "$root/scripts/lib/xvfb.sh"
new_trader_home "$work"

# The browser runs in a session of its own (run.sh's setsid): it is found by its profile.
# shellcheck disable=SC2317  # called from the EXIT trap
browser_pids() {
    local pid
    for pid in /proc/[0-9]*; do
        tr '\0' ' ' <"$pid/cmdline" 2>/dev/null | grep -q -- "--user-data-dir=$work/chromium " &&
            echo "${pid#/proc/}"
    done
    return 0
}
xvfb=""
wm=""
run=""
# shellcheck disable=SC2317  # the EXIT trap
cleanup() {
    local status=$?
    stop_run
    local pid
    for pid in $(browser_pids); do kill "$pid" 2>/dev/null || true; done
    stop_display
    if [ -n "${PLOVERMINT_FLOW_TABS_KEEP:-}" ]; then
        mkdir -p "$PLOVERMINT_FLOW_TABS_KEEP"
        cp -r "$work"/*.log "$work"/*.png "$HOME/.local/share/plovermint-run/logs" \
            "$PLOVERMINT_FLOW_TABS_KEEP"/ 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
# shellcheck disable=SC2086  # the display numbers are words
start_display "flow tabs" ${PLOVERMINT_FLOW_TABS_DISPLAY:-$(seq 200 240)}

# Chromium with a profile of the check's own in which "Always allow" was answered for the floor's
# pages opening PloverMint, as a trader answers it at the first sign-in.
devtools="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/chromium/Default"
printf '{"protocol_handler":{"allowed_origin_protocol_pairs":{"http://127.0.0.1:%s":{"plovermint":true}}}}\n' \
    "$PLOVERMINT_FLOOR_PORT" >"$work/chromium/Default/Preferences"
export PLOVERMINT_BROWSER="chromium --no-sandbox --no-first-run --no-default-browser-check --password-store=basic --user-data-dir=$work/chromium --remote-debugging-port=$devtools"
export PLOVERMINT_TEST_HOOKS="$work/hooks.sock"
export QT_QPA_PLATFORM=xcb

echo "flow tabs: building and starting the program ($PLOVERMINT_LOCAL_BUILD_DIR), on display $DISPLAY"
setsid "$root/scripts/run.sh" >"$work/run.log" 2>&1 &
run=$!
status=0
python3 "$root/scripts/flow_tabs_drive.py" --hooks "$PLOVERMINT_TEST_HOOKS" --run-pid "$run" \
    --devtools "$devtools" "${steps[@]}" || status=$?
if command -v import >/dev/null; then import -window root "$work/end.png" 2>/dev/null || true; fi
python3 - "$PLOVERMINT_TEST_HOOKS" <<'EOF_QUIT' || true
import socket, sys
channel = socket.socket(socket.AF_UNIX)
channel.connect(sys.argv[1])
channel.sendall(b"quit\n")
channel.recv(100)
EOF_QUIT
if [ "$status" -ne 0 ]; then
    echo "flow tabs: FAILED; the last lines of the run:" >&2
    tail -n 20 "$work/run.log" | sed 's/^/  run: /' >&2
fi
exit "$status"
