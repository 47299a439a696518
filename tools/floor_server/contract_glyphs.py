#!/usr/bin/env python3
"""The contracts' glyphs of the floor's catalog data, from the icon packages the assets install.

Each contract of contracts.json names its icon in "glyphIcon" (a file of an icon package,
"lucide-static/icons/fuel.svg"); its "glyph" is that file's SVG text, as the catalog sends it.

    contract_glyphs.py --data contracts.json --packages <build>/asset_packages/node_modules [--write]

Without --write it checks that every contract names an icon and carries its text (and fails
naming the contracts that do not); with --write it puts the texts in.
"""

import argparse
import json
import os
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--packages", required=True)
    parser.add_argument("--write", action="store_true")
    args = parser.parse_args()

    catalog = json.loads(read(args.data))
    problems = []
    for contract in catalog["contracts"]:
        symbol = contract.get("symbol", "?")
        icon = contract.get("glyphIcon")
        if not icon:
            problems.append(f"{symbol}: names no glyphIcon")
            continue
        path = os.path.normpath(os.path.join(args.packages, icon))
        if not path.startswith(os.path.normpath(args.packages) + os.sep) or not path.endswith(".svg"):
            problems.append(f"{symbol}: {icon} is no SVG file of the icon packages")
            continue
        if not os.path.isfile(path):
            problems.append(f"{symbol}: {icon} is not in {args.packages}")
            continue
        text = read(path)
        if args.write:
            contract["glyph"] = text
        elif contract.get("glyph") != text:
            problems.append(f"{symbol}: its glyph is not the text of {icon}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    if args.write:
        with open(args.data, "w", encoding="utf-8") as f:
            f.write(json.dumps(catalog, indent=1, ensure_ascii=False) + "\n")
    print(f"{len(catalog['contracts'])} contracts carry the glyphs they name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
