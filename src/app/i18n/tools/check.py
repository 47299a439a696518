#!/usr/bin/env python3
"""Checks locale tables against keys.schema and reports what is not translated yet.

    check.py --schema keys.schema --plural-categories PROGRAM [--require-complete TAG ...]
             [--complete-except NAMESPACE ...] TABLE...

A table's file name is its language tag (tables/he.txt, tables/zh-Hant.txt). Every table must
list exactly the schema's keys in the schema's order; a key that is not translated yet is written
"<key> = ?" and counted. A text must use only its key's parameter names (a plain text with
parameters uses all of them; a plural text may leave the count out of a form), hold no brace
outside a {name} placeholder and not be empty. A plural text gives only the categories that the
language's plural rule uses (as PROGRAM, which asks ICU, prints them) and always "other".
Untranslated keys fail the check only for the tags given with --require-complete; keys under a
namespace given with --complete-except (for example "studies", whose texts are written apart) are
still only reported there.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from text_tables import PLACEHOLDER, TableError, read_constants, read_schema, read_table, stray_braces  # noqa: E402


def plural_categories(program, tags):
    out = subprocess.run([program] + tags, check=True, capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        tag, _, cats = line.partition(":")
        result[tag.strip()] = set(cats.split())
    return result


def check_table(schema, path, categories, shared_constants=None):
    """Returns (errors, untranslated keys)."""
    errors = []
    try:
        entries = read_table(path, shared_constants)
    except TableError as e:
        return [str(e)], []
    listed = [e.path for e in entries]
    known = set(schema.by_path)
    for e in entries:
        if e.path not in known:
            errors.append(f"{path}:{e.line}: {e.path} is not a key of the schema")
    present = set(listed)
    missing = [k.path for k in schema.keys if k.path not in present]
    for k in missing[:20]:
        errors.append(f"{path}: the key {k} is missing (write '{k} = ?' while it is not translated)")
    if len(missing) > 20:
        errors.append(f"{path}: ... {len(missing) - 20} more keys are missing")
    in_schema = [p for p in listed if p in known]
    if not missing and in_schema != [k.path for k in schema.keys]:
        first = next(i for i, (a, b) in enumerate(zip(in_schema, [k.path for k in schema.keys])) if a != b)
        errors.append(f"{path}: the keys are not in the order of the schema from {in_schema[first]} on")
    untranslated = []
    for e in entries:
        key = schema.by_path.get(e.path)
        if key is None:
            continue
        where = f"{path}:{e.line}: {e.path}"
        if e.forms is None:
            untranslated.append(e.path)
            continue
        names = {p.name for p in key.params}
        if key.kind == "plural":
            if not e.plural:
                errors.append(f"{where} is a plural text: give its forms as {e.path}[one], {e.path}[other], ...")
                continue
            unknown = set(e.forms) - categories
            if unknown:
                errors.append(f"{where}: the language's plural rule has no category {', '.join(sorted(unknown))}"
                              f" (it uses {', '.join(sorted(categories))})")
            if "other" not in e.forms:
                errors.append(f"{where}: the 'other' form is missing")
        elif e.plural:
            errors.append(f"{where} is not a plural text: give one text without a category")
            continue
        used = set()
        for form, text in e.forms.items():
            label = f"{where}[{form}]" if e.plural else where
            if text == "":
                errors.append(f"{label}: the text is empty")
            if stray_braces(text):
                errors.append(f"{label}: a brace outside a {{name}} placeholder")
            form_names = set(PLACEHOLDER.findall(text))
            for name in sorted(form_names - names):
                errors.append(f"{label}: {{{name}}} is not a parameter of the key ({', '.join(sorted(names)) or 'none'})")
            used |= form_names
        expected = names - {"n"} if key.kind == "plural" else names
        for name in sorted(expected - used):
            errors.append(f"{where}: the text does not use the parameter {{{name}}}")
    return errors, untranslated


def exempt(key, namespaces):
    return any(key == ns or key.startswith(ns + ".") for ns in namespaces)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--plural-categories", required=True, metavar="PROGRAM")
    parser.add_argument("--require-complete", action="append", default=[], metavar="TAG")
    parser.add_argument("--complete-except", action="append", default=[], metavar="NAMESPACE",
                        help="a namespace whose untranslated keys --require-complete lets pass")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()
    try:
        schema = read_schema(args.schema)
    except TableError as e:
        print(f"error: {e}")
        return 1
    tags = [os.path.splitext(os.path.basename(t))[0] for t in args.tables]
    try:
        cats = plural_categories(args.plural_categories, tags)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"error: cannot ask for the plural categories: {e}")
        return 1
    # Every language may quote the constants of the English table.
    english = dict(zip(tags, args.tables)).get("en")
    try:
        shared = read_constants(english) if english else {}
    except TableError:
        shared = {}  # the English table's own check reports it
    failed = False
    for tag, path in zip(tags, args.tables):
        errors, untranslated = check_table(schema, path, cats.get(tag, {"other"}), shared)
        required = [k for k in untranslated if not exempt(k, args.complete_except)]
        if tag in args.require_complete and required:
            errors.append(f"{path}: {len(required)} keys are not translated, the first {required[0]}")
        for line in errors:
            print(f"error: {line}")
        failed = failed or bool(errors)
        by_ns = {}
        for k in untranslated:
            ns = k.split(".")[0]
            by_ns[ns] = by_ns.get(ns, 0) + 1
        detail = ", ".join(f"{ns} {n}" for ns, n in by_ns.items())
        status = "FAILED" if errors else "ok"
        print(f"{tag}: {status}; {len(schema.keys) - len(untranslated)} of {len(schema.keys)} keys translated"
              + (f"; not yet: {detail}" if detail else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
