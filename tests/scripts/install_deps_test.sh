#!/usr/bin/env bash
# What scripts/install-deps.sh says, on a package database planted for it (dpkg-query, apt-get,
# sudo and npm stand-ins first on PATH, so that nothing is installed): with every package in
# place, one line that says so, a log that lists the packages with their versions, and apt never
# asked; with one missing, the line that names the log and one line per step, that package alone
# installed, upgrading nothing; with the install failing, the step's line with its status and the
# log's last lines, and the script's status apt's.
#     install_deps_test.sh <source root>
set -euo pipefail
root="$1"
# shellcheck source=script_test.sh
. "$root/tests/scripts/script_test.sh" install_deps_test

# The stand-ins. The database: one package a line, "<name> <version>", or "<name> -" for one dpkg
# knows of but has not installed; a package not listed is one dpkg has never heard of.
bin="$work/bin"
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=<format> [package...]: each package of the database (or those named) in the
# format, with the fields install-deps.sh reads.
format="${2#-f=}"
shift 2
status=0
show() {
    local name="$1" version="$2" state="install ok installed" abbrev="ii " line
    if [ "$version" = - ]; then state="unknown ok not-installed" abbrev="un " version=""; fi
    line="${format//'${Package}'/$name}"
    line="${line//'${Status}'/$state}"
    line="${line//'${db:Status-Abbrev}'/$abbrev}"
    line="${line//'${Version}'/$version}"
    line="${line//'${source:Package}'/$name}"
    line="${line//'${source:Version}'/$version}"
    printf '%b' "$line"
}
if [ $# -eq 0 ]; then
    while read -r name version; do show "$name" "$version"; done <"$PLANTED_DATABASE"
    exit 0
fi
for package in "$@"; do
    version="$(awk -v p="$package" '$1 == p { print $2 }' "$PLANTED_DATABASE")"
    if [ -z "$version" ]; then
        echo "dpkg-query: no packages found matching $package" >&2
        status=1
    else
        show "$package" "$version"
    fi
done
exit "$status"
EOF
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
# Records its arguments; plans to install what it is asked for, and installs it unless
# PLANTED_INSTALL_FAILS is set.
echo "$*" >>"$PLANTED_CALLS"
case " $* " in
*" update "*) echo "Hit:1 http://deb.debian.org/debian bookworm InRelease" ;;
*" -s "*)
    for package in "$@"; do
        case "$package" in -* | install | *=*) ;; *) echo "Inst $package (1.0 Debian:12.0/stable [amd64])" ;; esac
    done ;;
*)
    if [ -n "${PLANTED_INSTALL_FAILS:-}" ]; then
        echo "E: Unable to locate package lame"
        exit 100
    fi
    echo "Setting up lame (1.0) ..." ;;
esac
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
printf '#!/bin/sh\nexit 0\n' >"$bin/npm"
chmod 755 "$bin"/*

# The packages the script asks for, from its own list (every one on the database, installed).
mapfile -t packages < <(sed -n '/^packages=(/,/^)/p' "$root/scripts/install-deps.sh" |
    sed '1d;$d' | tr -s ' ' '\n' | sed '/^$/d')
[ "${#packages[@]}" -gt 20 ] || fail "read ${#packages[@]} packages from install-deps.sh's list"
all_installed="$work/all-installed"
for package in "${packages[@]}"; do echo "$package 1.0-$package"; done >"$all_installed"

# install <case> <database> [install fails]: runs the script on the database; its output in
# $work/<case>.out, its log in $work/<case>.log, apt's calls in $work/<case>.calls, its status
# in $status.
install() {
    local name="$1"
    : >"$work/$name.calls"
    status=0
    PATH="$bin:$PATH" PLANTED_DATABASE="$2" PLANTED_CALLS="$work/$name.calls" \
        PLANTED_INSTALL_FAILS="${3:-}" PLOVERMINT_INSTALL_LOG="$work/$name.log" \
        bash "$root/scripts/install-deps.sh" >"$work/$name.out" 2>&1 || status=$?
}
said() { sed 's/^/    /' "$work/$1.out"; }

# Every package in place: one line, the log with each package's version, apt never called.
install complete "$all_installed"
expected="install-deps: nothing to install; all ${#packages[@]} packages are in place (their versions: $work/complete.log)"
[ "$status" = 0 ] || fail "with nothing missing the script ended with status $status"
[ "$(cat "$work/complete.out")" = "$expected" ] ||
    fail "with nothing missing it said, not the one line '$expected':"$'\n'"$(said complete)"
[ ! -s "$work/complete.calls" ] || fail "with nothing missing apt was run: $(cat "$work/complete.calls")"
unlisted=()
for package in "${packages[@]}"; do
    grep -qxF "$package 1.0-$package" "$work/complete.log" 2>/dev/null || unlisted+=("$package")
done
[ ${#unlisted[@]} = 0 ] ||
    fail "the log of an install with nothing missing lists no version of ${unlisted[*]}"

# lame known but not installed: the log named, each step a line, lame alone installed.
sed 's/^lame .*/lame -/' "$all_installed" >"$work/lame-missing"
install one_missing "$work/lame-missing"
[ "$status" = 0 ] || fail "installing lame ended with status $status:"$'\n'"$(said one_missing)"
mapfile -t lines <"$work/one_missing.out"
if ! { [ "${#lines[@]}" = 3 ] &&
    [ "${lines[0]}" = "install-deps: installing what is missing; apt's output goes to $work/one_missing.log" ] &&
    [[ "${lines[1]}" =~ ^"install-deps: updating the package lists ... done in "[0-9]+" s"$ ]] &&
    [[ "${lines[2]}" =~ ^"install-deps: installing lame (1 package with what they need) ... done in "[0-9]+" s"$ ]]; }; then
    fail "installing lame said:"$'\n'"$(said one_missing)"
fi
grep -qx -- "-o DPkg::Lock::Timeout=600 .* install -y --no-upgrade --no-install-recommends .* lame" \
    "$work/one_missing.calls" || fail "apt was not asked for lame alone, upgrading nothing:"$'\n'"$(cat "$work/one_missing.calls")"
grep -qF "Setting up lame" "$work/one_missing.log" || fail "apt's output of the install is not in the log"

# One dpkg has never heard of counts as missing too; the install fails: its status and apt's
# last lines.
grep -v '^lame ' "$all_installed" >"$work/lame-unknown"
install failing "$work/lame-unknown" fails
[ "$status" = 100 ] || fail "a failed install ended with status $status, not apt's 100"
if ! grep -qxF "install-deps: installing lame (1 package with what they need) ... failed (status 100); the last lines of $work/failing.log:" \
    "$work/failing.out" || ! grep -qxF "  E: Unable to locate package lame" "$work/failing.out"; then
    fail "a failed install said:"$'\n'"$(said failing)"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "install_deps_test: nothing missing says so in one line; a missing package's install and its failure are each said"
