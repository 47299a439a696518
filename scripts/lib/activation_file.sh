# shellcheck shell=bash
# Sourced by scripts/run.sh: the session bus's activation file for the run's program, written only
# into folders of this user's own, never through a link another user left in a shared one.

# shellcheck source=private_folder.sh
. "$(dirname "${BASH_SOURCE[0]}")/private_folder.sh"

activation_file_name=org.plovermint.Plovermint.service

# write_activation_file <folder> <template> <program>: the activation file for <program> (the
# template's Exec filled in) in <folder>/dbus-1/services, where a session bus whose data or
# runtime folder <folder> is reads it. Only where <folder> is this user's alone and dbus-1 and its
# services are this user's own: the file is written whole under a new name in that folder, then
# renamed onto its name, which replaces whatever was there (a link too) without writing through
# it. Otherwise it writes nothing, says why in one line and fails.
write_activation_file() {
    local folder="$1" template="$2" program="$3" text written
    local services="$folder/dbus-1/services"
    local without="the run goes without the session bus's activation file, so a push message that comes while PloverMint is not running does not start it"
    if ! private_folder "$folder"; then
        echo "run: $folder is not a folder of this user's own that no other user may enter (mode 0700, no link): $without"
        return 1
    fi
    if ! own_subfolder "$folder/dbus-1" || ! own_subfolder "$services"; then
        echo "run: $services is not a folder of this user's own (no link): $without"
        return 1
    fi
    text="$(cat "$template")"
    if ! written="$(mktemp "$services/.$activation_file_name.XXXXXX" 2>/dev/null)"; then
        echo "run: cannot write in $services: $without"
        return 1
    fi
    if ! printf '%s\n' "${text//@PM_SERVICE_EXEC@/\"$program\"}" 2>/dev/null >"$written" ||
        ! mv -f -T -- "$written" "$services/$activation_file_name" 2>/dev/null; then
        rm -f -- "$written"
        echo "run: cannot write $services/$activation_file_name: $without"
        return 1
    fi
}
