#!/usr/bin/env python3
"""Copies a language table without the given keys (all their forms), with the English table's
constants put first, so that the copy compiles on its own: the tests read the keys from English."""

import argparse
import re


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--constants", required=True, help="the English table")
    parser.add_argument("--out", required=True)
    parser.add_argument("--drop", action="append", default=[], metavar="KEY")
    args = parser.parse_args()
    drop = re.compile(r"^(?:" + "|".join(re.escape(k) for k in args.drop) + r")(?:\[[a-z]+\])?\s*=")
    with open(args.constants, encoding="utf-8") as f:
        constants = [line for line in f if line.startswith("@const ")]
    with open(args.table, encoding="utf-8") as f:
        kept = [line for line in f if not (args.drop and drop.match(line))]
    with open(args.out, "w", encoding="utf-8") as f:
        f.writelines(constants + kept)


if __name__ == "__main__":
    main()
