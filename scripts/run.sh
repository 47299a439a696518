#!/usr/bin/env bash
# Runs the terminal against the local floor server, on any machine: installs what is missing,
# builds the floor server, the model server and the program configured for them (in
# build-local, so that ./build keeps the production addresses), starts the floor server on
# 127.0.0.1:$PLOVERMINT_FLOOR_PORT (8742 unless set) and the model server, the AI gateway's
# stand-in, on 127.0.0.1:$PLOVERMINT_MODELS_PORT (8743 unless set), then the program, and stops
# both servers when the program ends.
#
# Both servers keep their state in the run's data folder, $XDG_DATA_HOME/plovermint-run
# (~/.local/share/plovermint-run), readable by this user only: floor-state.json (traders,
# sessions, accounts, trades, bots) and models-state.json (the assistant's keys, credit and
# usage). They save every 30 seconds and when they stop; the run stops them with SIGTERM
# however the program ended, a crash included. PLOVERMINT_FRESH=1 starts from nothing: the
# folder's state (and the run's own keyring) moves to previous/ in it.
#
# Where no Secret Service runs (a bare machine), the session gets one of its own: gnome-keyring in
# a private D-Bus session, so that the sign-in is kept in a real keychain without anyone being
# asked for a password.
#
# As root, the program is handed a browser that runs there (the sign-in opens the browser):
# Chromium with --no-sandbox and a profile of its own in the run's data folder (so that "Always
# allow" for PloverMint's addresses sticks), else Firefox ESR, else a stand-in that prints the
# address to open on the terminal. The browser's output goes to a log file; it runs in a session
# and on a D-Bus session of its own, which outlive the run: quitting the program (its menu or
# Ctrl+C) leaves an open browser alone.
# PLOVERMINT_BROWSER names another command to open the sign-in's web addresses with.
#
# The run watches its servers: one that ends while the program runs (a crash, a kill) is said in
# one line with its log and started again on the same port and state, so that the program
# reconnects by itself; one that ends again within seconds of each of three starts is left down.
#
# Where the session names no runtime folder (XDG_RUNTIME_DIR: a bare machine, a container), the
# run gives it one of its own, runtime/ in its data folder, readable by this user only, so that
# Qt's programs do not say so at every start.
#
# One run per data folder: the run holds a lock on run.lock in it for its life. Starting the
# command again while a run with that folder is going touches nothing of it (its servers, logs
# and state): the running program comes to the front, the command says so and ends. A run with a
# data folder of its own (another XDG_DATA_HOME) and other ports runs beside it.
#
# The run's logs are in logs/ of its data folder: floor.log, models.log, push-distributor.log,
# browser.log (which outlives the run, as the browser does) and session-bus.log; the last runs'
# are in logs/previous/1 (the last) to 5. The last build's output is in build-local/build.log
# (a run with nothing to build leaves it as it was): the terminal shows its progress, cut to the
# terminal's width, what failed, and nothing of a build with nothing to do.
#
# Arguments go to the program; PLOVERMINT_FLOOR_ARGS (e.g. "--seed 7 --speed 3") to the floor
# server, PLOVERMINT_MODELS_ARGS (e.g. "--authorize ask --credits 2") to the model server.
# Where no UnifiedPush distributor is on the session bus, the development one is started, on
# 127.0.0.1:$PLOVERMINT_PUSH_PORT where it is set, else on a free port.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=lib/local_build.sh
. "$root/scripts/lib/local_build.sh"
# shellcheck source=lib/build_progress.sh
. "$root/scripts/lib/build_progress.sh"
# shellcheck source=lib/activation_file.sh
. "$root/scripts/lib/activation_file.sh"
# shellcheck source=lib/keyring_folder.sh
. "$root/scripts/lib/keyring_folder.sh"
port="${PLOVERMINT_FLOOR_PORT:-8742}"
build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"
base="http://127.0.0.1:$port"
models_port="${PLOVERMINT_MODELS_PORT:-8743}"
models_base="http://127.0.0.1:$models_port"
data="${XDG_DATA_HOME:-$HOME/.local/share}/plovermint-run"
logs="$data/logs"
run_lock="$data/run.lock"

# The run's data folder, its owner's only: the servers' state files hold refresh-token digests,
# API keys and push secrets.
make_run_data_folder() {
    mkdir -p "$data"
    chmod 700 "$data"
}

# A runtime folder where the session has none: one per data folder, so that runs beside each other
# keep their sockets (the program's one-instance socket, the private keyring's) apart, and the
# same for every process of a run, the browser it started and that browser's hand-backs included.
runtime_ours="${PLOVERMINT_RUNTIME_GIVEN:-}"
give_runtime_folder() {
    [ -z "${XDG_RUNTIME_DIR:-}" ] || return 0
    make_run_data_folder
    local folder="$data/runtime"
    mkdir -p "$folder"
    chmod 700 "$folder"
    export XDG_RUNTIME_DIR="$folder"
    runtime_ours=1
    export PLOVERMINT_RUNTIME_GIVEN=1  # for the run's own starts of this script
}

# Brings the running program of this data folder forward through its one-instance socket (with
# the address among the arguments, if any); fails, starting nothing, when none answers (or the
# program is not built yet).
bring_running_program_forward() {
    [ -x "$build/src/host/Plovermint" ] &&
        "$build/src/host/Plovermint" --bring-forward "$@" >/dev/null 2>&1 </dev/null
}

# One run per data folder. This script's first process takes the lock on $run_lock and runs the
# run as its child, without the lock's descriptor, so that nothing the run starts (a browser that
# outlives it) keeps the lock; the lock goes when the run has ended, its servers stopped. A start
# that finds the lock taken brings the running program forward and ends, touching nothing else;
# while that run's program does not answer yet (it builds or starts) or the run is ending, it
# tries again for a few seconds, and then either runs itself or says what it found.
# Ctrl+C in the terminal ends the run's private session bus (dbus-run-session) at once, before the
# run below it has stopped its servers: the lock's holder survives it and waits for the run's own
# end (run.pid, its process while it stops the servers).
run_pid_file="$data/run.pid"
run_alone_in_data_folder() {
    if [ "${PLOVERMINT_RUN_LOCK:-}" = "$run_lock" ]; then
        return 0
    fi
    make_run_data_folder
    exec 9>>"$run_lock"
    local attempt status
    for attempt in $(seq 20); do
        if flock -n 9; then
            status=0
            rm -f "$run_pid_file"
            trap : INT
            PLOVERMINT_RUN_LOCK="$run_lock" "$0" "$@" 9>&- || status=$?
            local run_pid
            run_pid="$(cat "$run_pid_file" 2>/dev/null || true)"
            for _ in $(seq 600); do
                if [ -z "$run_pid" ] || ! kill -0 "$run_pid" 2>/dev/null; then break; fi
                sleep 0.1
            done
            exit "$status"
        fi
        if bring_running_program_forward "$@"; then
            echo "run: PloverMint is already running with the data in $data; its window is in front now"
            exit 0
        fi
        if [ "$attempt" = 1 ]; then
            echo "run: a run with the data in $data is going; waiting for its program"
        fi
        sleep 0.5
    done
    echo "run: that run's program does not answer yet (it may still be building); its window comes up when it has started"
    exit 0
}

# Runs with data folders of their own may share the build folder: one configures and builds at a
# time (the lock's descriptor is closed before the servers start, so none of them keeps it).
take_build_folder() {
    mkdir -p "$build"
    exec 8>>"$build/run-build.lock"
    if ! flock -n 8; then
        echo "run: another run is building in $build; waiting for it"
        flock 8
    fi
}
release_build_folder() {
    exec 8>&-
}

secret_service_running() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"
}

# The private session's keyring. Its own folder, so that a desktop's login keyring is never
# touched; one collection with an empty password, which gnome-keyring keeps open (and unencrypted,
# readable by this user only, as every keyring that asks for no password is), made the default
# collection that the keychain writes to. Without it gnome-keyring would ask for the password of
# a new keyring at the first sign-in. Its control socket goes into a folder of this user's own
# (lib/keyring_folder.sh): the runtime folder's keyring/ where that folder is this user's alone,
# else keyring/ in the cache folder's plovermint-runtime, as the program's own files go. The
# program reaches the keyring over the session bus, wherever the socket is.
keyring_folder_made=""
start_private_keyring() {
    local keyrings="$data/keyrings"
    mkdir -p "$keyrings"
    chmod 700 "$keyrings"
    if [ ! -f "$keyrings/login.keyring" ]; then
        (umask 077 && printf '[keyring]\ndisplay-name=Login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
            >"$keyrings/login.keyring")
    fi
    printf 'login' >"$keyrings/default"
    if ! choose_keyring_folder "${XDG_RUNTIME_DIR:-}" \
        "${XDG_CACHE_HOME:-$HOME/.cache}/plovermint-runtime"; then
        echo "run: no folder of this user's own for the run's keyring's control socket" >&2
        exit 1
    fi
    printf '' | XDG_DATA_HOME="$data" gnome-keyring-daemon --unlock --components=secrets \
        --control-directory "$keyring_folder" >/dev/null
}

# The logs of the runs before this one, so that a crash's is there to read after the next run:
# each run's logs move to logs/previous/1 at the next run's start, 1 to 2 and so on, the
# $kept_log_runs last runs kept. Done once a run holds the lock, before anything of it writes a
# log (its session bus is the first).
kept_log_runs=5
keep_previous_logs() {
    [ "${PLOVERMINT_LOGS_KEPT:-}" != "$logs" ] || return 0
    export PLOVERMINT_LOGS_KEPT="$logs"
    local previous="$logs/previous" file found="" n
    for file in "$logs"/*.log; do
        if [ -s "$file" ]; then found=1; fi
    done
    if [ -n "$found" ]; then
        mkdir -p "$previous"
        rm -rf "${previous:?}/$kept_log_runs"
        for ((n = kept_log_runs - 1; n >= 1; n--)); do
            if [ -d "$previous/$n" ]; then mv "$previous/$n" "$previous/$((n + 1))"; fi
        done
        mkdir "$previous/1"
        mv "$logs"/*.log "$previous/1/"
    else
        rm -f "$logs"/*.log
    fi
}

# PLOVERMINT_FRESH=1 moves what a run keeps to previous/ of the data folder (replacing the one
# before), so that the servers and the run's keyring start from nothing.
prepare_run_data() {
    make_run_data_folder
    mkdir -p "$logs"
    if [ "${PLOVERMINT_FRESH:-0}" = "1" ]; then
        local kept moved=""
        for kept in floor-state.json models-state.json keyrings; do
            if [ -e "$data/$kept" ]; then moved="$moved $kept"; fi
        done
        if [ -z "$moved" ]; then
            echo "run: starting afresh (nothing kept yet)"
            return 0
        fi
        rm -rf "$data/previous"
        mkdir -m 700 "$data/previous"
        for kept in $moved; do
            mv "$data/$kept" "$data/previous/"
        done
        echo "run: starting afresh; the last run's state is in $data/previous"
    fi
}

# A browser for the program: a desktop entry that only this run sees (through XDG_DATA_DIRS),
# made the handler of web addresses and of HTML files (the program hands the browser a sign-in's
# address through a page in a file of its own), which xdg-open (the program's opener) then
# starts. Its files live in $run_files, removed when the run ends. The browser itself runs in a
# session of its own (setsid), out of the run's process group, so that what ends the run (Ctrl+C
# in its terminal, the terminal's hangup, a signal to its job) does not end the browser too,
# uncleanly, which would have it ask to restore its pages at the next sign-in; on a D-Bus session
# of its own, so that it may outlive the run's; and writes to $browser_log.
run_files=""
browser_log=""
hand_over_browser() {
    # /tmp rather than $TMPDIR: the path goes into a desktop entry's Exec line and XDG_DATA_DIRS,
    # where blanks and colons would split it.
    run_files="$(mktemp -d /tmp/plovermint-run.XXXXXX)"
    local browser="$run_files/browser"
    browser_log="$logs/browser.log"
    : >"$browser_log"
    # How the wrapper starts the browser: its output to the log, in a session and on a bus of its
    # own (setsid --wait keeps its exit status for the program).
    local launch
    launch="exec >>'$browser_log' 2>&1; exec setsid --wait"
    if command -v dbus-run-session >/dev/null 2>&1; then
        launch="$launch dbus-run-session --"
    fi
    if [ -n "${PLOVERMINT_BROWSER:-}" ]; then
        printf '#!/bin/sh\n%s %s "$@"\n' "$launch" "$PLOVERMINT_BROWSER" >"$browser"
        echo "run: the sign-in opens $PLOVERMINT_BROWSER (its output: $browser_log)"
    elif command -v chromium >/dev/null 2>&1; then
        # One profile for every run, so that "Always allow" for PloverMint's addresses sticks.
        local profile="$data/chromium"
        mkdir -p "$profile"
        printf '#!/bin/sh\n%s chromium --no-sandbox --no-first-run --no-default-browser-check --password-store=basic --user-data-dir="%s" "$@"\n' \
            "$launch" "$profile" >"$browser"
        echo "run: as root, the sign-in opens Chromium with --no-sandbox, its profile in $profile (its output: $browser_log)"
    elif command -v firefox-esr >/dev/null 2>&1; then
        printf '#!/bin/sh\n%s firefox-esr "$@"\n' "$launch" >"$browser"
        echo "run: as root, the sign-in opens Firefox ESR (its output: $browser_log)"
    else
        # The program hands over a page of its own (a file only this user reads) that leads to
        # the address: the stand-in prints the address it leads to.
        cat >"$browser" <<'EOF_BROWSER'
#!/bin/sh
address="$1"
page="${1#file://}"
if [ -f "$page" ]; then
    address="$(sed -n 's/.*<a id="address" href="\([^"]*\)".*/\1/p' "$page" | sed 's/&amp;/\&/g')"
fi
echo "run: no browser that runs as root here (chromium, firefox-esr); to sign in, open this address in a browser on this machine:"
echo "  $address"
EOF_BROWSER
        echo "run: as root with neither Chromium nor Firefox ESR, the sign-in prints its address here"
    fi
    chmod 755 "$browser"
    mkdir -p "$run_files/share/applications"
    cat >"$run_files/share/applications/plovermint-run-browser.desktop" <<EOF_ENTRY
[Desktop Entry]
Type=Application
Name=Browser of the PloverMint run
Exec=$browser %u
NoDisplay=true
MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;
EOF_ENTRY
    printf '[Default Applications]\nx-scheme-handler/http=plovermint-run-browser.desktop\nx-scheme-handler/https=plovermint-run-browser.desktop\ntext/html=plovermint-run-browser.desktop\n' \
        >"$run_files/share/applications/mimeapps.list"
    export XDG_DATA_DIRS="$run_files/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
}

# The session bus starts the program for a push message that comes while it is not running,
# through a D-Bus activation file for its name on the bus. The run's file (packaging/linux/'s,
# naming this build's program) goes where the run's bus reads it: in the run's own session bus,
# a folder in XDG_DATA_DIRS from the bus's start, removed when the run ends; on the desktop's bus,
# whose data folders were fixed when it started, the bus's runtime folder, which it reads again
# when told, until the run ends. Only into a folder of this user's own (lib/activation_file.sh):
# otherwise the run goes without it and says so.
service_template="$root/packaging/linux/org.plovermint.Plovermint.service.in"
reload_bus_config() {
    dbus-send --session --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ReloadConfig 2>/dev/null || true
}

give_runtime_folder
run_alone_in_data_folder "$@"
mkdir -p "$logs"
keep_previous_logs
PLOVERMINT_INSTALL_LOG="$build/install-deps.log" "$root/scripts/install-deps.sh" --desktop

private_keyring=""
if ! secret_service_running; then
    if [ -z "${PLOVERMINT_PRIVATE_SESSION:-}" ]; then
        export PLOVERMINT_PRIVATE_SESSION=1
        # The session's daemon says what it could not do (raise its file limit, as root in a
        # container) in a log rather than on the terminal.
        quiet_daemon="$(mktemp /tmp/plovermint-dbus-daemon.XXXXXX)"
        printf '#!/bin/sh\nexec dbus-daemon "$@" 2>>"%s"\n' "$logs/session-bus.log" \
            >"$quiet_daemon"
        chmod 755 "$quiet_daemon"
        export PLOVERMINT_QUIET_DAEMON="$quiet_daemon"
        # /tmp rather than $TMPDIR: the path goes into XDG_DATA_DIRS, where colons would split it.
        PLOVERMINT_RUN_BUS_SHARE="$(mktemp -d /tmp/plovermint-bus.XXXXXX)"
        export PLOVERMINT_RUN_BUS_SHARE
        write_activation_file "$PLOVERMINT_RUN_BUS_SHARE" "$service_template" \
            "$build/src/host/Plovermint" || true
        export XDG_DATA_DIRS="$PLOVERMINT_RUN_BUS_SHARE:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
        exec dbus-run-session --dbus-daemon="$quiet_daemon" -- "$0" "$@"
    fi
    if [ -n "${PLOVERMINT_QUIET_DAEMON:-}" ]; then rm -f "$PLOVERMINT_QUIET_DAEMON"; fi
    private_keyring=1
fi
# What the run starts is no part of the lock's holder.
unset PLOVERMINT_RUN_LOCK PLOVERMINT_LOGS_KEPT
runtime_activation=""
# (A runtime folder the run gave is none the desktop's bus reads.)
if [ -z "$private_keyring" ] && [ -z "$runtime_ours" ] && [ -n "${XDG_RUNTIME_DIR:-}" ] &&
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    if write_activation_file "$XDG_RUNTIME_DIR" "$service_template" "$build/src/host/Plovermint"; then
        runtime_activation="$XDG_RUNTIME_DIR/dbus-1/services/$activation_file_name"
        reload_bus_config
    fi
fi
prepare_run_data
if [ -n "$private_keyring" ]; then
    start_private_keyring
fi

take_build_folder
# PLOVERMINT_SANITIZE=1 builds the program with AddressSanitizer and UndefinedBehaviorSanitizer
# (give it a build folder of its own: PLOVERMINT_LOCAL_BUILD_DIR). A soak (PLOVERMINT_TEST_HOOKS
# names its socket) drives the program through its test-hook channel, which only a build that
# asks for it has.
sanitize=OFF
if [ "${PLOVERMINT_SANITIZE:-0}" = 1 ]; then sanitize=ON; fi
configure_local_build "$root" "$build" "$port" "$models_port" "$sanitize" \
    "$([ -z "${PLOVERMINT_TEST_HOOKS:-}" ] || echo ON)"
build_log="$build/build.log"
status=0
cmake --build "$build" ${PLOVERMINT_BUILD_JOBS:+-j "$PLOVERMINT_BUILD_JOBS"} \
    --target "${local_build_targets[@]}" 2>&1 |
    show_build_progress "$build_log" || status=$?
if [ "$status" != 0 ]; then
    echo "run: the build failed; its whole output is in $build_log" >&2
    exit "$status"
fi
release_build_folder

servers=()
# report_save_failures <what> <log>: one line when the server's log says it could not save its
# state file this run (a full disk), with the last reason; its final save at the stop included.
# shellcheck disable=SC2317  # run by the trap
report_save_failures() {
    local what="$1" server_log="$2" failures last times
    [ -n "$server_log" ] && [ -f "$server_log" ] || return 0
    failures="$(grep -c "cannot save the state file" "$server_log" || true)"
    [ "$failures" -gt 0 ] || return 0
    last="$(grep "cannot save the state file" "$server_log" | tail -n 1)"
    times=""
    if [ "$failures" -gt 1 ]; then times=" $failures times, the last"; fi
    echo "run: the $what failed to save its state$times: ${last#*: }; its log: $server_log" >&2
}
# shellcheck disable=SC2317  # run by the trap
end_run() {
    local pid
    for pid in "${servers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${servers[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    report_save_failures "floor server" "${log:-}"
    report_save_failures "model server" "${models_log:-}"
    if [ -n "$run_files" ]; then rm -rf "$run_files"; fi
    if [ -n "${PLOVERMINT_RUN_BUS_SHARE:-}" ]; then rm -rf "$PLOVERMINT_RUN_BUS_SHARE"; fi
    if [ -n "$keyring_folder_made" ]; then rm -rf "$keyring_folder"; fi
    if [ -n "$runtime_activation" ]; then
        rm -f "$runtime_activation"
        reload_bus_config
    fi
    rm -f "$run_pid_file"
}
echo "$$" >"$run_pid_file"
trap end_run EXIT
if [ "$(id -u)" -eq 0 ] || [ -n "${PLOVERMINT_BROWSER:-}" ]; then
    hand_over_browser
    # A program the run's bus starts opens addresses as this one does.
    if [ -n "$private_keyring" ]; then
        dbus-update-activation-environment XDG_DATA_DIRS 2>/dev/null || true
    fi
fi

# How a process with this exit status ended: "with status N", or "by signal NAME" (the status
# of a process a signal ended is 128 and the signal's number).
how_it_ended() {
    if [ "$1" -gt 128 ] && [ "$1" -le 192 ]; then
        echo "by signal $(kill -l "$(($1 - 128))" 2>/dev/null || echo "$(($1 - 128))")"
    else
        echo "with status $1"
    fi
}

# serve <what> <log> <program> <arguments...>, in the background: runs the server and, when it
# ends by itself while the run goes, says so in one line (with its log) and starts it again on
# the same port and state; a server that ends within 10 seconds of each of three starts in a row
# is left down, said in one line too. SIGTERM (the run's end) stops the server, waits for its
# final save and ends with its status. The waits' own reports of a killed server are dropped: the
# line here says it.
# shellcheck disable=SC2317  # the trap's commands
serve() {
    local what="$1" log="$2"
    shift 2
    local server="" stopping="" status started quick=0
    trap 'stopping=1; [ -z "$server" ] || kill -TERM "$server" 2>/dev/null' TERM
    while :; do
        "$@" >>"$log" 2>&1 &
        server=$!
        started=$SECONDS
        status=0
        { wait "$server"; } 2>/dev/null || status=$?
        # The trap ends the first wait at once: the second waits for the server's final save.
        while [ -n "$stopping" ] && kill -0 "$server" 2>/dev/null; do
            status=0
            { wait "$server"; } 2>/dev/null || status=$?
        done
        [ -z "$stopping" ] || exit "$status"
        # A first start that failed is the caller's to say (a port taken, a state that stops it).
        grep -q "listening on" "$log" || exit "$status"
        # Ctrl+C in the run's terminal reaches the server too, which saves and ends before the run
        # has stopped this loop: a moment's wait tells the run's end from a server's own.
        sleep 1
        [ -z "$stopping" ] || exit "$status"
        if [ $((SECONDS - started)) -lt 10 ]; then quick=$((quick + 1)); else quick=1; fi
        if [ "$quick" -ge 3 ]; then
            echo "run: the $what ended again $(how_it_ended "$status") within seconds of its start; it stays down (its log: $log)" >&2
            exit "$status"
        fi
        echo "run: the $what ended $(how_it_ended "$status"); starting it again on its state (its log: $log)" >&2
    done
}

# start_server <what> <log> <port variable> <program> <arguments...>: serves it in the
# background and waits for its "listening on" line. The log is emptied first, so that the wait
# never reads the last run's. A server that does not start is said with its log, and with the
# variable that picks another port where it was given one (a server on a free port of its own,
# an empty variable, found none taken).
start_server() {
    local what="$1" log="$2" port_variable="$3" hint=""
    shift 3
    if [ -n "$port_variable" ]; then hint=" (is its port free? $port_variable picks another)"; fi
    : >"$log"
    serve "$what" "$log" "$@" &
    local pid=$!
    servers+=("$pid")
    for _ in $(seq 100); do
        grep -q "listening on" "$log" && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "run: the $what did not start$hint:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
}

# The run's secret, new for every run and readable by this user only (mktemp makes it 0600): the
# floor's sign-in pages approve a name only for this run's program, which vouches for its sign-in
# addresses with it (PLOVERMINT_RUN_SECRET_FILE), and both servers' control endpoints want it in
# a Plovermint-Secret header. It is written whole beside $data/run-secret, then put in its place,
# where a server that the run starts again reads it too.
rm -f "$data"/run-secret.??????  # a run's that ended before its secret was in place
secret_file="$(mktemp "$data/run-secret.XXXXXX")"
head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=\n' >"$secret_file"
export PLOVERMINT_RUN_SECRET_FILE="$data/run-secret"
mv -f "$secret_file" "$PLOVERMINT_RUN_SECRET_FILE"
secret_file="$PLOVERMINT_RUN_SECRET_FILE"

log="$logs/floor.log"
# shellcheck disable=SC2086
start_server "floor server" "$log" PLOVERMINT_FLOOR_PORT \
    "$build/tools/floor_server/plovermint-floor" --port "$port" --secret-file "$secret_file" \
    --state-file "$data/floor-state.json" ${PLOVERMINT_FLOOR_ARGS:-}
echo "run: floor server at $base/ (log: $log)"
models_log="$logs/models.log"
# shellcheck disable=SC2086
start_server "model server" "$models_log" PLOVERMINT_MODELS_PORT \
    "$build/tools/model_server/plovermint-models" --port "$models_port" --secret-file "$secret_file" \
    --state-file "$data/models-state.json" ${PLOVERMINT_MODELS_ARGS:-}
echo "run: model server at $models_base/ (log: $models_log)"
echo "run: the servers keep their state in $data (PLOVERMINT_FRESH=1 starts afresh)"
kept_runs=0
if [ -d "$logs/previous" ]; then
    kept_runs="$(find "$logs/previous" -mindepth 1 -maxdepth 1 -name '[0-9]*' | wc -l)"
fi
if [ "$kept_runs" -gt 1 ]; then
    echo "run: the last runs' logs are in $logs/previous/1 (the last) to $kept_runs"
elif [ "$kept_runs" = 1 ]; then
    echo "run: the last run's logs are in $logs/previous/1"
fi

# Push notifications need a UnifiedPush distributor on the session bus: a real one (ntfy,
# KUnifiedPush) is used when it is there, else the development one gives loopback endpoints, on
# 127.0.0.1:$PLOVERMINT_PUSH_PORT where it is set, else on a free port (so that runs beside each
# other, each with its own bus and distributor, never meet on one).
if command -v dbus-send >/dev/null 2>&1 && ! dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null |
    grep -q '"org.unifiedpush.Distributor\.'; then
    push_log="$logs/push-distributor.log"
    push_port_variable=""
    if [ -n "${PLOVERMINT_PUSH_PORT:-}" ]; then push_port_variable=PLOVERMINT_PUSH_PORT; fi
    start_server "push distributor" "$push_log" "$push_port_variable" \
        "$build/tools/push_distributor/plovermint-push-distributor" --port "${PLOVERMINT_PUSH_PORT:-0}"
    push_base="$(sed -n 's|^plovermint-push-distributor listening on \(http://[^ ]*\)$|\1|p' "$push_log" | head -n 1)"
    echo "run: push distributor on the session bus${push_base:+, its endpoints at $push_base} (log: $push_log)"
fi

# Makes this build's program the handler of "plovermint:" addresses (the sign-in callback).
if command -v xdg-mime >/dev/null 2>&1 && [ -f "$build/packaging/plovermint-dev.desktop" ]; then
    applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$applications"
    cp "$build/packaging/plovermint-dev.desktop" "$applications/plovermint-dev.desktop"
    xdg-mime default plovermint-dev.desktop x-scheme-handler/plovermint || true
fi

# The program in the foreground, where Ctrl+C reaches it: that, a TERM and a HUP quit it as its
# Quit does (status 0). A signal that ends it without its quit (KILL, a crash) is said in the
# run's own line: the shell's report of the job is dropped (its standard error is
# the program's own, through descriptor 3).
status=0
{ "$build/src/host/Plovermint" "$@" 2>&3 3>&-; } 3>&2 2>/dev/null || status=$?
if [ "$status" -gt 128 ] && [ "$status" != 130 ]; then
    echo "run: PloverMint ended $(how_it_ended "$status")" >&2
fi
exit "$status"
