#!/usr/bin/env bash
# The run's activation file for the session bus (scripts/lib/activation_file.sh): written into a
# runtime folder of this user's alone, by a new name and a rename; a shared runtime folder, or a
# dbus-1 or services folder there that is a link or another user's, gets nothing and one line,
# and a link planted there to a file of the trader's leaves that file as it was. Where the test
# runs as root, another user (uid 65534) plants what another user would.
#     activation_file_test.sh <source root>
set -euo pipefail
root="$1"
# shellcheck source=../../scripts/lib/activation_file.sh
. "$root/scripts/lib/activation_file.sh"
# shellcheck source=script_test.sh
. "$root/tests/scripts/script_test.sh" activation_file_test
chmod 711 "$work"  # the other user reaches the shared folder in it
template="$root/packaging/linux/org.plovermint.Plovermint.service.in"
program="/opt/plover mint/Plovermint"
expected="[D-BUS Service]
Name=org.plovermint.Plovermint
Exec=\"$program\" --push-activation"

# Without another user to play, the folders below are refused for what they are, whoever made
# them.

# A file of the trader's that only the trader reads, which a planted link leads to.
secret="$work/trader/keyring-secret"
mkdir -m 700 "$work/trader"
(umask 077 && printf 'the trader'\''s own\n' >"$secret")
secret_text="$(cat "$secret")"

# The case's runtime folder, as another user or the desktop left it.
shared_with_link() {  # a shared folder where another user planted services/ and a link in it
    mkdir -m 1777 "$1"
    as_another_user mkdir -p "$1/dbus-1/services"
    as_another_user ln -s "$secret" "$1/dbus-1/services/$activation_file_name"
}
open_to_others() { mkdir -m 755 "$1"; }
link_to_own() {
    mkdir -m 700 "$1.target"
    ln -s "$1.target" "$1"
}
dbus_folder_a_link() {
    mkdir -m 700 "$1" "$work/elsewhere.$2"
    ln -s "$work/elsewhere.$2" "$1/dbus-1"
}
services_a_link() {
    mkdir -m 700 "$1" "$1/dbus-1" "$work/elsewhere.$2"
    ln -s "$work/elsewhere.$2" "$1/dbus-1/services"
}
services_of_another_user() {
    mkdir -m 700 "$1" "$1/dbus-1"
    mkdir -m 777 "$1/dbus-1/services"
    if [ "$(id -u)" = 0 ]; then chown 65534:65534 "$1/dbus-1/services"; else
        rmdir "$1/dbus-1/services"
        ln -s "$work" "$1/dbus-1/services"
    fi
}
cases=(shared_with_link open_to_others link_to_own dbus_folder_a_link services_a_link
    services_of_another_user)
n=0
for made in "${cases[@]}"; do
    n=$((n + 1))
    folder="$work/runtime.$n"
    "$made" "$folder" "$n"
    before="$(find "$work" -path "$work/trader" -prune -o -print | sort)"
    status=0
    said="$(write_activation_file "$folder" "$template" "$program" 2>&1)" || status=$?
    [ "$status" != 0 ] || fail "$made: the file was written"
    if [ -z "$said" ] || [ "$(wc -l <<<"$said")" != 1 ]; then
        fail "$made: said not one line but: $said"
    fi
    [[ "$said" == "run: "*"activation file"* ]] || fail "$made: said: $said"
    [ "$(cat "$secret")" = "$secret_text" ] || fail "$made: the trader's file was changed"
    [ "$(stat -c %a "$secret")" = 600 ] || fail "$made: the trader's file's mode was changed"
    after="$(find "$work" -path "$work/trader" -prune -o -print | sort)"
    [ "$before" = "$after" ] || fail "$made: files were made: $(diff <(echo "$before") <(echo "$after") || true)"
done

# A runtime folder of this user's alone: the file is written, whole, and a link left in its place
# is replaced, not written through.
own="$work/runtime.own"
mkdir -m 700 "$own"
said="$(write_activation_file "$own" "$template" "$program" 2>&1)" || fail "own folder: refused: $said"
[ -z "$said" ] || fail "own folder: said: $said"
file="$own/dbus-1/services/$activation_file_name"
[ "$(cat "$file")" = "$expected" ] || fail "own folder: the file reads: $(cat "$file")"
rm "$file"
ln -s "$secret" "$file"
write_activation_file "$own" "$template" "$program" >/dev/null || fail "own folder with a link: refused"
if [ -L "$file" ] || [ "$(cat "$file")" != "$expected" ]; then
    fail "the link in the own folder stayed"
fi
[ "$(cat "$secret")" = "$secret_text" ] || fail "the link in the own folder was written through"
leftovers="$(find "$own/dbus-1/services" -mindepth 1 ! -name "$activation_file_name")"
[ -z "$leftovers" ] || fail "the new names stayed: $leftovers"

[ "$failures" = 0 ] || exit 1
echo "activation_file_test: OK"
