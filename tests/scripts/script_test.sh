# What the script tests share, sourced after `set -euo pipefail` with the test's name: a work
# folder of the test's own, removed at the end (a test that removes more sets its own trap), a
# count of failures that `fail` adds to, and another user's command where the test runs as root.
#     . "$root/tests/scripts/script_test.sh" <test's name>
# shellcheck shell=bash
script_test_name="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "$script_test_name: FAILED: $*" >&2
    failures=$((failures + 1))
}

# Whether another user (uid 65534) can be played; as_another_user runs a command as that user
# where one can, else as this one.
another_user=""
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then another_user=1; fi
as_another_user() {
    if [ -n "$another_user" ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}
