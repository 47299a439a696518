#!/usr/bin/env bash
# Runs the real program for a while as a trader would and fails on what a short test never
# sees: a crash, a sanitizer report, a Qt warning that means a bug, or a window that stops
# answering. It starts Xvfb with a window manager (openbox), then scripts/run.sh (the floor
# server, the model server, the push distributor and the program built against them) with the
# program's test-hook channel open, signs in through the floor's local GitHub page, and drives
# the program by the object names of its controls (scripts/soak_drive.py): every route of the
# rail, languages picked in Settings through the language box's own list (Japanese and Korean
# among them), the phone layout (a window below 840 px), a market order, a backtest, a started
# bot and an assistant message, with idle gaps longer than a minute between them, until the time
# is up.
#
#   scripts/soak.sh [--minutes N] [--idle SECONDS]
#     --minutes: how long to drive the program (default 10, PLOVERMINT_SOAK_MINUTES)
#     --idle: the idle gaps (default 65 s, PLOVERMINT_SOAK_IDLE)
#   PLOVERMINT_SANITIZE=1: the program built with AddressSanitizer and UndefinedBehaviorSanitizer,
#     in build-local-asan (its own build folder, PLOVERMINT_LOCAL_BUILD_DIR picks another)
#   PLOVERMINT_POOL_EXPIRY_MS: how long the threads of Qt's pool wait for work before they end
#     (Qt's default is 30 s)
#   PLOVERMINT_FLOOR_PORT, PLOVERMINT_MODELS_PORT: the servers' ports (18760 and 18761 unless set)
#   PLOVERMINT_SOAK_DISPLAY: the Xvfb display number (else the first free of :160 and up)
#   PLOVERMINT_SOAK_KEEP: a folder that keeps the logs and screenshots of the run
#
# A run that fails prints the last lines of the program's, the model server's and the floor
# server's logs (the drive's own lines are printed as they come), and keeps the run's logs and
# screenshots in <build>/soak-logs (the last failed run's; a run that passes removes it).
#
# Not part of CTest; scripts/test.sh runs a short form.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${PLOVERMINT_SOAK_MINUTES:-10}"
idle="${PLOVERMINT_SOAK_IDLE:-65}"
while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) minutes="$2"; shift 2 ;;
        --idle) idle="$2"; shift 2 ;;
        *) echo "soak: unknown argument $1 (--minutes N, --idle SECONDS)" >&2; exit 2 ;;
    esac
done
export PLOVERMINT_FLOOR_PORT="${PLOVERMINT_FLOOR_PORT:-18760}"
export PLOVERMINT_MODELS_PORT="${PLOVERMINT_MODELS_PORT:-18761}"
if [ "${PLOVERMINT_SANITIZE:-0}" = 1 ]; then
    export PLOVERMINT_LOCAL_BUILD_DIR="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local-asan}"
fi
build="${PLOVERMINT_LOCAL_BUILD_DIR:-$root/build-local}"
export PLOVERMINT_LOCAL_BUILD_DIR="$build"

for tool in Xvfb openbox xdpyinfo python3; do
    command -v "$tool" >/dev/null || {
        echo "soak: $tool is missing (scripts/install-deps.sh)" >&2
        exit 1
    }
done

if [ -n "${PLOVERMINT_SOAK_KEEP:-}" ] && ! command -v import >/dev/null; then
    echo "soak: keeping logs only: screenshots need ImageMagick's import (apt-get install imagemagick)" >&2
fi

work="$(mktemp -d /tmp/plovermint-soak.XXXXXX)"
# shellcheck source=lib/xvfb.sh
. "$root/scripts/lib/xvfb.sh"
new_trader_home "$work"

xvfb=""
wm=""
run=""
# The run's data folder (run.sh's), whose logs/ holds the servers' logs.
data="$XDG_DATA_HOME/plovermint-run"
failed_logs="$build/soak-logs"
# keep_run FOLDER: the run's logs (the drive's, the program's in run.log, the servers' from the
# data folder), screenshots and sanitizer reports, copied into FOLDER.
keep_run() {
    mkdir -p "$1"
    cp "$work"/*.log "$work"/*.png "$work"/asan.* "$1"/ 2>/dev/null || true
    if [ -d "$data/logs" ]; then
        mkdir -p "$1/servers"
        cp "$data"/logs/*.log "$1/servers/" 2>/dev/null || true
    fi
}
# tell_tail NAME FILE: the last lines of a log, each marked with its name.
tell_tail() {
    if [ -s "$2" ]; then
        echo "soak: the last lines of the $1 log ($2):" >&2
        tail -n 60 "$2" | sed "s/^/  $1: /" >&2
    fi
}
cleanup() {
    local status=$?
    stop_run
    stop_display
    rm -rf "$failed_logs"
    if [ "$status" -ne 0 ]; then
        keep_run "$failed_logs"
        tell_tail program "$failed_logs/run.log"
        tell_tail models "$failed_logs/servers/models.log"
        tell_tail floor "$failed_logs/servers/floor.log"
        echo "soak: the run's logs are kept in $failed_logs" >&2
    fi
    if [ -n "${PLOVERMINT_SOAK_KEEP:-}" ]; then
        keep_run "$PLOVERMINT_SOAK_KEEP"
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# shellcheck disable=SC2086  # the display numbers are words
start_display "soak" ${PLOVERMINT_SOAK_DISPLAY:-$(seq 160 200)}

# The browser: it answers the floor's GitHub page with a trader name, as a trader fills its form
# (the page approves it for the address the run's program opened, which carries the program's
# proof), and the model server's authorize page approves at once (see its arguments below), so
# following their redirects (and the done page's refresh) leads to the "plovermint:" address the
# sign-in waits for, which a second start of the program hands to the running one.
cat >"$work/browser" <<EOF_BROWSER
#!/usr/bin/env python3
import html, os, re, subprocess, sys, urllib.error, urllib.parse, urllib.request
class Stop(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None
opener = urllib.request.build_opener(Stop)
url = sys.argv[1]
# The program hands over a page only its user reads, which leads to the address.
page = url[len("file://"):] if url.startswith("file://") else url
if os.path.isfile(page):
    with open(page) as handed:
        url = html.unescape(re.search(r'<a id="address" href="([^"]*)"', handed.read()).group(1))
with open("$work/browser.log", "a") as log:
    for _ in range(10):
        log.write("open " + url.split("?")[0] + "\n")
        if not url.startswith("http"):
            subprocess.Popen(["$build/src/host/Plovermint", url])
            break
        if "/login/oauth/authorize?" in url and "&trader=" not in url:
            url += "&trader=soaker"
        try:
            page = opener.open(url, timeout=20)
            # A done page hands the app's address on with "Refresh: 0; url=...".
            refresh = page.headers.get("Refresh", "")
            if "url=" not in refresh:
                log.write("no redirect from " + url.split("?")[0] + "\n")
                break
            url = urllib.parse.urljoin(url, refresh.split("url=", 1)[1].strip())
        except urllib.error.HTTPError as e:
            if e.code not in (301, 302, 303, 307, 308):
                log.write("status %d\n" % e.code)
                break
            url = urllib.parse.urljoin(url, e.headers["Location"])
EOF_BROWSER
chmod 755 "$work/browser"

export PLOVERMINT_BROWSER="$work/browser"
export PLOVERMINT_TEST_HOOKS="$work/hooks.sock"
export PLOVERMINT_MODELS_ARGS="--authorize allow ${PLOVERMINT_MODELS_ARGS:-}"
export QT_QPA_PLATFORM=xcb
# Every sanitizer report goes to a file of its own; leaks at the end are not what this looks for.
export ASAN_OPTIONS="log_path=$work/asan:detect_leaks=0:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="log_path=$work/asan:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

echo "soak: building and starting the program ($build), on display $DISPLAY"
setsid "$root/scripts/run.sh" >"$work/run.log" 2>&1 &
run=$!

status=0
python3 "$root/scripts/soak_drive.py" --hooks "$PLOVERMINT_TEST_HOOKS" --minutes "$minutes" \
    --idle "$idle" --log "$work/run.log" --run-pid "$run" --shots "$work" 2>&1 |
    tee "$work/drive.log" || status=$?

# What went wrong, if anything: the program's end, sanitizer reports, warnings that mean a bug.
problems=()
if ls "$work"/asan.* >/dev/null 2>&1; then
    problems+=("sanitizer reports")
    for report in "$work"/asan.*; do sed 's/^/  asan: /' "$report" >&2; done
fi
# (A socket notifier on an invalid descriptor: a write to a socket whose descriptor has closed.)
bug_warnings='QObject::connect: No such (signal|slot)|QObject::connect: Cannot|in a different thread|from another thread|QThread: Destroyed while|QSocketNotifier: Invalid socket specified|QPainter::begin|QPainter::end: Painter not active|Recursive repaint|Segmentation fault|AddressSanitizer|runtime error:'
if grep -E "$bug_warnings" "$work/run.log" >"$work/warnings.log"; then
    problems+=("Qt warnings that mean a bug")
    sed 's/^/  warning: /' "$work/warnings.log" >&2
fi
if [ "$status" -ne 0 ]; then
    problems+=("the drive failed (status $status)")
fi
if [ ${#problems[@]} -gt 0 ]; then
    joined="$(printf '%s; ' "${problems[@]}")"
    echo "soak: FAILED: ${joined%; }" >&2
    exit 1
fi
echo "soak: OK ($minutes minutes)"
