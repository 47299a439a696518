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
still only reported there. A language with rules of its own in LANGUAGE_RULES (characters it
forbids or requires, every category of its plural rule) is checked against them as well.
"""

import argparse
import os
import re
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


def check_table(schema, path, categories, shared_constants=None, tag=None):
    """Returns (errors, untranslated keys)."""
    errors = []
    try:
        entries = read_table(path, shared_constants)
    except TableError as e:
        return [str(e)], []
    if tag in LANGUAGE_RULES:
        errors += LANGUAGE_RULES[tag](entries, path, categories, schema)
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


# Rules of one language that a program can check, by language tag: each takes the table's entries,
# its path, the categories of the language's plural rule and the schema, and gives the errors.
# Every language keeps its own block; the helpers below are shared.

def texts_of(entries):
    """(label, text) of every written form."""
    for e in entries:
        if e.forms is None:
            continue
        for form, text in e.forms.items():
            yield (f"{e.path}[{form}]" if e.plural else e.path), text


def forbid(entries, path, pattern, why):
    rx = re.compile(pattern)
    return [f"{path}: {label}: {why}" for label, text in texts_of(entries) if rx.search(text)]


def forbid_except(entries, path, pattern, why, keys):
    """forbid() for every text but those of the given keys."""
    return forbid([e for e in entries if e.path not in keys], path, pattern, why)


def every_category(entries, path, categories):
    """A plural text gives every category of the language's rule, not only 'other'."""
    errors = []
    for e in entries:
        if e.forms is None or not e.plural:
            continue
        for cat in sorted(categories - set(e.forms)):
            errors.append(f"{path}: {e.path}: the '{cat}' form of the language's plural rule is missing")
    return errors


THREE_DOTS = (r"\.\.\.", "three full stops where the ellipsis character \u2026 belongs")


# Danish: the ellipsis character, the genitive without an apostrophe, informal address (du, not
# De), and both forms of the rule (one, other) in every plural text.
def danish_rules(entries, path, categories, schema):
    return (forbid(entries, path, *THREE_DOTS)
            + forbid(entries, path, r"\w['\u2019]s\b", "a genitive with an apostrophe (Danish adds s directly)")
            + forbid(entries, path, r"(?<=[a-z\u00e6\u00f8\u00e5,;:] )(?:De|Dem|Deres)\b",
                     "formal address (De, Dem, Deres): the user is addressed as du")
            + every_category(entries, path, categories))


# Finnish: the ellipsis character, a case ending on a numeral or an abbreviation after a colon
# ("10:een", "UTC:sta", never "10een"), and both forms of the rule (one, other) in every plural text.
def finnish_rules(entries, path, categories, schema):
    return (forbid(entries, path, *THREE_DOTS)
            + forbid(entries, path, r"\d[a-z\u00e4\u00f6]|(?<![A-Za-z])[A-Z]{2,}[a-z\u00e4\u00f6]",
                     "a case ending glued to a numeral or an abbreviation (Finnish puts a colon before it)")
            + every_category(entries, path, categories))


# Norwegian Bokmål: the ellipsis character, a blank before a trailing ellipsis ("Laster inn …"; the
# menu item "Innstillinger…" and the key prefix "sk-or-…" are written without one), and both forms
# of the rule (one, other) in every plural text.
NORWEGIAN_TIGHT_ELLIPSIS = {"macMenu.settings", "strategyChat.connect.keyHint"}


def norwegian_rules(entries, path, categories, schema):
    return (forbid(entries, path, *THREE_DOTS)
            + forbid_except(entries, path, r"[^\s]\u2026$", "a trailing ellipsis without a blank before it",
                            NORWEGIAN_TIGHT_ELLIPSIS)
            + every_category(entries, path, categories))


# Portuguese (Brazil): the ellipsis character, "você" and Brazilian words (no "tu", "teu",
# "utilizador", "ecrã", "telemóvel", "registo"), and every form of the rule (one, many, other).
def portuguese_rules(entries, path, categories, schema):
    return (forbid(entries, path, *THREE_DOTS)
            + forbid(entries, path, r"(?i)\b(?:tu|teu|tua|teus|tuas|contigo)\b", "the address is você, never tu")
            + forbid(entries, path, r"(?i)\b(?:utilizador\w*|ecr\u00e3|telem\u00f3ve\w*|registo\w*)",
                     "a European Portuguese word where Brazilian Portuguese is written")
            + every_category(entries, path, categories))


# Swedish: the ellipsis character, a spaced en dash where English has a spaced hyphen, no quotation
# mark or apostrophe in a plain text outside the study texts, and both forms (one, other).
def swedish_rules(entries, path, categories, schema):
    plain = [e for e in entries if not e.path.startswith("studies.")
             and schema.by_path.get(e.path) is not None and schema.by_path[e.path].kind == "fixed"]
    return (forbid(entries, path, *THREE_DOTS)
            + forbid(entries, path, r"(?<=[\w)}]) - (?=[\w{])", "a spaced hyphen where Swedish writes a spaced en dash")
            + forbid(plain, path, "[\"'\u2018\u2019\u201c\u201d\u00ab\u00bb]",
                     "a quotation mark or apostrophe in a plain text")
            + every_category(entries, path, categories))


LANGUAGE_RULES = {
    "da": danish_rules,
    "fi": finnish_rules,
    "nb": norwegian_rules,
    "pt": portuguese_rules,
    "sv": swedish_rules,
}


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
        errors, untranslated = check_table(schema, path, cats.get(tag, {"other"}), shared, tag)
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
