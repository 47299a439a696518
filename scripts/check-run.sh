#!/usr/bin/env bash
# Tries the run command as a new user would, on a virtual display: scripts/run.sh must bring up
# the floor server and the model server, start the program built against them (its window
# shows), and stop both servers once the program ends. The program does little yet beyond its main window, so "connected"
# here means: the program's build names the local server, and that server answered while the
# program ran. Not part of CTest (it needs a display and builds build-local).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${PLOVERMINT_FLOOR_PORT:-18742}"
models_port="${PLOVERMINT_MODELS_PORT:-18743}"
display_number="${PLOVERMINT_CHECK_DISPLAY:-97}"
work="$(mktemp -d)"
export PLOVERMINT_FLOOR_PORT="$port"
export PLOVERMINT_MODELS_PORT="$models_port"
export PLOVERMINT_BUILD_JOBS="${PLOVERMINT_BUILD_JOBS:-3}"
# A new user: a home of their own, no session bus, no keyring.
export HOME="$work/home"
mkdir -p "$HOME"
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

fail() {
    echo "check-run: FAILED: $*" >&2
    [ -f "$work/run.log" ] && sed 's/^/  run: /' "$work/run.log" >&2
    exit 1
}

# The pid of the first process named $2 below $1.
descendant_named() {
    local pid
    for pid in $(ps -o pid= --ppid "$1"); do
        if [ "$(ps -o comm= -p "$pid")" = "$2" ]; then
            echo "$pid"
            return 0
        fi
        descendant_named "$pid" "$2" && return 0
    done
    return 1
}

Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
run=""
cleanup() {
    [ -n "$run" ] && kill "$run" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=":$display_number"

setsid "$root/scripts/run.sh" >"$work/run.log" 2>&1 &
run=$!

# The first run may build: allow it time.
for _ in $(seq 1800); do
    grep -q "run: floor server at" "$work/run.log" && break
    kill -0 "$run" 2>/dev/null || fail "run.sh ended before the server came up"
    sleep 0.5
done
grep -q "run: floor server at" "$work/run.log" || fail "the server did not come up"

feed="$(curl -sf "http://127.0.0.1:$port/app/versions.json")" || fail "the server does not answer"
echo "check-run: versions feed: $feed"
models=""
for _ in $(seq 100); do
    if grep -q "run: model server at" "$work/run.log"; then
        models="$(curl -sf "http://127.0.0.1:$models_port/api/v1/models?supported_parameters=tools")" && break
    fi
    sleep 0.1
done
[ -n "$models" ] || fail "the model server does not answer"
echo "check-run: the model server lists $(grep -o '"id"' <<<"$models" | wc -l) tool-capable models"

for _ in $(seq 60); do
    xwininfo -root -tree 2>/dev/null | grep -q '"PloverMint"' && break
    sleep 0.5
done
xwininfo -root -tree | grep -q '"PloverMint"' || fail "the program's window did not show"
echo "check-run: the program's window is up"

build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"
grep -q "kConfiguredServerUrl\[\] = \"http://127.0.0.1:$port/\"" "$build/src/api/server_url.h" ||
    fail "the program was not built against the local server"
echo "check-run: the program is built against http://127.0.0.1:$port/"

program="$(descendant_named "$run" Plovermint)" || fail "no program process"
kill "$program"
for _ in $(seq 40); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.25
done
kill -0 "$run" 2>/dev/null && fail "run.sh did not end with the program"
run=""
if curl -sf "http://127.0.0.1:$port/app/versions.json" >/dev/null; then
    fail "the server still runs after the program ended"
fi
if curl -sf "http://127.0.0.1:$models_port/api/v1/models" >/dev/null; then
    fail "the model server still runs after the program ended"
fi
echo "check-run: both servers stopped with the program"
echo "check-run: OK"
