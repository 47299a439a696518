#!/usr/bin/env bash
# The soak's ports (soak_ports in scripts/lib/local_build.sh): two checkouts get two different
# pairs, one checkout the same pair from run to run, and a pair one of whose ports something
# listens on is passed over for the next free one.
#     soak_ports_test.sh <source root>
set -euo pipefail
root="$1"
# shellcheck source=../../scripts/lib/local_build.sh
. "$root/scripts/lib/local_build.sh"
# shellcheck source=script_test.sh
. "$root/tests/scripts/script_test.sh" soak_ports_test

first="$(soak_ports /checkouts/one)"
second="$(soak_ports /checkouts/two)"
[ "$first" != "$second" ] || fail "two checkouts share the ports $first"
[ "$(soak_ports /checkouts/one)" = "$first" ] || fail "one checkout's ports moved from $first"
read -r floor models <<<"$first"
[ "$models" = $((floor + 1)) ] || fail "the pair $first is not two neighbouring ports"

# Something listens on the models port: the pair moves on, past both.
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
open(sys.argv[2], "w").close()
time.sleep(30)' "$models" "$work/listening" &
listener=$!
trap 'kill "$listener" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$work/listening" ] && break; sleep 0.1; done
[ -e "$work/listening" ] || fail "the listener on $models did not start"
moved="$(soak_ports /checkouts/one)"
read -r moved_floor moved_models <<<"$moved"
[ "$moved_floor" != "$floor" ] && [ "$moved_floor" != "$models" ] && [ "$moved_models" != "$models" ] ||
    fail "a pair with a port taken was kept: $moved (taken: $models)"
kill "$listener"

[ "$failures" = 0 ] || exit 1
echo "soak_ports_test: OK"
