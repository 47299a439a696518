# shellcheck shell=bash
# Sourced by the fuzz scripts: a function run once for each of many arguments, some side by side.

# in_lanes <lanes> <function> <argument>...: <function> <argument>, for each argument in the
# background, at most <lanes> at a time, each lane taking the next argument once its last is
# done; returns when all are done. lane_pids holds the runs' pids, for a trap that stops them.
lane_pids=()
in_lanes() {
    local lanes="$1" run="$2" running=0 each
    shift 2
    for each in "$@"; do
        if [ "$running" -ge "$lanes" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        "$run" "$each" &
        lane_pids+=("$!")
        running=$((running + 1))
    done
    wait
}
