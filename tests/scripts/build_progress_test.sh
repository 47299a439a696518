#!/usr/bin/env bash
# The run's build on the terminal and in its log (scripts/lib/build_progress.sh), fed the output
# of ninja builds: a build that does something replaces the log with its whole output and counts
# its warnings; one with nothing to do leaves the last build's log as it was and prints nothing; a
# failed step is shown whole; on a terminal, each progress line is as wide as the terminal (220
# columns, the new width after a resize, COLUMNS where the terminal tells none) and shows as it comes.
#     build_progress_test.sh <source root>
set -euo pipefail
root="$1"
# shellcheck source=../../scripts/lib/build_progress.sh
. "$root/scripts/lib/build_progress.sh"
# shellcheck source=script_test.sh
. "$root/tests/scripts/script_test.sh" build_progress_test
long="$(printf 'x%.0s' $(seq 300))"
cold="[0/2] Re-checking globbed directories...
[1/3] Building CXX object src/a.cpp.o
src/a.cpp:7:3: warning: unused variable 'n' [-Wunused-variable]
[2/3] Building CXX object src/b.cpp.o
[3/3] Linking CXX executable Plovermint"
idle="[0/2] Re-checking globbed directories...
ninja: no work to do."
log="$work/build.log"

# A cold build: its whole output in the log, its progress and warnings' count on the terminal.
shown="$(show_build_progress "$log" <<<"$cold")"
[ "$(cat "$log")" = "$cold" ] || fail "the cold build's log is not its output: $(cat "$log")"
expected="[1/3] Building CXX object src/a.cpp.o
[2/3] Building CXX object src/b.cpp.o
[3/3] Linking CXX executable Plovermint
run: the build gave 1 warning; its output is in $log"
[ "$shown" = "$expected" ] || fail "the cold build showed: $shown"

# Runs with nothing to build, twice: the cold build's log as it was, nothing shown.
for run in 2 3; do
    shown="$(show_build_progress "$log" <<<"$idle")"
    [ -z "$shown" ] || fail "run $run with nothing to build showed: $shown"
    [ "$(cat "$log")" = "$cold" ] || fail "run $run with nothing to build rewrote the log: $(cat "$log")"
done

# A build that fails: its log replaces the last one, and the failed step is shown whole.
failed="[0/2] Re-checking globbed directories...
[1/2] Building CXX object src/c.cpp.o
FAILED: src/c.cpp.o
src/c.cpp:1:1: error: expected unqualified-id
ninja: build stopped: subcommand failed."
shown="$(show_build_progress "$log" <<<"$failed")"
[ "$(cat "$log")" = "$failed" ] || fail "the failed build's log is not its output: $(cat "$log")"
grep -qxF "src/c.cpp:1:1: error: expected unqualified-id" <<<"$shown" ||
    fail "the failed step's error was not shown: $shown"
grep -qxF "ninja: build stopped: subcommand failed." <<<"$shown" || fail "the build's stop was not shown: $shown"

# On a terminal: the widths of the progress lines shown (each line the terminal showed, without
# the line's clearing), on a terminal of the given columns, fed by the given command.
widths() {
    local columns="$1" feed="$2" environment="${3:-}"
    cat >"$work/on-terminal" <<EOF_TERMINAL
stty cols $columns rows 40
. "$root/scripts/lib/build_progress.sh"
$feed | $environment show_build_progress "$work/terminal.log"
EOF_TERMINAL
    script -qec "bash $work/on-terminal" /dev/null </dev/null | tr '\r' '\n' |
        sed 's/\x1b\[K//g' | awk 'length($0) > 0 { print length($0) }' | tr '\n' ' '
}
if ! command -v script >/dev/null 2>&1; then
    fail "no script(1) to give the build a terminal (util-linux)"
else
    got="$(widths 220 "printf '[1/2] %s\n[2/2] done\n' $long")"
    [ "$got" = "219 10 " ] || fail "on 220 columns the lines were $got characters wide, not 219 and 10"
    got="$(widths 0 "printf '[1/1] %s\n' $long" "COLUMNS=100")"
    [ "$got" = "99 " ] || fail "on a terminal that tells no width, with COLUMNS=100, the line was $got characters wide"
    got="$(widths 220 "{ printf '[1/2] %s\n' $long; sleep 0.5; stty cols 120; printf '[2/2] %s\n' $long; }")"
    [ "$got" = "219 119 " ] || fail "resized from 220 to 120 columns, the lines were $got characters wide"
fi

# Each line shows as it comes, not when a buffer of them has filled: the first is on the terminal
# before the second is written.
mkfifo "$work/feed"
show_build_progress "$work/live.log" <"$work/feed" >"$work/live.out" &
shower=$!
exec 5>"$work/feed"
echo "[1/2] Building CXX object src/a.cpp.o" >&5
for _ in $(seq 50); do
    [ -s "$work/live.out" ] && break
    sleep 0.1
done
[ -s "$work/live.out" ] || fail "the first progress line was not shown before the next came"
echo "[2/2] Linking CXX executable Plovermint" >&5
exec 5>&-
wait "$shower"

[ "$failures" = 0 ] || exit 1
echo "build_progress_test: OK"
