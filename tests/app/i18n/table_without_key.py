#!/usr/bin/env python3
"""Copies a text table without the lines of one key, so that a test can see that key fall back to
English while the rest of the table stays.

    table_without_key.py --table IN --key KEY --out OUT
"""

import argparse
import re


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    line_of_key = re.compile(r"^" + re.escape(args.key) + r"(\[[a-z]+\])?\s*=")
    with open(args.table, encoding="utf-8") as f:
        lines = f.readlines()
    kept = [line for line in lines if not line_of_key.match(line)]
    if len(kept) == len(lines):
        raise SystemExit(f"{args.table} has no key {args.key}")
    with open(args.out, "w", encoding="utf-8") as f:
        f.writelines(kept)


if __name__ == "__main__":
    main()
