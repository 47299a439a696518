# shellcheck shell=bash
# Sourced by scripts/run.sh, scripts/check-run.sh and scripts/test.sh: how the run configures
# its build folder (build-local), where the program is built with the local servers' addresses,
# fixed at configure time, and the ports of the test command's soak.

# What the run builds.
# shellcheck disable=SC2034  # used where this is sourced
local_build_targets=(plovermint-floor plovermint-models plovermint-push-distributor Plovermint)

# configure_local_build <source> <build> <floor port> <models port> <sanitize: ON|OFF> [ON]:
# configures the folder for the servers on 127.0.0.1 at those ports, unless it is so already
# (reconfiguring changes the addresses compiled into the program, and so relinks it). A last
# argument ON asks for the test-hook channel, which a folder that has it keeps in any case.
configure_local_build() {
    local source="$1" build="$2" base="http://127.0.0.1:$3" models_base="http://127.0.0.1:$4"
    local sanitize="$5" hooks=() cache="$2/CMakeCache.txt" addresses
    if [ "${6:-}" = ON ]; then hooks=(-DPLOVERMINT_WITH_TEST_HOOKS=ON); fi
    if grep -qs "^PLOVERMINT_SERVER_URL:STRING=$base/\$" "$cache" &&
        grep -qs "^PLOVERMINT_OPENROUTER_API_URL:STRING=$models_base/api/v1/\$" "$cache" &&
        grep -qs "^PLOVERMINT_SANITIZE:BOOL=$sanitize\$" "$cache" &&
        { [ ${#hooks[@]} = 0 ] || grep -qs "^PLOVERMINT_WITH_TEST_HOOKS:BOOL=ON\$" "$cache"; }; then
        return 0
    fi
    mapfile -t addresses < <(local_build_addresses "$3" "$4")
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PLOVERMINT_BUILD_TYPE:-RelWithDebInfo}" \
        -Wno-dev -DPLOVERMINT_SANITIZE="$sanitize" "${hooks[@]}" "${addresses[@]}" >/dev/null
}

# local_build_addresses <floor port> <models port>: the configure options, one a line, that point
# the program at the local servers on 127.0.0.1 at those ports. The test command configures its
# build with them from the start, so that the soak's run finds it configured and builds nothing.
local_build_addresses() {
    local base="http://127.0.0.1:$1" models_base="http://127.0.0.1:$2"
    printf '%s\n' \
        "-DPLOVERMINT_SERVER_URL=$base/" \
        "-DPLOVERMINT_WEB_URL=$base/" \
        "-DPLOVERMINT_GITHUB_URL=$base" \
        "-DPLOVERMINT_GOOGLE_AUTH_URL=$base/o/oauth2/v2/auth" \
        "-DPLOVERMINT_GOOGLE_TOKEN_URL=$base/token" \
        "-DPLOVERMINT_APPLE_URL=$base" \
        "-DPLOVERMINT_GITHUB_CLIENT_ID=plovermint-local" \
        "-DPLOVERMINT_GOOGLE_CLIENT_ID=plovermint-local.apps.googleusercontent.com" \
        "-DPLOVERMINT_APPLE_CLIENT_ID=app.plovermint.local" \
        "-DPLOVERMINT_OPENROUTER_API_URL=$models_base/api/v1/" \
        "-DPLOVERMINT_OPENROUTER_WEB_URL=$models_base"
}

# local_build_configuration <build>: "<floor port> <models port> <sanitize>" that the folder is
# configured for, or nothing when it is not a run's.
local_build_configuration() {
    local cache="$1/CMakeCache.txt" floor models sanitize
    floor="$(sed -n 's|^PLOVERMINT_SERVER_URL:STRING=http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$cache" 2>/dev/null)"
    models="$(sed -n 's|^PLOVERMINT_OPENROUTER_API_URL:STRING=http://127\.0\.0\.1:\([0-9]*\)/api/v1/$|\1|p' "$cache" 2>/dev/null)"
    sanitize="$(sed -n 's|^PLOVERMINT_SANITIZE:BOOL=||p' "$cache" 2>/dev/null)"
    if [ -n "$floor" ] && [ -n "$models" ] && [ -n "$sanitize" ]; then
        echo "$floor $models $sanitize"
    fi
}

# port_listened <port>: whether something listens on 127.0.0.1 at the port.
port_listened() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# soak_ports <folder>: "<floor port> <models port>", two neighbouring ports nothing listens on,
# for the test command's soak of the checkout in <folder>. Two checkouts on one machine start
# from different places (a sum of the folder's path), so that test commands run side by side do
# not meet on a port; one checkout keeps its ports from run to run while they stay free, so that
# its builds, configured for them, stay as they are.
soak_ports() {
    local sum port tries
    sum="$(printf '%s' "$1" | cksum | cut -d' ' -f1)"
    port=$((20000 + (sum % 4000) * 2))
    for ((tries = 0; tries < 4000; tries++)); do
        if ! port_listened "$port" && ! port_listened "$((port + 1))"; then
            echo "$port $((port + 1))"
            return 0
        fi
        port=$((port + 2))
        if [ "$port" -ge 28000 ]; then port=20000; fi
    done
    echo "local_build: no two free ports from 20000 to 27999" >&2
    return 1
}
