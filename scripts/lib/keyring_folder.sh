# shellcheck shell=bash
# Sourced by scripts/run.sh: where the run's private gnome-keyring keeps its control socket. The
# daemon would put it into keyring/ of whatever runtime folder the session names: with a shared
# one (/tmp), another user's, or a link to one, another user could plant a socket there that the
# keyring's own commands then talk to, or find the run's. It goes only into a folder of this
# user's own.

# shellcheck source=private_folder.sh
. "$(dirname "${BASH_SOURCE[0]}")/private_folder.sh"

# choose_keyring_folder <runtime folder> <fallback folder>: sets keyring_folder to keyring/ in the
# runtime folder where that is this user's alone (mode 0700, no link) and keyring/ in it this
# user's own; else to keyring/ in <fallback folder> (made mode 0700 where it is missing, and
# checked the same way), or where that is not this user's either, to a new folder of its own
# under $TMPDIR, which the run removes (keyring_folder_made is then 1), and says so in one line.
# keyring/ is left mode 0700, as gnome-keyring wants it.
# shellcheck disable=SC2034  # keyring_folder_made is the caller's
choose_keyring_folder() {
    local runtime="$1" fallback="$2" why
    keyring_folder=""
    keyring_folder_made=""
    if [ -n "$runtime" ] && private_folder "$runtime" && own_subfolder "$runtime/keyring"; then
        keyring_folder="$runtime/keyring"
    else
        if [ -z "$runtime" ]; then
            why="the session names no runtime folder"
        elif ! private_folder "$runtime"; then
            why="$runtime is not a folder of this user's own that no other user may enter (mode 0700, no link)"
        else
            why="$runtime/keyring is not a folder of this user's own (no link)"
        fi
        if [ ! -e "$fallback" ] && [ ! -L "$fallback" ]; then
            mkdir -p -- "$(dirname -- "$fallback")" 2>/dev/null || true
            mkdir -m 700 -- "$fallback" 2>/dev/null || true
        fi
        if private_folder "$fallback" && own_subfolder "$fallback/keyring"; then
            keyring_folder="$fallback/keyring"
        else
            keyring_folder="$(mktemp -d "${TMPDIR:-/tmp}/plovermint-keyring.XXXXXX")" || return 1
            keyring_folder_made=1
        fi
        echo "run: $why: the run's keyring keeps its control socket in $keyring_folder"
    fi
    chmod 700 -- "$keyring_folder"
}
