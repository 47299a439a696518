# Sourced by the scripts that run the program under Xvfb. start_free_xvfb SIZE LOG N...
# starts Xvfb on the first of the display numbers N that comes up, so that runs side by
# side never share a display. An Xvfb that finds its display taken says "already" in its
# log and goes; then the next number is tried. Sets `xvfb` (its pid) and `display_number`,
# or returns 1 with both empty.
start_free_xvfb() {
    local size="$1" log="$2"
    shift 2
    xvfb=""
    display_number=""
    local n
    for n in "$@"; do
        Xvfb ":$n" -screen 0 "$size" -nolisten tcp >"$log" 2>&1 &
        xvfb=$!
        for _ in $(seq 30); do
            sleep 0.1
            kill -0 "$xvfb" 2>/dev/null || break
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                grep -qi "already" "$log" && break
                display_number="$n"
                return 0
            fi
        done
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=""
    done
    return 1
}

# A new trader under WORK: a home of their own, no session bus (run.sh starts one with a
# keyring).
new_trader_home() {
    local work="$1"
    export HOME="$work/home"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS
}

# Ends the run command started as `run` (its own process group): once the program has ended,
# run.sh stops the servers and removes its files itself, so it is given 30 seconds first.
stop_run() {
    [ -n "${run:-}" ] || return 0
    for _ in $(seq 60); do
        kill -0 "$run" 2>/dev/null || break
        sleep 0.5
    done
    kill -- -"$run" 2>/dev/null || true
}

# Ends the window manager `wm` and the display `xvfb`, and waits for every child.
stop_display() {
    if [ -n "${wm:-}" ]; then kill "$wm" 2>/dev/null || true; fi
    if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; fi
    wait 2>/dev/null || true
}

# start_display WHO N...: a 1440 × 900 display on the first free of the numbers N, exported as
# DISPLAY, with openbox as its window manager (`wm`); its logs go into `work`. WHO names the
# script in the one line said where no display came up, and the script ends.
start_display() {
    local who="$1"
    shift
    start_free_xvfb 1440x900x24 "$work/xvfb.log" "$@" || true
    [ -n "$display_number" ] || { echo "$who: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
    export DISPLAY=":$display_number"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
}
