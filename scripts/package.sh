#!/usr/bin/env bash
# Builds the Debian package of the program in the build folder (./build or $PLOVERMINT_BUILD_DIR):
#   scripts/package.sh            build plovermint_<version>_<arch>.deb
#   scripts/package.sh --check    build it, then check its files, desktop entry, AppStream data,
#                                 D-Bus activation file, and that the unpacked program starts
#                                 (--version)
# Install it with: sudo apt install ./plovermint_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOVERMINT_BUILD_DIR:-$root/build}"
check=0
for argument in "$@"; do
    case "$argument" in
        --check) check=1 ;;
        *) echo "usage: $0 [--check]" >&2; exit 2 ;;
    esac
done

# The package's program has no test-hook channel, whatever the build folder was configured with.
if grep -qs '^PLOVERMINT_WITH_TEST_HOOKS:BOOL=ON$' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DPLOVERMINT_WITH_TEST_HOOKS=OFF >/dev/null
fi
"$root/scripts/build.sh" --target Plovermint assets
(cd "$build" && cpack -G DEB >/dev/null)
package="$(ls -t "$build"/plovermint_*.deb | head -n 1)"
echo "$package"
[ "$check" = 1 ] || exit 0

fail() { echo "package check: $*" >&2; exit 1; }
files="$(dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|')"
service=/usr/share/dbus-1/services/org.plovermint.Plovermint.service
for wanted in /usr/bin/plovermint /usr/lib/plovermint/libApp.so /usr/share/applications/plovermint.desktop \
        /usr/share/icons/hicolor/scalable/apps/plovermint.svg /usr/share/plovermint/assets/fonts/ \
        "$service"; do
    grep -qx "$wanted" <<<"$files" || fail "missing $wanted"
done
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$files" || fail "missing the AppStream data"
if grep -q '\.stamp$' <<<"$files"; then fail "build stamps in the package"; fi
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6 || fail "no Qt dependency (shlibdeps)"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/plovermint.desktop"
# The bus starts the installed program, and only it, for a push message.
grep -qx 'Name=org.plovermint.Plovermint' "$unpacked$service" || fail "the activation file names another service"
grep -qx 'Exec=/usr/bin/plovermint --push-activation' "$unpacked$service" ||
    fail "the activation file does not start the installed program: $(grep '^Exec=' "$unpacked$service")"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
if grep -q PLOVERMINT_TEST_HOOKS "$unpacked/usr/bin/plovermint"; then
    fail "the program has the test-hook channel"
fi
version="$("$unpacked/usr/bin/plovermint" --version)"
grep -q '^plovermint ' <<<"$version" || fail "the program did not start: $version"
readelf -d "$unpacked/usr/bin/plovermint" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib/plovermint' \
    || fail "the program does not find its library by RUNPATH"
echo "package check passed: $version"
