#!/usr/bin/env bash
# The compiler and linker launcher of a syntax-only build (PLOVERMINT_SYNTAX_ONLY): `compile`
# runs the compile command for its diagnostics alone (-fsyntax-only: the warnings and errors, the
# dependency file, no code) and leaves an empty object where the command names one, so that the
# build's archives and their order still hold; a precompiled header is made whole, as the others
# read it. `link` makes no program: it leaves an empty file in its place.
#   syntax_only.sh compile|link <command...>
set -euo pipefail
mode="$1"
shift
output=""
previous=""
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
        output="$argument"
    fi
    previous="$argument"
done
case "$mode" in
    compile)
        if [[ "$output" == *.gch ]]; then
            exec "$@"
        fi
        "$@" -fsyntax-only
        ;;
    link) ;;
    *)
        echo "syntax_only.sh: compile or link, not '$mode'" >&2
        exit 2
        ;;
esac
if [ -n "$output" ]; then
    : >"$output"
fi
