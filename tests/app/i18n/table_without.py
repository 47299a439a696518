#!/usr/bin/env python3
"""Writes a copy of a text table without some of its keys (every form of each), for the tests of
the fallback to English.

    table_without.py --table ru.txt --out ru_gap.txt KEY...
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../src/app/i18n/tools"))
from text_tables import TableError, split_key  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("keys", nargs="+")
    args = parser.parse_args()
    dropped = set()
    kept = []
    with open(args.table, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            body = line.strip()
            if body and not body.startswith(("#", "@")):
                try:
                    key, _ = split_key(body, f"{args.table}:{number}")
                except TableError as e:
                    print(f"table_without.py: {e}", file=sys.stderr)
                    return 1
                if key in args.keys:
                    dropped.add(key)
                    continue
            kept.append(line)
    missing = sorted(set(args.keys) - dropped)
    if missing:
        print(f"table_without.py: {args.table} has no key {', '.join(missing)}", file=sys.stderr)
        return 1
    text = "".join(kept)
    if not os.path.exists(args.out) or open(args.out, encoding="utf-8").read() != text:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
