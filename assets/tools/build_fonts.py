#!/usr/bin/env python3
"""Makes the program's font assets from the npm packages of open fonts.

Qt 6.4 registers a variable font only as its default instance, so every family becomes static
instances at weights 400, 500, 600 and 700: each unicode-range subset of the package's variable
font is instanced at the weight, the subsets of one weight are merged into one file, and the
file is named for the family the program asks for ("IBMPlexSans", "GeistMono").

Qt shapes a script that needs layout rules (Devanagari, of the Hindi texts) with a family only
when the font's layout tables name that script; else it refuses the family with a warning
("OpenType support missing") and looks for another. None of these fonts draws Devanagari, so each
names the script with the features of its default script: the text engine then keeps the family
for Hindi text and takes the Devanagari glyphs, and their shaping, from a font that has them, as it
does for every script the family lacks.

The icon font comes from lucide-static, whose package carries it as an (uncompressed) EOT: the
TrueType data inside is written out as lucide.ttf, with the family name "Lucide".

Usage: build_fonts.py --modules <node_modules> --out <assets folder> [--jobs N]
"""

import argparse
import concurrent.futures
import copy
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.varLib import instancer

# (package, family name, folder under the assets)
FAMILIES = [
    ("work-sans", "WorkSans", "fonts/app/worksans"),
    ("plus-jakarta-sans", "PlusJakartaSans", "fonts/app/plusjakartasans"),
    ("geist-mono", "GeistMono", "fonts/app/geistmono"),
    ("funnel-display", "FunnelDisplay", "fonts/app/funneldisplay"),
    ("inter", "Inter", "fonts/ui/inter"),
    ("geist", "Geist", "fonts/ui/geist"),
    ("ibm-plex-sans", "IBMPlexSans", "fonts/ui/ibmplexsans"),
    ("manrope", "Manrope", "fonts/ui/manrope"),
    ("dm-sans", "DMSans", "fonts/ui/dmsans"),
    ("figtree", "Figtree", "fonts/ui/figtree"),
    ("instrument-sans", "InstrumentSans", "fonts/ui/instrumentsans"),
]
WEIGHTS = {400: "Regular", 500: "Medium", 600: "SemiBold", 700: "Bold"}
# The OpenType tags of the scripts the program's texts use that Qt shapes only with layout rules.
RULED_SCRIPTS = ("dev2", "deva")
ICON_FAMILY = "Lucide"


def subset_files(modules, package):
    folder = os.path.join(modules, "@fontsource-variable", package, "files")
    suffix = "-wght-normal.woff2"
    names = sorted(n for n in os.listdir(folder) if n.endswith(suffix))
    if not names:
        raise SystemExit(f"build_fonts: no variable subsets in {folder}")
    # Latin first: where subsets overlap, the first file's glyph wins.
    names.sort(key=lambda n: (0 if n.endswith("-latin" + suffix) else 1, n))
    return [os.path.join(folder, n) for n in names]


def decompress(woff2, work):
    target = os.path.join(work, os.path.basename(woff2))
    shutil.copyfile(woff2, target)
    subprocess.run(["woff2_decompress", target], check=True, stdout=subprocess.DEVNULL)
    return target[: -len(".woff2")] + ".ttf"


def set_names(font, family, weight):
    style = WEIGHTS[weight]
    full = family if weight == 400 else f"{family} {style}"
    ps = f"{family}-{style}"
    names = font["name"]
    keep = {0, 7, 8, 9, 10, 11, 12, 13, 14}  # copyright, trademark, designer, licence ...
    names.names = [n for n in names.names if n.nameID in keep]
    # One family name for all four weights, the style in the subfamily: the text engine then
    # finds "Inter" at weight 500 rather than a family "Inter Medium".
    for name_id, text in ((1, family), (2, style), (3, f"{ps};plovermint"), (4, full), (6, ps),
                          (16, family), (17, style)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    bold = weight == 700
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if bold else 0b1000000)
    font["head"].macStyle = (font["head"].macStyle & ~1) | (1 if bold else 0)


def name_ruled_scripts(font):
    """Names RULED_SCRIPTS in the layout tables with the default script's features."""
    for table in ("GSUB", "GPOS"):
        if table not in font:
            continue
        script_list = font[table].table.ScriptList
        records = script_list.ScriptRecord
        default = next((r for r in records if r.ScriptTag == "DFLT"), None)
        if default is None:
            raise SystemExit(f"build_fonts: {table} of a font has no default script")
        for tag in RULED_SCRIPTS:
            if any(r.ScriptTag == tag for r in records):
                continue
            record = otTables.ScriptRecord()
            record.ScriptTag = tag
            record.Script = copy.deepcopy(default.Script)
            records.append(record)
        records.sort(key=lambda r: r.ScriptTag)
        script_list.ScriptCount = len(records)


def instance(ttf, weight, work):
    font = TTFont(ttf)
    limits = {}
    for axis in font["fvar"].axes:
        if axis.axisTag == "wght":
            limits["wght"] = min(max(weight, axis.minValue), axis.maxValue)
        else:
            limits[axis.axisTag] = axis.defaultValue
    static = instancer.instantiateVariableFont(font, limits)
    path = os.path.join(work, f"{os.path.basename(ttf)}.{weight}.ttf")
    static.save(path)
    return path


def build_weight(job):
    ttfs, family, folder, weight, out = job
    with tempfile.TemporaryDirectory() as work:
        parts = [instance(ttf, weight, work) for ttf in ttfs]
        merged = Merger().merge(parts) if len(parts) > 1 else TTFont(parts[0])
        set_names(merged, family, weight)
        name_ruled_scripts(merged)
        target = os.path.join(out, folder, f"{family}-{weight}.ttf")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        buffer = io.BytesIO()
        merged.save(buffer)
        with open(target + ".tmp", "wb") as f:
            f.write(buffer.getvalue())
        os.replace(target + ".tmp", target)
    return target


def build_icons(modules, out):
    eot = os.path.join(modules, "lucide-static", "font", "lucide.eot")
    with open(eot, "rb") as f:
        data = f.read()
    eot_size, font_size, _version, flags = struct.unpack_from("<IIII", data, 0)
    if eot_size != len(data) or flags & 0x4:
        raise SystemExit("build_fonts: lucide.eot is not an uncompressed EOT")
    font = TTFont(io.BytesIO(data[eot_size - font_size:eot_size]))
    names = font["name"]
    for name_id, text in ((1, ICON_FAMILY), (2, "Regular"), (4, ICON_FAMILY), (6, ICON_FAMILY), (16, ICON_FAMILY)):
        names.setName(text, name_id, 3, 1, 0x409)
    target = os.path.join(out, "fonts", "icons", "lucide.ttf")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    font.save(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        jobs = []
        for package, family, folder in FAMILIES:
            ttfs = [decompress(w, work) for w in subset_files(args.modules, package)]
            jobs.extend((ttfs, family, folder, weight, args.out) for weight in WEIGHTS)
        with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for target in pool.map(build_weight, jobs):
                pass
    build_icons(args.modules, args.out)
    for brand in ("google", "github", "apple"):
        target = os.path.join(args.out, "icons", "brands", brand + ".svg")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(args.modules, "simple-icons", "icons", brand + ".svg"), target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
