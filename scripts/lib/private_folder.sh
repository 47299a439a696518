# shellcheck shell=bash
# Sourced by scripts/run.sh's libraries: whether a folder is this user's own, as the program checks
# its runtime folder (platform/app_directories.h), so that nothing of the run goes into a folder
# that another user made, may enter, or leads elsewhere by a link.

# private_folder <path>: whether <path> is a folder of this user's, itself and no link to one,
# that no other user may enter (nothing for its group or others), as the program checks its
# runtime folder. stat tells of a link itself, never of what it leads to.
private_folder() {
    local path="$1" owner mode
    [ -d "$path" ] && [ ! -L "$path" ] || return 1
    read -r owner mode < <(stat -c '%u %a' -- "$path" 2>/dev/null) || return 1
    [ "$owner" = "$(id -u)" ] && [ $((8#$mode & 8#077)) = 0 ]
}

# own_subfolder <path>: <path> made (mode 0700) where nothing is there; whether it is then a folder
# of this user's own and no link. Inside a private folder nobody else reaches it, so its mode may
# be any.
own_subfolder() {
    local path="$1"
    if [ ! -e "$path" ] && [ ! -L "$path" ]; then
        mkdir -m 700 -- "$path" 2>/dev/null || true
    fi
    [ -d "$path" ] && [ ! -L "$path" ] && [ "$(stat -c %u -- "$path" 2>/dev/null)" = "$(id -u)" ]
}
