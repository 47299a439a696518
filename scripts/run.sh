#!/usr/bin/env bash
# Runs the terminal against the local floor server, on any machine: installs what is missing,
# builds the floor server, the model server and the program configured for them (in
# build-local, so that ./build keeps the production addresses), starts the floor server on
# 127.0.0.1:$PLOVERMINT_FLOOR_PORT (8742 unless set) and the model server, the AI gateway's
# stand-in, on 127.0.0.1:$PLOVERMINT_MODELS_PORT (8743 unless set), then the program, and stops
# both servers when the program ends.
#
# Where no Secret Service runs (a bare machine), the session gets one of its own: gnome-keyring in
# a private D-Bus session, so that the sign-in is kept in a real keychain.
#
# Arguments go to the program; PLOVERMINT_FLOOR_ARGS (e.g. "--seed 7 --speed 3") to the floor
# server, PLOVERMINT_MODELS_ARGS (e.g. "--authorize ask --credits 2") to the model server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${PLOVERMINT_FLOOR_PORT:-8742}"
build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"
base="http://127.0.0.1:$port"
models_port="${PLOVERMINT_MODELS_PORT:-8743}"
models_base="http://127.0.0.1:$models_port"

secret_service_running() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"
}

"$root/scripts/install-deps.sh"

if ! secret_service_running; then
    if [ -z "${PLOVERMINT_PRIVATE_SESSION:-}" ]; then
        export PLOVERMINT_PRIVATE_SESSION=1
        exec dbus-run-session -- "$0" "$@"
    fi
    # The private session's login keyring, unlocked with an empty password.
    printf '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
fi

# The addresses of the local server, fixed at configure time as the program wants them.
local_args=(
    -DPLOVERMINT_SERVER_URL="$base/"
    -DPLOVERMINT_WEB_URL="$base/"
    -DPLOVERMINT_GITHUB_URL="$base"
    -DPLOVERMINT_GOOGLE_AUTH_URL="$base/o/oauth2/v2/auth"
    -DPLOVERMINT_GOOGLE_TOKEN_URL="$base/token"
    -DPLOVERMINT_APPLE_URL="$base"
    -DPLOVERMINT_GITHUB_CLIENT_ID=plovermint-local
    -DPLOVERMINT_GOOGLE_CLIENT_ID=plovermint-local.apps.googleusercontent.com
    -DPLOVERMINT_APPLE_CLIENT_ID=app.plovermint.local
    -DPLOVERMINT_OPENROUTER_API_URL="$models_base/api/v1/"
    -DPLOVERMINT_OPENROUTER_WEB_URL="$models_base"
)
if ! grep -qs "^PLOVERMINT_SERVER_URL:STRING=$base/\$" "$build/CMakeCache.txt" ||
    ! grep -qs "^PLOVERMINT_OPENROUTER_API_URL:STRING=$models_base/api/v1/\$" "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PLOVERMINT_BUILD_TYPE:-RelWithDebInfo}" \
        -Wno-dev "${local_args[@]}" >/dev/null
fi
cmake --build "$build" ${PLOVERMINT_BUILD_JOBS:+-j "$PLOVERMINT_BUILD_JOBS"} --target plovermint-floor plovermint-models Plovermint

servers=()
stop_servers() {
    local pid
    for pid in "${servers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${servers[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_servers EXIT

# start_server <what> <log> <port variable> <program> <arguments...>: starts it in the
# background and waits for its "listening on" line.
start_server() {
    local what="$1" log="$2" port_variable="$3"
    shift 3
    "$@" >"$log" 2>&1 &
    local pid=$!
    servers+=("$pid")
    for _ in $(seq 100); do
        grep -q "listening on" "$log" && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "run: the $what did not start (is its port free? $port_variable picks another):" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
}

log="$build/plovermint-floor.log"
# shellcheck disable=SC2086
start_server "floor server" "$log" PLOVERMINT_FLOOR_PORT \
    "$build/tools/floor_server/plovermint-floor" --port "$port" ${PLOVERMINT_FLOOR_ARGS:-}
echo "run: floor server at $base/ (log: $log)"
models_log="$build/plovermint-models.log"
# shellcheck disable=SC2086
start_server "model server" "$models_log" PLOVERMINT_MODELS_PORT \
    "$build/tools/model_server/plovermint-models" --port "$models_port" ${PLOVERMINT_MODELS_ARGS:-}
echo "run: model server at $models_base/ (log: $models_log)"

# Makes this build's program the handler of "plovermint:" addresses (the sign-in callback).
if command -v xdg-mime >/dev/null 2>&1 && [ -f "$build/packaging/plovermint-dev.desktop" ]; then
    applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$applications"
    cp "$build/packaging/plovermint-dev.desktop" "$applications/plovermint-dev.desktop"
    xdg-mime default plovermint-dev.desktop x-scheme-handler/plovermint || true
fi

status=0
"$build/src/host/Plovermint" "$@" || status=$?
exit "$status"
