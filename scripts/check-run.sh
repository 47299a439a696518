#!/usr/bin/env bash
# Tries the run command as a new user would, on a virtual display with a window manager:
# 1. scripts/run.sh brings up the floor server and the model server and starts the program built
#    against them; the keychain's default collection exists (else the first sign-in would have
#    gnome-keyring ask for a password) and, as root, web addresses open in the run's browser.
# 2. The trader signs in with a browser: "Continue with GitHub" opens the floor's sign-in page in
#    Chromium where it is installed (its pages' scripts run; the name is typed into the page),
#    else in a stand-in browser (PLOVERMINT_BROWSER), which opens a window of its own (the focus
#    goes there), answers the page with a trader name and hands the app its address as a browser
#    does.
#    The program's window must be the active one after that callback. The GitHub handle is the
#    floor name: the program goes on to the floor without a name step.
# 3. Every page of the web site that the program links to (About, Help, the terms and the
#    privacy policy in each of its languages) answers, and so does every link on them.
# 4. The window minimised, the trader runs the command again: it ends at once with status 0 and
#    one line, the running program's window is the active one again, and nothing of the run is
#    touched (both servers answer, their logs keep their first lines).
# 5. Every contract's price is moved (the floor is a still one here, so that prices hold); the
#    program ends: both servers stop, and their state files are there, their owner's only.
# 6. A second run lands on the floor signed in, with no sign-in in the browser, and the market is
#    as it was: every last price, and the bars, to which a new print adds one.
# 7. The floor killed under the program: the run says so in one line with its log, starts it
#    again on its state (every price as saved), and the program's stream comes back by itself.
# 8. Ctrl+C in the first run's terminal and the menu's Quit in the second's end the run, and the
#    browser that the sign-in opened stays open after either (Chromium with the sign-in's last
#    page, whose tab never closes when the trader comes back to it); a third run names the logs of the
#    two before it, kept, the second's with the floor killed under it, and a SIGTERM to its program
#    quits it as the Quit does (status 0, no "ended by signal" line).
# 9. No run's terminal holds a Qt warning or the shell's report of a killed process, the runs that
#    had nothing to build print no build line and leave the first run's build log as it was, and
#    the voice's missing sound output is said at most once.
# 10. build-local is left configured as the run had it: a run after the check builds nothing.
# Not part of CTest (it needs a display and builds build-local); it needs xdotool
# (scripts/install-deps.sh --check-run installs it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --check-run
# shellcheck source=lib/local_build.sh
. "$root/scripts/lib/local_build.sh"
build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"

# The program is built for its servers' ports. Where none is chosen and the run's ports (those
# build-local is configured for, else the run's own 8742 and 8743) are free, the check's servers
# take those, and build-local stays as it is. Else they listen on ports of their own (18742 and
# 18743 unless PLOVERMINT_FLOOR_PORT and PLOVERMINT_MODELS_PORT say), beside a run that may be
# going, and build-local, configured for them, is configured again as the run had it at the end
# and built, so that the next run builds nothing.
listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
run_configuration="$(local_build_configuration "$build")"
if [ -z "${PLOVERMINT_FLOOR_PORT:-}${PLOVERMINT_MODELS_PORT:-}" ]; then
    read -r run_port run_models_port _ <<<"${run_configuration:-8742 8743}"
    if ! listening "$run_port" && ! listening "$run_models_port"; then
        export PLOVERMINT_FLOOR_PORT="$run_port" PLOVERMINT_MODELS_PORT="$run_models_port"
    fi
fi
port="${PLOVERMINT_FLOOR_PORT:-18742}"
models_port="${PLOVERMINT_MODELS_PORT:-18743}"
work="$(mktemp -d)"
export PLOVERMINT_FLOOR_PORT="$port"
export PLOVERMINT_MODELS_PORT="$models_port"
export PLOVERMINT_BUILD_JOBS="${PLOVERMINT_BUILD_JOBS:-3}"
# A new user on a bare machine: a home of their own, no runtime folder (the run gives one, where
# the program keeps its one-instance socket), no session bus, no keyring.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
# A still floor whose prices move only where the check prints, saved every 2 seconds of it.
export PLOVERMINT_FLOOR_ARGS="--speed 0 --state-save-seconds 2"

fail() {
    echo "check-run: FAILED: $*" >&2
    if [ -n "${PLOVERMINT_CHECK_SHOT:-}" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
        import -window root "$PLOVERMINT_CHECK_SHOT" 2>/dev/null && echo "  the screen is in $PLOVERMINT_CHECK_SHOT" >&2
    fi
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
wm=""
cleanup() {
    # The run's whole process group (setsid made it one): run.sh, its session bus, the server and
    # the program, also when a check failed halfway; then the browser, which outlives runs.
    if [ -n "$run" ]; then kill -- -"$run" 2>/dev/null || true; fi
    if [ -f "$work/browser-windows" ]; then
        # shellcheck disable=SC2046
        kill $(cat "$work/browser-windows") 2>/dev/null || true
    fi
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    restore_run_build || true
    # Chromium's helpers, which are none of the check's children, may still write to its profile
    # for a moment after the browser ended.
    local _
    for _ in $(seq 20); do
        rm -rf "$work" 2>/dev/null && return 0
        sleep 0.25
    done
    rm -rf "$work"
}

# restore_run_build: build-local configured again as the run had it, and what the run builds
# built, when the check configured it for its own ports.
restore_run_build() {
    local configuration="$run_configuration" floor models sanitize
    run_configuration=""
    [ -n "$configuration" ] && [ "$configuration" != "$(local_build_configuration "$build")" ] || return 0
    read -r floor models sanitize <<<"$configuration"
    echo "check-run: configuring $build again for the run's servers on ports $floor and $models and building it (its output: $build/check-run-restore.log)"
    if ! (
        flock 8
        configure_local_build "$root" "$build" "$floor" "$models" "$sanitize"
        cmake --build "$build" -j "$PLOVERMINT_BUILD_JOBS" --target "${local_build_targets[@]}"
    ) 8>>"$build/run-build.lock" >"$build/check-run-restore.log" 2>&1; then
        echo "check-run: FAILED: building $build again as the run had it failed; see $build/check-run-restore.log" >&2
        return 1
    fi
}
trap cleanup EXIT
# shellcheck source=lib/xvfb.sh
. "$root/scripts/lib/xvfb.sh"
start_free_xvfb 1280x800x24 "$work/xvfb.log" ${PLOVERMINT_CHECK_DISPLAY:-$(seq 97 140)} || true
[ -n "$display_number" ] || fail "Xvfb did not start ($(cat "$work/xvfb.log"))"
echo "check-run: on display :$display_number"
export DISPLAY=":$display_number"

# with-sigint <command...>: the command with SIGINT as a terminal's job has it, where one started
# in the background would ignore it.
cat >"$work/with-sigint" <<'EOF_SIGINT'
#!/usr/bin/env python3
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])
EOF_SIGINT
chmod 755 "$work/with-sigint"

# The browser: Chromium itself where it is installed, so that the pages' scripts run as they run
# for a trader (PLOVERMINT_CHECK_STAND_IN=1 asks for the stand-in instead). It is handed what the
# program hands a browser (noted, with the address the page leads to) and runs as the run's
# Chromium does, with a profile of the check's own in which "Always allow" was answered for the
# floor's pages opening PloverMint. Its first start is the browser, which stays open until the
# check ends (browser-windows); later starts hand their address to it.
# The stand-in: a window of its own, as a browser has, then the floor's sign-in page answered
# with a trader name, and the app's address that the page hands on opened as a browser opens it;
# it runs no page script. Addresses other than a sign-in page (the legal pages) are only noted.
# Either takes SIGINT as a browser does.
if [ -z "${PLOVERMINT_CHECK_STAND_IN:-}" ] && command -v chromium >/dev/null 2>&1; then
    browser_kind=chromium
    mkdir -p "$work/chromium/Default"
    printf '{"protocol_handler":{"allowed_origin_protocol_pairs":{"http://127.0.0.1:%s":{"plovermint":true}}}}\n' \
        "$port" >"$work/chromium/Default/Preferences"
    cat >"$work/browser" <<EOF_BROWSER
#!/bin/sh
page="\${1#file://}"
if [ -f "\$page" ]; then
    echo "handed: \$1" >>"$work/browser-opened"
    sed -n 's/.*<a id="address" href="\([^"]*\)".*/\1/p' "\$page" | sed 's/&amp;/\&/g' >>"$work/browser-opened"
else
    echo "\$1" >>"$work/browser-opened"
fi
[ -s "$work/browser-windows" ] || echo "\$\$" >>"$work/browser-windows"
exec "$work/with-sigint" chromium --no-sandbox --no-first-run --no-default-browser-check \
    --password-store=basic --user-data-dir="$work/chromium" "\$1"
EOF_BROWSER
else
    browser_kind=stand-in
    cat >"$work/browser" <<EOF_BROWSER
#!/bin/sh
# The program hands over a page only its user reads, which leads to the address.
page="\${1#file://}"
if [ -f "\$page" ]; then
    echo "handed: \$1" >>"$work/browser-opened"
    set -- "\$(sed -n 's/.*<a id="address" href="\([^"]*\)".*/\1/p' "\$page" | sed 's/&amp;/\&/g')"
fi
echo "\$1" >>"$work/browser-opened"
case "\$1" in *"/login/oauth/authorize"*) ;; *) exit 0 ;; esac
"$work/with-sigint" xmessage -name browser -geometry 500x300+40+40 "The browser of the check" &
echo "\$!" >>"$work/browser-windows"
sleep 1
app="\$(curl -s -D - -o /dev/null "\$1&trader=checker" | tr -d '\r' | sed -n 's/^Refresh: 0; url=//p')"
echo "app: \$app" >>"$work/browser-opened"
xdg-open "\$app"
EOF_BROWSER
fi
chmod 755 "$work/browser"
: >"$work/browser-opened"
export PLOVERMINT_BROWSER="$work/browser"

openbox >"$work/openbox.log" 2>&1 &
wm=$!

# start_run <log>: run.sh in a process group of its own, until its servers and window are up, with
# SIGINT as in a terminal's job, so that a Ctrl+C (stop_run interrupt) reaches it.
start_run() {
    setsid "$work/with-sigint" "$root/scripts/run.sh" >"$1" 2>&1 &
    run=$!
    # The first run may build: allow it time.
    for _ in $(seq 1800); do
        grep -q "run: model server at" "$1" && break
        kill -0 "$run" 2>/dev/null || fail "run.sh ended before the servers came up"
        sleep 0.5
    done
    grep -q "run: model server at" "$1" || fail "the servers did not come up"
    for _ in $(seq 60); do
        window="$(xdotool search --onlyvisible --name '^PloverMint$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.5
    done
    [ -n "$window" ] || fail "the program's window did not show"
    program="$(descendant_named "$run" Plovermint)" || fail "no program process"
}

# stop_run <how>: the program ends by a kill (kill: SIGTERM, as the desktop's log-out sends it,
# which quits it as its Quit does, and the run ends with status 0), as Ctrl+C in the run's
# terminal ends it (interrupt: SIGINT to the terminal's job, the run's process group), or by the
# menu's Quit (quit: Ctrl+Q in its window, and the run ends with status 0); the run stops both
# servers.
stop_run() {
    local status=0
    case "$1" in
        kill) kill -TERM "$program" ;;
        interrupt) kill -INT -- -"$run" ;;
        quit)
            xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
            xdotool key --clearmodifiers ctrl+q
            ;;
    esac
    for _ in $(seq 40); do
        kill -0 "$run" 2>/dev/null || break
        sleep 0.25
    done
    kill -0 "$run" 2>/dev/null && fail "run.sh did not end with the program ($1)"
    wait "$run" || status=$?
    if [ "$1" = quit ] && [ "$status" != 0 ]; then fail "the run ended with status $status after a Quit"; fi
    if [ "$1" = kill ] && [ "$status" != 0 ]; then fail "the run ended with status $status after a SIGTERM"; fi
    run=""
    if curl -sf "http://127.0.0.1:$port/app/versions.json" >/dev/null; then
        fail "the server still runs after the program ended"
    fi
    if curl -sf "http://127.0.0.1:$models_port/api/v1/models" >/dev/null; then
        fail "the model server still runs after the program ended"
    fi
}

# wait_active: the program's window becomes the active one within 10 seconds.
wait_active() {
    active=""
    for _ in $(seq 40); do
        active="$(xdotool getactivewindow 2>/dev/null || true)"
        [ "$active" = "$window" ] && return 0
        sleep 0.25
    done
    return 1
}

# The command again while the run goes: it hands over to the running program and ends.
start_again_while_running() {
    local logs="$HOME/.local/share/plovermint-run/logs" name first size
    declare -A firsts sizes
    for name in floor models browser; do
        [ -f "$logs/$name.log" ] || fail "the run has no $logs/$name.log"
        firsts[$name]="$(head -n 1 "$logs/$name.log")"
        sizes[$name]="$(stat -c %s "$logs/$name.log")"
    done
    if [ -z "${firsts[floor]}" ] || [ -z "${firsts[models]}" ]; then
        fail "the servers' logs are empty"
    fi
    xdotool windowminimize --sync "$window" || fail "the window did not minimise"
    local start="$SECONDS" status=0
    timeout 60 "$root/scripts/run.sh" >"$work/run-again.log" 2>&1 || status=$?
    local took=$((SECONDS - start))
    [ "$status" = 0 ] || fail "the second start ended with $status: $(cat "$work/run-again.log")"
    [ "$took" -le 5 ] || fail "the second start took $took s"
    [ "$(wc -l <"$work/run-again.log")" = 1 ] ||
        fail "the second start said more than one line: $(cat "$work/run-again.log")"
    grep -q "already running" "$work/run-again.log" ||
        fail "the second start did not say that it handed over: $(cat "$work/run-again.log")"
    wait_active || fail "the running program's window is not active after the second start (active: $active)"
    kill -0 "$run" 2>/dev/null || fail "the run ended with the second start"
    curl -sf "http://127.0.0.1:$port/app/versions.json" >/dev/null || fail "the floor server went"
    curl -sf "http://127.0.0.1:$models_port/api/v1/models" >/dev/null ||
        fail "the model server went"
    for name in floor models browser; do
        first="$(head -n 1 "$logs/$name.log")"
        size="$(stat -c %s "$logs/$name.log")"
        if [ "$first" != "${firsts[$name]}" ] || [ "$size" -lt "${sizes[$name]}" ]; then
            fail "the second start emptied $logs/$name.log"
        fi
    done
    echo "check-run: the command again ended in $took s with \"$(cat "$work/run-again.log")\"; the window is active, the run untouched"
}

# The floor's count of stream sockets that a signed-in program opened, from its control endpoint,
# which wants the run's secret.
welcomed() {
    curl -sf -H "Plovermint-Secret: $(cat "$HOME/.local/share/plovermint-run/run-secret")" \
        "http://127.0.0.1:$port/control/state" | sed -n 's/.*"welcomed":\([0-9]*\).*/\1/p'
}
wait_signed_in() {
    for _ in $(seq 60); do
        [ "$(welcomed)" -ge 1 ] 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}

# Every page of the web site that the program links to, on the floor that serves it for the run:
# the terms and the privacy policy in each of the program's languages (named as its legal links
# name them: terms.html, terms.de.html ...), About (the menu's Help too), the site itself (the
# update gate's page), and every link on those pages.
check_site_pages() {
    local tag page links link status
    local queue=(/ /about.html)
    for tag in $(find "$root/src/app/i18n/tables" -name '*.txt' -printf '%f\n' | sed 's/\.txt$//' | sort); do
        if [ "$tag" = en ]; then
            queue+=(/terms.html /privacy.html)
        else
            queue+=("/terms.$tag.html" "/privacy.$tag.html")
        fi
    done
    declare -A seen
    while [ ${#queue[@]} -gt 0 ]; do
        page="${queue[0]}"
        queue=("${queue[@]:1}")
        [ -z "${seen[$page]:-}" ] || continue
        seen[$page]=1
        status="$(curl -s -o "$work/page.html" -w '%{http_code}' "http://127.0.0.1:$port$page")"
        [ "$status" = 200 ] || fail "the page $page the program links to answers $status"
        links="$(grep -o 'href="[^"]*"' "$work/page.html" | sed 's/^href="//; s/"$//' || true)"
        for link in $links; do
            case "$link" in
                http://* | https://*) fail "the page $page links away from the site: $link" ;;
                /*) queue+=("$link") ;;
                *) queue+=("/$link") ;;
            esac
        done
    done
    echo "check-run: the ${#seen[@]} pages the program links to, and every link on them, answer 200"
}

# The floor's market through its public RPC (scripts/lib/floor_market.py): every contract's last
# price, a contract's minute bars, and prints through the control endpoint, which wants the secret.
market() {
    python3 "$root/scripts/lib/floor_market.py" --floor "http://127.0.0.1:$port/" \
        --contracts "$root/tools/floor_server/data/contracts.json" \
        --secret-file "$HOME/.local/share/plovermint-run/run-secret" "$@"
}

# The floor's program below the run, by its command line.
floor_process() {
    local pid
    for pid in $(ps -o pid= -g "$run"); do
        case "$(ps -o args= -p "$pid" 2>/dev/null)" in
            */tools/floor_server/plovermint-floor\ *) echo "$pid" && return 0 ;;
        esac
    done
    return 1
}

# What the terminal of a run must not hold: Qt's warnings and the shell's reports of a killed job;
# with "built", a run that had nothing to build, no line of the build either.
check_quiet_terminal() {
    local noise
    noise="$(grep -E '^(Q[A-Za-z]+(::|:) |qt\.)|QWebSocket|OpenType support|XDG_RUNTIME_DIR|line [0-9]+: +[0-9]+ (Killed|Terminated)' "$1" || true)"
    [ -z "$noise" ] || fail "the terminal holds warnings: $noise"
    if [ "${2:-}" = built ]; then
        noise="$(grep -E '^\[[0-9]+/[0-9]+\] |^ninja: |^build_voice: ' "$1" || true)"
        [ -z "$noise" ] || fail "a run with nothing to build printed its build: $noise"
    fi
}

# The browser's windows that the sign-in opened are open still (after a run's end); Chromium's
# with the sign-in's last page in it, which the trader came back to.
check_browser_open() {
    local pid
    [ -s "$work/browser-windows" ] || fail "the sign-in opened no browser window"
    while read -r pid; do
        kill -0 "$pid" 2>/dev/null || fail "the browser's window went with the run ($1)"
    done <"$work/browser-windows"
    if [ "$browser_kind" = chromium ]; then
        sleep 2  # the page's script has had the focus back
        kill -0 "$(head -n 1 "$work/browser-windows")" 2>/dev/null ||
            fail "Chromium ended after the run ($1): the sign-in's last page closed its last tab"
        xdotool search --onlyvisible --name '^Signed in' >/dev/null 2>&1 ||
            fail "Chromium shows no \"Signed in\" page after the run ($1)"
    fi
}

# Chromium's sign-in page answered as a trader answers it: the name typed, then Return.
answer_in_chromium() {
    local page=""
    for _ in $(seq 60); do
        page="$(xdotool search --onlyvisible --name 'Sign in with GitHub' 2>/dev/null | head -n 1 || true)"
        [ -n "$page" ] && break
        sleep 0.5
    done
    [ -n "$page" ] || fail "Chromium shows no sign-in page ($(cat "$work/browser-opened"))"
    xdotool windowactivate --sync "$page" >/dev/null 2>&1 || true
    sleep 1
    xdotool type --delay 40 checker
    xdotool key Return
}

start_run "$work/run.log"
# The build's log as the first run left it, for the runs after it, which have nothing to build.
cp "$build/build.log" "$work/build-log-1" 2>/dev/null || fail "the first run left no $build/build.log"
feed="$(curl -sf "http://127.0.0.1:$port/app/versions.json")" || fail "the server does not answer"
echo "check-run: versions feed: $feed"
models="$(curl -sf "http://127.0.0.1:$models_port/api/v1/models?supported_parameters=tools")" ||
    fail "the model server does not answer"
echo "check-run: the model server lists $(grep -o '"id"' <<<"$models" | wc -l) tool-capable models"

echo "check-run: the program's window is up"

build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"
grep -q "kConfiguredServerUrl\[\] = \"http://127.0.0.1:$port/\"" "$build/src/api/server_url.h" ||
    fail "the program was not built against the local server"
echo "check-run: the program is built against http://127.0.0.1:$port/"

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
runtime="$(program_env XDG_RUNTIME_DIR)"
[ "$runtime" = "$HOME/.local/share/plovermint-run/runtime" ] ||
    fail "the run gave the program the runtime folder \"$runtime\""
[ "$(stat -c %a "$runtime")" = 700 ] || fail "the runtime folder $runtime is not its owner's only"
echo "check-run: the session had no runtime folder; the run gave the program $runtime, its owner's only"
if [ "$(id -u)" -eq 0 ]; then
    handler="$(env XDG_DATA_DIRS="$(program_env XDG_DATA_DIRS)" xdg-mime query default x-scheme-handler/https)"
    [ "$handler" = "plovermint-run-browser.desktop" ] ||
        fail "as root, web addresses open in $handler rather than the run's browser"
    echo "check-run: as root, web addresses open in the run's browser:"
    grep "^run: .*sign-in opens" "$work/run.log" | sed 's/^/  /'

fi

# The sign-in: the first sign-in button takes the keyboard's focus first; Space presses it.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 1
xdotool key --window "$window" Tab
xdotool key --window "$window" space
if [ "$browser_kind" = chromium ]; then
    answer_in_chromium
    for _ in $(seq 60); do
        xdotool search --onlyvisible --name '^Signed in' >/dev/null 2>&1 && break
        sleep 0.5
    done
    xdotool search --onlyvisible --name '^Signed in' >/dev/null 2>&1 ||
        fail "Chromium did not show the sign-in's last page"
else
    for _ in $(seq 60); do
        grep -q "^app: plovermint:" "$work/browser-opened" && break
        sleep 0.5
    done
    grep -q "^app: plovermint://auth?" "$work/browser-opened" ||
        fail "the sign-in page handed on no app address"
fi
grep -q "/login/oauth/authorize" "$work/browser-opened" ||
    fail "Continue with GitHub did not open the sign-in page ($(cat "$work/browser-opened"))"
echo "check-run: the sign-in page opened in the browser ($browser_kind) and handed the app its address"
# The browser's command line, which every user reads, held a page of the program's own only.
grep -q "^handed: " "$work/browser-opened" ||
    fail "the browser was handed the sign-in's address itself, not a page that leads there"
! grep "^handed: " "$work/browser-opened" | grep -q "run_proof" ||
    fail "the browser's command line holds the sign-in's address"
echo "check-run: the browser was handed a page only the program's user reads, which leads there"
# The same page without the program's proof, as another user or a web page would ask it.
unvouched="$(grep -m 1 "/login/oauth/authorize" "$work/browser-opened" | sed 's/&run_proof=[^&]*//')"
refused="$(curl -s -o /dev/null -w '%{http_code}' "$unvouched&trader=intruder")"
[ "$refused" = 403 ] || fail "the sign-in page approved an address the program did not open ($refused)"
echo "check-run: the sign-in page refuses an address the program did not open"
wait_active || fail "the program's window is not active after the sign-in's callback (active: $active)"
echo "check-run: after the callback the program's window is the active one"
# Signed in with GitHub as checker, whose handle is free: the program goes on to the floor, where
# its live stream is open with the session.
wait_signed_in || fail "the program did not reach the floor signed in (did it ask for a name?)"
echo "check-run: signed in as checker, named by the GitHub handle, on the floor"

check_site_pages

start_again_while_running

# Every contract moved away from its start price, so that a market made again would show.
market move --percent 2 || fail "the prices did not move"
market lasts >"$work/lasts-1" || fail "the floor's prices do not read"
market bars CLD >"$work/bars-1" || fail "the floor's bars do not read"
[ "$(wc -l <"$work/lasts-1")" -ge 20 ] || fail "the floor lists $(wc -l <"$work/lasts-1") contracts"
echo "check-run: moved the $(wc -l <"$work/lasts-1") contracts' prices; CLD has $(wc -l <"$work/bars-1") minute bars"
check_quiet_terminal "$work/run.log"

stop_run interrupt
if grep -q "starting it again" "$work/run.log"; then
    fail "the run took Ctrl+C for a server's end: $(grep "starting it again" "$work/run.log")"
fi
echo "check-run: Ctrl+C ended the run; both servers stopped with the program"
check_browser_open "Ctrl+C"
echo "check-run: the browser that the sign-in opened is open still"
data="$HOME/.local/share/plovermint-run"
for file in floor-state.json models-state.json run-secret; do
    [ -f "$data/$file" ] || fail "no $file in $data"
    [ "$(stat -c %a "$data/$file")" = 600 ] || fail "$file is not its owner's only"
done
grep -q '"checker"' "$data/floor-state.json" || fail "the floor's state holds no trader named checker"
echo "check-run: both servers saved their state in $data, their owner's only"

# The second start: the stored session refreshes and the program is on the floor.
opened="$(wc -l <"$work/browser-opened")"
start_run "$work/run2.log"
wait_signed_in || fail "the second start is not signed in"
[ "$(wc -l <"$work/browser-opened")" = "$opened" ] || fail "the second start signed in again in the browser"
grep -q "refresh token refused" "$work/run2.log" && fail "the second start's session was refused"
echo "check-run: the second start is on the floor, signed in, without the browser"

# The market as the first run left it: every last price, and the bars, which a print goes on from.
market lasts >"$work/lasts-2" || fail "the floor's prices do not read after the restart"
diff "$work/lasts-1" "$work/lasts-2" >"$work/lasts.diff" ||
    fail "the restart moved prices: $(head -n 5 "$work/lasts.diff")"
market bars CLD >"$work/bars-2"
cmp -s "$work/bars-1" "$work/bars-2" || fail "the restart changed CLD's bars"
kept="$(wc -l <"$work/bars-1")"
# A print in a later minute than the first run's last one makes a bar of its own.
newest="$(tail -n 1 "$work/bars-1" | cut -d' ' -f1)"
while [ $(($(date +%s) * 1000)) -lt $((newest + 61000)) ]; do sleep 1; done
market print CLD --ticks 7 >"$work/printed" || fail "a print of CLD did not take"
market bars CLD >"$work/bars-3"
# The completed bars before the minute the first run ended in are the same (the newest 5000 are
# read: a print in a later minute adds a bar, and the oldest one read drops out).
completed="$(tail -n 2 "$work/bars-1" | head -n 1 | cut -d' ' -f1)"
awk -v t="$completed" '$1 <= t' "$work/bars-1" | tail -n 1000 >"$work/kept-1"
awk -v t="$completed" '$1 <= t' "$work/bars-3" | tail -n 1000 >"$work/kept-3"
if [ "$(wc -l <"$work/kept-1")" != 1000 ] || ! cmp -s "$work/kept-1" "$work/kept-3"; then
    fail "a print changed CLD's earlier bars"
fi
last_close="$(tail -n 1 "$work/bars-3" | cut -d' ' -f5)"
[ "$last_close" = "$(cat "$work/printed")" ] ||
    fail "CLD's newest bar closes at $last_close, not at the print's $(cat "$work/printed")"
[ "$(tail -n 1 "$work/bars-3" | cut -d' ' -f1)" -gt "$newest" ] ||
    fail "the print made no bar after the kept ones"
echo "check-run: the restart kept every last price and CLD's $kept bars; a print goes on from them"

# The floor killed under the program, once its state holds the print: the run says so, starts it
# again on that state, and the program's stream comes back.
sleep 3
market lasts >"$work/lasts-3"
floor_pid="$(floor_process)" || fail "no floor process below the run"
kill -KILL "$floor_pid"
said=""
for _ in $(seq 40); do
    said="$(grep -c "^run: the floor server ended by signal KILL; starting it again on its state (its log: $HOME/.local/share/plovermint-run/logs/floor.log)\$" "$work/run2.log" || true)"
    [ "$said" -ge 1 ] && break
    sleep 0.25
done
[ "$said" = 1 ] || fail "the run did not say in one line that the floor ended ($(grep "floor server" "$work/run2.log" | tail -n 3))"
for _ in $(seq 40); do
    curl -sf "http://127.0.0.1:$port/app/versions.json" >/dev/null && break
    sleep 0.25
done
curl -sf "http://127.0.0.1:$port/app/versions.json" >/dev/null || fail "the floor did not come back"
[ "$(floor_process)" != "$floor_pid" ] || fail "the floor's process is the killed one"
market lasts >"$work/lasts-4"
diff "$work/lasts-3" "$work/lasts-4" >"$work/lasts.diff" ||
    fail "the floor came back with other prices: $(head -n 5 "$work/lasts.diff")"
wait_signed_in || fail "the program did not reconnect to the floor that came back"
sleep 2
echo "check-run: the killed floor was said, came back on its state, and the program reconnected"
if [ -n "${PLOVERMINT_CHECK_SHOT:-}" ] && command -v import >/dev/null 2>&1; then
    sleep 3
    import -window root "$PLOVERMINT_CHECK_SHOT"
    echo "check-run: the second start's screen is in $PLOVERMINT_CHECK_SHOT"
fi
stop_run quit
echo "check-run: the menu's Quit ended the run with status 0; both servers stopped"
check_browser_open "Quit"
echo "check-run: the browser that the first run's sign-in opened is open still"

# A third run keeps the logs of the two before: the second's floor log, with the start of the
# killed floor and of the one after it, is the last run's.
logs="$data/logs"
floor_starts() {
    grep -c "listening on" "$1" 2>/dev/null || true
}
start_run "$work/run3.log"
grep -qxF "run: the last runs' logs are in $logs/previous/1 (the last) to 2" "$work/run3.log" ||
    fail "the third run did not name the logs of the runs before: $(grep "logs" "$work/run3.log")"
[ "$(floor_starts "$logs/previous/1/floor.log")" = 2 ] ||
    fail "the last run's floor log, with the killed floor, is not in $logs/previous/1"
[ "$(floor_starts "$logs/previous/2/floor.log")" = 1 ] ||
    fail "the first run's floor log is not in $logs/previous/2"
[ "$(floor_starts "$logs/floor.log")" = 1 ] || fail "the run's own floor log holds another run's"
echo "check-run: the third run keeps the logs of the two before it; the killed floor's is in $logs/previous/1"
stop_run kill
if grep -q "ended by signal" "$work/run3.log"; then
    fail "the run took the quit on SIGTERM for a death: $(grep "ended by signal" "$work/run3.log")"
fi
echo "check-run: a SIGTERM quit the third run's program as its Quit does; the run ended with status 0"

check_quiet_terminal "$work/run2.log" built
check_quiet_terminal "$work/run3.log" built
cmp -s "$build/build.log" "$work/build-log-1" ||
    fail "the runs with nothing to build rewrote $build/build.log: $(head -n 3 "$build/build.log")"
if grep -qE '^\[[0-9]+/[0-9]+\] ' "$work/run.log"; then
    grep -qxF "$(grep -m 1 -E '^\[[0-9]+/[0-9]+\] ' "$work/run.log")" "$build/build.log" ||
        fail "$build/build.log does not hold the first run's build"
fi
echo "check-run: no run's terminal holds a Qt warning, and the runs with nothing to build printed no build and left the first run's build log as it was"
said="$(cat "$work/run.log" "$work/run2.log" "$work/run3.log" | grep -c "voice: clip: no sound output" || true)"
[ "$said" -le 1 ] || fail "the runs said $said times that there is no sound output"

# build-local as the run had it: the run's build after the check has nothing to do.
restore_run_build || fail "build-local is not configured as the run had it"
cmake --build "$build" --target "${local_build_targets[@]}" >"$work/after.log" 2>&1 ||
    fail "build-local does not build after the check: $(tail -n 5 "$work/after.log")"
grep -q "^ninja: no work to do" "$work/after.log" ||
    fail "a run after the check would build: $(grep -E '^\[[0-9]+/' "$work/after.log" | head -n 5)"
echo "check-run: $build is configured as the run had it; a run after the check builds nothing"
echo "check-run: OK"
