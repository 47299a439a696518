#!/usr/bin/env bash
# The fuzz smoke fails a target only on a fault. Run twice on the floor's pages from their corpus
# (which holds replies that echo markup as text, and pages and redirects of an address holding
# it), it passes; with a markup echo planted in every page the browser shows, a header echo of
# the request's bytes planted in every reply, or every redirect sent to another site, it fails at
# once and says which check fired.
#   pages_smoke_test.sh <fuzz build>
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PLOVERMINT_FUZZ_BUILD_DIR="$1" PLOVERMINT_FUZZ_ARTIFACTS="$work"
smoke() {
    "$root/scripts/fuzz_smoke.sh" floor_pages > "$work/smoke.log" 2>&1
}
for go in 1 2; do
    if ! smoke; then
        cat "$work/smoke.log"
        echo "pages_smoke_test: the smoke failed on the floor's own replies (go $go)" >&2
        exit 1
    fi
done
for plant in "markup:an element the page does not write" "header:a control character in the header" \
    "redirect:a redirect goes only to the registered address"; do
    if PLOVERMINT_FUZZ_PLANT="${plant%%:*}" smoke; then
        cat "$work/smoke.log"
        echo "pages_smoke_test: the smoke passed with a planted ${plant%%:*} fault" >&2
        exit 1
    fi
    if ! grep -q "floor_pages: FAILED" "$work/smoke.log" ||
        ! grep -q "check failed: ${plant#*:}" "$work/smoke.log"; then
        cat "$work/smoke.log"
        echo "pages_smoke_test: the planted ${plant%%:*} fault failed the smoke for another reason" >&2
        exit 1
    fi
done
echo "pages_smoke_test: passed twice on the corpus; each planted fault failed it"
