#!/usr/bin/env python3
"""Writes the English study texts into the English table from the study registry.

    write_study_texts.py --tool I18N_STUDY_TEXTS --table tables/en.txt

The tool prints the texts the registry builds into the studies as table lines, in table order.
Each line of the table whose key the tool prints is replaced by the tool's line; every other line
stays as it is, so the change is line by line. A printed key the table lacks fails (add it to
keys.schema and every table first); a study key of the table that the registry no longer has is
reported and left alone (the study text tests fail on it until it is removed).
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from text_tables import CONST_LINE, TableError, split_key  # noqa: E402


def table_key(line, where):
    """The key of a text line, or None for a blank, comment or constant line."""
    stripped = line.strip()
    if not stripped or stripped.startswith("#") or CONST_LINE.match(stripped):
        return None
    key, _ = split_key(stripped, where)  # a plural form's "[category]" is not part of the key
    return key


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the i18n_study_texts program")
    parser.add_argument("--table", required=True, help="the English table to update")
    args = parser.parse_args()

    printed = subprocess.run([args.tool], check=True, capture_output=True, text=True,
                             encoding="utf-8").stdout
    wanted = {}
    for number, line in enumerate(printed.splitlines(), 1):
        wanted[table_key(line, f"{args.tool}:{number}")] = line

    with open(args.table, encoding="utf-8") as f:
        lines = f.read().splitlines(keepends=True)
    written, stale = set(), []
    for i, line in enumerate(lines):
        key = table_key(line, f"{args.table}:{i + 1}")
        if key is None or not key.startswith("studies."):
            continue
        if key in wanted:
            lines[i] = wanted[key] + "\n"
            written.add(key)
        else:
            stale.append(key)

    missing = [key for key in wanted if key not in written]
    if missing:
        for key in missing:
            print(f"{args.table}: no line for {key}", file=sys.stderr)
        return 1
    with open(args.table, "w", encoding="utf-8", newline="") as f:
        f.writelines(lines)
    for key in stale:
        print(f"{args.table}: {key} is not a text of the registry; left as it is", file=sys.stderr)
    print(f"{args.table}: {len(written)} study texts written")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (TableError, subprocess.CalledProcessError) as e:
        print(f"write_study_texts: {e}", file=sys.stderr)
        sys.exit(1)
