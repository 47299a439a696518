#!/usr/bin/env bash
# Tries the run command as a new user would, on a virtual display: scripts/run.sh must bring up
# the floor server and the model server, start the program built against them (its window
# shows), and stop both servers once the program ends. The program does little yet beyond its main window, so "connected"
# here means: the program's build names the local server, and that server answered while the
# program ran. It also checks that the keychain's default collection exists (else the first
# sign-in would have gnome-keyring ask for a password) and, as root, that web addresses open in
# the browser the run command hands over. Not part of CTest (it needs a display and builds
# build-local).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${PLOVERMINT_FLOOR_PORT:-18742}"
models_port="${PLOVERMINT_MODELS_PORT:-18743}"
work="$(mktemp -d)"
export PLOVERMINT_FLOOR_PORT="$port"
export PLOVERMINT_MODELS_PORT="$models_port"
export PLOVERMINT_BUILD_JOBS="${PLOVERMINT_BUILD_JOBS:-3}"
# A new user: a home and a runtime folder of their own (where the program keeps its one-instance
# socket: one shared with another program running as this user would take the start over), no
# session bus, no keyring.
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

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

# A display of its own: PLOVERMINT_CHECK_DISPLAY, else the first of :97 and up on which our own
# Xvfb comes up, so that checks running side by side never share a display. An Xvfb that finds
# its display taken either ends or says so in its log while another server answers.
xvfb=""
run=""
cleanup() {
    # The run's whole process group (setsid made it one): run.sh, its session bus, the server and
    # the program, also when a check failed halfway.
    if [ -n "$run" ]; then kill -- -"$run" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb() {
    Xvfb ":$1" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 30); do
        sleep 0.1
        kill -0 "$xvfb" 2>/dev/null || break
        if xdpyinfo -display ":$1" >/dev/null 2>&1; then
            if grep -qi "already" "$work/xvfb.log"; then break; fi
            return 0
        fi
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    return 1
}
display_number=""
for n in ${PLOVERMINT_CHECK_DISPLAY:-$(seq 97 140)}; do
    if start_xvfb "$n"; then
        display_number="$n"
        break
    fi
done
[ -n "$display_number" ] || fail "Xvfb did not start ($(cat "$work/xvfb.log"))"
echo "check-run: on display :$display_number"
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
# The program's own environment: its session bus and where xdg-open looks for handlers.
program_env() {
    tr '\0' '\n' <"/proc/$program/environ" | sed -n "s/^$1=//p"
}
bus="$(program_env DBUS_SESSION_BUS_ADDRESS)"
[ -n "$bus" ] || fail "the program has no session bus"
default_collection="$(dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:default |
    sed -n 's/.*object path "\(.*\)"/\1/p')"
# "/" is no collection: the keychain's first write would have gnome-keyring ask for a password.
case "$default_collection" in
    "" | /) fail "the keyring has no default collection" ;;
esac
echo "check-run: the keychain writes to $default_collection, which asks for no password"
if [ "$(id -u)" -eq 0 ]; then
    handler="$(env XDG_DATA_DIRS="$(program_env XDG_DATA_DIRS)" xdg-mime query default x-scheme-handler/https)"
    [ "$handler" = "plovermint-run-browser.desktop" ] ||
        fail "as root, web addresses open in $handler rather than the run's browser"
    echo "check-run: as root, web addresses open in the run's browser:"
    grep "^run: as root" "$work/run.log" | sed 's/^/  /'

fi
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
