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
