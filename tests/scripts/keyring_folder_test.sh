#!/usr/bin/env bash
# The folder of the run's keyring's control socket (scripts/lib/keyring_folder.sh): keyring/ of a
# runtime folder of this user's alone, said of nothing; otherwise (no runtime folder, a shared
# one, one open to others, a link, another user's, or one whose keyring/ is a link or another
# user's) keyring/ of the run's own fallback folder, made for it, or where that is no folder of
# this user's either a new one of its own, each said in one line, and nothing made in the runtime
# folder. Where gnome-keyring and dbus-run-session are there, the keyring started as the run
# starts it puts its socket there, none into the shared folder, and answers on the session bus,
# where the program reaches it. Where the test runs as root, another user (uid 65534) plants what
# another user would.
#     keyring_folder_test.sh <source root>
set -euo pipefail
root="$1"
# shellcheck source=../../scripts/lib/keyring_folder.sh
. "$root/scripts/lib/keyring_folder.sh"
# shellcheck source=script_test.sh
. "$root/tests/scripts/script_test.sh" keyring_folder_test
made_folders=()
# shellcheck disable=SC2317  # run by the trap
clean_up() {
    rm -rf "$work" "${made_folders[@]}"
}
trap clean_up EXIT
chmod 711 "$work"  # the other user reaches the shared folder in it

# The case's runtime folder, as the session, the desktop or another user left it.
none() { :; }
own() { mkdir -m 700 "$1"; }
shared() { mkdir -m 1777 "$1"; }
shared_with_planted_keyring() {  # another user made keyring/ first, open to the run
    mkdir -m 1777 "$1"
    as_another_user mkdir -m 777 "$1/keyring"
}
open_to_others() { mkdir -m 755 "$1"; }
link_to_own() {
    mkdir -m 700 "$1.target"
    ln -s "$1.target" "$1"
}
of_another_user() {
    mkdir -m 700 "$1"
    if [ -n "$another_user" ]; then chown 65534:65534 "$1"; else chmod 750 "$1"; fi
}
keyring_a_link() {
    mkdir -m 700 "$1" "$work/elsewhere.$2"
    ln -s "$work/elsewhere.$2" "$1/keyring"
}
keyring_of_another_user() {
    mkdir -m 700 "$1" "$1/keyring"
    if [ -n "$another_user" ]; then chown 65534:65534 "$1/keyring"; else
        rmdir "$1/keyring"
        ln -s "$work" "$1/keyring"
    fi
}
# The fallback folder: none yet (made, with its parents), or one that is no folder of this
# user's alone.
fallback_missing() { :; }
fallback_open() { mkdir -p "$(dirname "$1")" && mkdir -m 755 "$1"; }
fallback_a_link() {
    mkdir -p "$(dirname "$1")" "$work/elsewhere.fallback.$2"
    ln -s "$work/elsewhere.fallback.$2" "$1"
}

# choose <runtime> <fallback>: runs the choice in this shell, what it says in $said.
choose() {
    local out="$work/said"
    status=0
    choose_keyring_folder "$1" "$2" >"$out" 2>&1 || status=$?
    said="$(cat "$out")"
    rm -f "$out"
}

# The runtime folder of this user's alone: its keyring/, made mode 0700, and nothing said.
runtime="$work/runtime.own"
own "$runtime"
choose "$runtime" "$work/cache.own/plovermint-runtime"
[ "$status" = 0 ] || fail "own: failed: $said"
[ "$keyring_folder" = "$runtime/keyring" ] || fail "own: chose $keyring_folder"
[ -z "$said" ] || fail "own: said: $said"
[ "$(stat -c %a "$keyring_folder")" = 700 ] || fail "own: keyring/ is not its owner's only"
[ -z "$keyring_folder_made" ] || fail "own: a folder of its own was made"
[ ! -e "$work/cache.own" ] || fail "own: the fallback was made"
chmod 755 "$runtime/keyring"
choose "$runtime" "$work/cache.own/plovermint-runtime"
[ "$(stat -c %a "$keyring_folder")" = 700 ] || fail "own: a keyring/ open to others stayed so"

cases=(none shared shared_with_planted_keyring open_to_others link_to_own of_another_user
    keyring_a_link keyring_of_another_user)
fallbacks=(fallback_missing fallback_open fallback_a_link)
n=0
for made in "${cases[@]}"; do
    for fallback_made in "${fallbacks[@]}"; do
        n=$((n + 1))
        what="$made, $fallback_made"
        runtime="$work/runtime.$n"
        fallback="$work/cache.$n/plovermint-runtime"
        "$made" "$runtime" "$n"
        "$fallback_made" "$fallback" "$n"
        [ "$made" != none ] || runtime=""
        before="$(find "$work" -path "$work/cache.$n" -prune -o -print | sort)"
        choose "$runtime" "$fallback"
        [ "$status" = 0 ] || fail "$what: failed: $said"
        if [ "$fallback_made" = fallback_missing ]; then
            [ "$keyring_folder" = "$fallback/keyring" ] || fail "$what: chose $keyring_folder"
            [ "$(stat -c %a "$fallback")" = 700 ] || fail "$what: the fallback is not its owner's only"
            [ -z "$keyring_folder_made" ] || fail "$what: a folder of its own was made"
        else
            [[ "$keyring_folder" == "${TMPDIR:-/tmp}/plovermint-keyring."* ]] ||
                fail "$what: chose $keyring_folder"
            [ "$keyring_folder_made" = 1 ] || fail "$what: the run would not remove $keyring_folder"
            made_folders+=("$keyring_folder")
        fi
        if [ -d "$keyring_folder" ] && [ ! -L "$keyring_folder" ]; then
            [ "$(stat -c '%u %a' "$keyring_folder")" = "$(id -u) 700" ] ||
                fail "$what: $keyring_folder is not this user's alone"
        else
            fail "$what: $keyring_folder is no folder"
        fi
        if [ "$(wc -l <<<"$said")" != 1 ] ||
            [[ "$said" != "run: "*": the run's keyring keeps its control socket in $keyring_folder" ]]; then
            fail "$what: said: $said"
        fi
        after="$(find "$work" -path "$work/cache.$n" -prune -o -print | sort)"
        [ "$before" = "$after" ] ||
            fail "$what: files were made: $(diff <(echo "$before") <(echo "$after") || true)"
    done
done

# The keyring started as the run starts it, in a private session, where the session's runtime
# folder is a shared one: its socket goes into the folder chosen, and it answers on the bus.
if command -v gnome-keyring-daemon >/dev/null 2>&1 && command -v dbus-run-session >/dev/null 2>&1; then
    shared_runtime="$work/runtime.started"
    shared "$shared_runtime"
    choose "$shared_runtime" "$work/cache.started/plovermint-runtime"
    data="$work/data.started"
    mkdir -m 700 "$data" "$data/keyrings"
    (umask 077 && printf '[keyring]\ndisplay-name=Login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
        >"$data/keyrings/login.keyring")
    printf 'login' >"$data/keyrings/default"
    # shellcheck disable=SC2016  # expanded by the session's shell
    answered="$(XDG_RUNTIME_DIR="$shared_runtime" XDG_DATA_HOME="$data" KEYRING_FOLDER="$keyring_folder" \
        timeout 60 dbus-run-session -- bash -c '
            printf "" | gnome-keyring-daemon --unlock --components=secrets \
                --control-directory "$KEYRING_FOLDER" >/dev/null 2>&1
            for _ in $(seq 50); do
                dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
                    grep -q "boolean true" && [ -S "$KEYRING_FOLDER/control" ] && { echo answered; exit 0; }
                sleep 0.1
            done' 2>"$work/started.log" || true)"
    [ "$answered" = answered ] || fail "the started keyring did not answer: $(cat "$work/started.log")"
    leftovers="$(find "$shared_runtime" -mindepth 1)"
    [ -z "$leftovers" ] || fail "the started keyring left in the shared folder: $leftovers"
else
    echo "keyring_folder_test: no gnome-keyring-daemon or dbus-run-session here: the keyring itself not started"
fi

[ "$failures" = 0 ] || exit 1
echo "keyring_folder_test: OK ($n folder cases$([ -n "$another_user" ] && echo ", another user's plants"))"
