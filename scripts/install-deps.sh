#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, and only those that are
# missing, without upgrading anything that is installed. Runs 'apt-get update' only when
# something has to be installed.
#   scripts/install-deps.sh [--desktop | --check-run]
#     (clang 14, its sanitizer and fuzzer runtimes and its linker lld are always there: the test
#     command's sanitized pass and the fuzz build (docs/testing.md) use them; so are the Noto
#     fonts of the app's languages' scripts that a bare Debian lacks, Devanagari, Chinese, Japanese
#     and Korean: without them the program shows those languages as empty boxes, and the layout
#     tests measure the texts in the fonts a trader's run has; and so are Qt's translations of its
#     own texts, such as a text field's context menu, which follow the interface language)
#     --desktop: what scripts/run.sh needs beyond that (nothing at present)
#     --check-run: xdotool, which scripts/check-run.sh drives the program with
#
# Each step it takes is one line: what it does and how long it took. apt's and dpkg's own output
# goes to a log, PLOVERMINT_INSTALL_LOG (build/install-deps.log unless set), named on the first
# line; a failing step shows the log's last lines. With nothing missing it says so in one line,
# and the log lists the packages with their installed versions.
#
# The missing packages' dependencies come in the versions that match what is installed where the
# package lists still hold those (a library of the same source package at the installed
# version), so that installing them upgrades nothing; where no such version is there, apt's newest
# is taken, and the line names the installed packages that had to be upgraded with them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
    build-essential cmake ninja-build pkg-config python3 ccache
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev
    qcoro-qt6-dev qtkeychain-qt6-dev libicu-dev nlohmann-json3-dev libgl-dev libssl-dev libxcb1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libprotobuf-dev protobuf-compiler
    espeak-ng lame woff2 python3-fonttools xdg-utils file desktop-file-utils
    gstreamer1.0-plugins-good
    qt6-httpserver-dev
    gnome-keyring xvfb x11-utils clang-14 libclang-rt-14-dev lld-14
    dbus-daemon appstream dpkg-dev fakeroot xauth openbox
    fonts-noto-core fonts-noto-cjk qt6-translations-l10n
)
if [ "${1:-}" = "--check-run" ]; then
    packages+=(xdotool)
fi

# npm builds the font and icon assets; a Node.js from elsewhere (which bundles npm and conflicts
# with Debian's npm) serves as well.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
fi

# What is installed, in one query: a package counts as installed where any of its architectures
# is. A package dpkg has never heard of is missing (dpkg-query says so and fails; ignored).
installed=" $({ dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
    awk -F'\t' '$2 == "install ok installed" { print $1 }' | paste -sd ' ') "
missing=()
for p in "${packages[@]}"; do
    case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done

log="${PLOVERMINT_INSTALL_LOG:-$root/build/install-deps.log}"
mkdir -p "$(dirname "$log")"
: >"$log"

if [ ${#missing[@]} -eq 0 ]; then
    {
        echo "== nothing to install: every package is in place, as dpkg has it"
        dpkg-query -W -f='${Package} ${Version}\n' "${packages[@]}" | sort -u
    } >>"$log"
    echo "install-deps: nothing to install; all ${#packages[@]} packages are in place (their versions: $log)"
    exit 0
fi
pins="$(mktemp /tmp/plovermint-apt-pins.XXXXXX)"
plan="$(mktemp /tmp/plovermint-apt-plan.XXXXXX)"
trap 'rm -f "$pins" "$plan"' EXIT

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
# No questions (debconf's, or dpkg's about changed configuration files, which would wait on a
# terminal nobody sees), no note that apt-utils is missing, and a wait for another apt that holds
# the package database rather than a failure.
apt_get() {
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes \
        apt-get -o DPkg::Lock::Timeout=600 -o Dpkg::Options::=--force-confdef \
        -o Dpkg::Options::=--force-confold "$@" </dev/null
}

# step <what> <command...>: one line for the step, its time at the end; the command's output
# goes to the log, and a failure shows the log's last lines.
step() {
    local what="$1" start="$SECONDS" status=0
    shift
    printf 'install-deps: %s ... ' "$what"
    printf '\n== %s\n' "$*" >>"$log"
    "$@" >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        printf 'failed (status %s); the last lines of %s:\n' "$status" "$log"
        tail -n 25 "$log" | sed 's/^/  /'
        exit "$status"
    fi
    printf 'done in %s s\n' $((SECONDS - start))
}

# Preferences that make the installed version of every source package the one to take for its
# other binary packages too, below 1000 so that nothing is ever downgraded; the source packages in
# $unpinned (" a b ") are left to apt. They stand in for the system's main preferences file for
# this install, so that file's records come first (apt takes the first record that matches a
# version).
unpinned=" "
write_pins() {
    cat /etc/apt/preferences >"$pins" 2>/dev/null || true
    dpkg-query -W -f='${db:Status-Abbrev}\t${Version}\t${source:Package}\t${source:Version}\n' |
        awk -F'\t' -v unpinned="$unpinned" '$1 ~ /^ii/ && index(unpinned, " " $3 " ") == 0 {
            printf "Package: src:%s\nPin: version %s\nPin-Priority: 990\n\n", $3, $2
            if ($4 != $2) printf "Package: src:%s\nPin: version %s\nPin-Priority: 990\n\n", $3, $4
        }' >>"$pins"
}

# simulate <apt options...>: apt's plan for the missing packages, in $plan and the log; fails when
# apt finds none.
simulate() {
    local status=0
    apt-get -s "$@" install --no-upgrade --no-install-recommends "${missing[@]}" >"$plan" 2>&1 ||
        status=$?
    printf '\n== the plan (apt-get -s %s)\n' "$*" >>"$log"
    cat "$plan" >>"$log"
    return "$status"
}

# The source packages of the packages that a failed plan names in its unmet dependencies (the
# package that depends and what it depends on), one a line.
sources_in_the_way() {
    local names
    names=$(sed -n 's/^ \([^ ]*\) : .*/\1/p; s/.*\(Depends\|Breaks\|Conflicts\): \([^ ]*\).*/\2/p' "$plan" |
        sed 's/:.*//' | sort -u)
    [ -n "$names" ] || return 0
    # shellcheck disable=SC2086  # one name a word
    apt-cache show --no-all-versions $names 2>/dev/null | awk '
        /^Package: / { source = $2 }
        /^Source: / { source = $2 }
        /^$/ && source != "" { print source; source = "" }
        END { if (source != "") print source }' | sort -u
}

# A plan that upgrades nothing where the package lists allow it: each source package whose
# installed version stands in the way of a missing package (that version is no longer in the lists)
# is left to apt, one round at a time, until apt finds a plan; without one, apt's own plan.
# Sets `with_pins` to the options of the plan found.
find_a_plan() {
    local source added
    for _ in 1 2 3 4 5 6 7 8; do
        write_pins
        with_pins=(-o Dir::Etc::Preferences="$pins")
        if simulate "${with_pins[@]}" && ! grep -q '^Remv ' "$plan"; then
            return 0
        fi
        added=""
        for source in $(sources_in_the_way); do
            case "$unpinned" in *" $source "*) ;; *) unpinned+="$source "; added=1 ;; esac
        done
        [ -n "$added" ] || break
    done
    with_pins=()
    simulate || true
}

echo "install-deps: installing what is missing; apt's output goes to $log"
step "updating the package lists" apt_get update
find_a_plan
new=$(grep -c '^Inst [^ ]* (' "$plan" || true)
upgraded=$(sed -n 's/^Inst \([^ ]*\) \[.*/\1/p' "$plan" | paste -sd ' ')
if [ -n "$upgraded" ]; then
    echo "install-deps: the new packages need newer versions of installed ones, upgraded with them: $upgraded"
fi
count="$new packages"
if [ "$new" = 1 ]; then count="1 package"; fi
step "installing ${missing[*]} ($count with what they need)" \
    apt_get install -y --no-upgrade --no-install-recommends "${with_pins[@]}" "${missing[@]}"
