#!/usr/bin/env bash
# Runs the terminal against the local floor server, on any machine: installs what is missing,
# builds the floor server and the program configured for it (in build-local, so that ./build
# keeps the production address), starts the server on 127.0.0.1:$PLOVERMINT_FLOOR_PORT (8742
# unless set), then the program, and stops the server when the program ends.
#
# Where no Secret Service runs (a bare machine), the session gets one of its own: gnome-keyring in
# a private D-Bus session, so that the sign-in is kept in a real keychain.
#
# Arguments go to the program; PLOVERMINT_FLOOR_ARGS (e.g. "--seed 7 --speed 3") to the server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${PLOVERMINT_FLOOR_PORT:-8742}"
build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"
base="http://127.0.0.1:$port"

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
)
if ! grep -qs "^PLOVERMINT_SERVER_URL:STRING=$base/\$" "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PLOVERMINT_BUILD_TYPE:-RelWithDebInfo}" \
        -Wno-dev "${local_args[@]}" >/dev/null
fi
cmake --build "$build" ${PLOVERMINT_BUILD_JOBS:+-j "$PLOVERMINT_BUILD_JOBS"} --target plovermint-floor Plovermint

log="$build/plovermint-floor.log"
# shellcheck disable=SC2086
"$build/tools/floor_server/plovermint-floor" --port "$port" ${PLOVERMINT_FLOOR_ARGS:-} >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q "listening on" "$log" && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "run: the floor server did not start (is port $port free? PLOVERMINT_FLOOR_PORT picks another):" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
echo "run: floor server at $base/ (log: $log)"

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
