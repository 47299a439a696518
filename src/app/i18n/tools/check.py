#!/usr/bin/env python3
"""Checks locale tables against keys.schema and reports what is not translated yet.

    check.py --schema keys.schema --plural-categories PROGRAM [--require-complete TAG ...]
             [--complete-except NAMESPACE ...] [--build-options CMAKE_FILE] TABLE...

A table's file name is its language tag (tables/he.txt, tables/zh-Hant.txt). Every table must
list exactly the schema's keys in the schema's order; a key that is not translated yet is written
"<key> = ?" and counted. A text must use only its key's parameter names (a plain text with
parameters uses all of them; a plural text may leave the count out of a form), hold no brace
outside a {name} placeholder and not be empty. A plural text gives only the categories that the
language's plural rule uses (as PROGRAM, which asks ICU, prints them) and always "other"; in a table
named with --require-complete it gives every one of them.
Untranslated keys fail the check only for the tags given with --require-complete; keys under a
namespace given with --complete-except (for example "studies", whose texts are written apart) are
still only reported there.

Every text writes an ellipsis as the one character "…"; a text whose English text ends a sentence
ends one too (or ends with a value), a parameter that the English text repeats is repeated, the
two texts of a pair of opposites (buy and sell, one tick lower and higher) differ, and so do the
three order kinds. A language's settled wordings (settled_texts.py: whole texts, or how a text
begins or ends, or a run it holds) must stay. A language may add rules of its own
(languages/, one module a language: quotation marks, spaces, forms of address, marks allowed only at certain
keys, comparisons with the English text, the words for the sides of an order, texts that stay
English, keys that give one text); a language whose rule asks it gives every plural category in
every plural text, complete or not.

A constant of the English table that is an option of the build ("-D" and a name, which the texts
that tell how to configure the build quote) names a cache option that CMAKE_FILE sets.

Where a language's description gives a count that its table cannot hold (its own rules, glossary
or quoted texts settle another figure, or nothing accounts for the description's), the language
lists that count apart (language_rules.counts_apart): the check holds the table to its own figure
and reports each such count after the table's verdict, as a line "apart: ...".
"""

import argparse
import os
import re
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import language_rules  # noqa: E402
import languages  # noqa: E402,F401  (registers each language's rule)
from text_tables import PLACEHOLDER, TableError, read_constants, read_schema, read_table, stray_braces  # noqa: E402


def plural_categories(program, tags):
    out = subprocess.run([program] + tags, check=True, capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        tag, _, cats = line.partition(":")
        result[tag.strip()] = set(cats.split())
    return result


def check_table(schema, path, categories, shared_constants=None, tag=None, english=None, every_form=False):
    """Returns (errors, untranslated keys). english: the English table's entries by key, which the
    language rules compare with; every_form: each plural text must give every category of the
    language's rule (a complete table, or a language whose rules ask it)."""
    errors = []
    try:
        entries = read_table(path, shared_constants)
    except TableError as e:
        return [str(e)], []
    every_form = every_form or language_rules.every_plural_form(tag)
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
        if e.forms is None:
            untranslated.append(e.path)
            continue
        if key.kind == "fixed" and not e.plural and plain_text(e.forms["other"]):
            continue  # most entries, which nothing below can fault
        where = f"{path}:{e.line}: {e.path}"
        names = schema.parameter_names[e.path]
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
            elif every_form and categories - set(e.forms):
                errors.append(f"{where}: the form {', '.join(sorted(categories - set(e.forms)))} is missing"
                              f" (the language's plural rule uses {', '.join(sorted(categories))})")
        elif e.plural:
            errors.append(f"{where} is not a plural text: give one text without a category")
            continue
        used = set()
        for form, text in e.forms.items():
            label = f"{where}[{form}]" if e.plural else where
            if text == "":
                errors.append(f"{label}: the text is empty")
            if "{" not in text and "}" not in text:
                continue  # most texts: no placeholder and no brace
            if stray_braces(text):
                errors.append(f"{label}: a brace outside a {{name}} placeholder")
            form_names = set(PLACEHOLDER.findall(text))
            for name in sorted(form_names - names):
                errors.append(f"{label}: {{{name}}} is not a parameter of the key ({', '.join(sorted(names)) or 'none'})")
            used |= form_names
        unused = (names - {"n"} if key.kind == "plural" else names) - used
        if unused:
            errors += [f"{where}: the text does not use the parameter {{{name}}}" for name in sorted(unused)]
    written = [e for e in entries if e.forms is not None and e.path in known]
    texts = language_rules.TableTexts(written, frozenset(categories), schema, english or {})
    errors.extend(f"{path}:{line}" for line in language_rules.problems(tag, texts))
    return errors, untranslated


def plain_text(text):
    """Whether a text is written and holds no brace."""
    return text != "" and "{" not in text and "}" not in text


def exempt(key, namespaces):
    return any(key == ns or key.startswith(ns + ".") for ns in namespaces)


@dataclass(frozen=True)
class English:
    """The English table's constants, which every language may quote, and its entries by key, which
    the language rules compare with."""
    constants: dict
    entries: dict


def read_english(path):
    """The English table at path (None: no English table); a table that does not read gives
    nothing, since its own check reports it."""
    try:
        constants = read_constants(path) if path else {}
    except TableError:
        constants = {}
    try:
        entries = {e.path: e for e in read_table(path, constants)} if path else {}
    except TableError:
        entries = {}
    return English(constants, entries)


def check_tables(schema, categories, tables, english, require_complete=(), complete_except=()):
    """Checks the tables ((tag, path) each); returns whether any failed and the report's lines."""
    failed = False
    report = []
    for tag, path in tables:
        errors, untranslated = check_table(schema, path, categories.get(tag, {"other"}), english.constants, tag,
                                           english.entries, every_form=tag in require_complete)
        required = [k for k in untranslated if not exempt(k, complete_except)]
        if tag in require_complete and required:
            errors.append(f"{path}: {len(required)} keys are not translated, the first {required[0]}")
        report += [f"error: {line}" for line in errors]
        failed = failed or bool(errors)
        by_ns = {}
        for k in untranslated:
            ns = k.split(".")[0]
            by_ns[ns] = by_ns.get(ns, 0) + 1
        detail = ", ".join(f"{ns} {n}" for ns, n in by_ns.items())
        status = "FAILED" if errors else "ok"
        report.append(f"{tag}: {status}; {len(schema.keys) - len(untranslated)} of {len(schema.keys)} keys translated"
                      + (f"; not yet: {detail}" if detail else ""))
        report += [f"apart: {line}" for line in language_rules.described_apart(tag)]
    return failed, report


# A constant that is an option of the build, and the cache options that a CMake file sets.
BUILD_OPTION_CONSTANT = re.compile(r"-D([A-Z][A-Z0-9_]*)")
CACHE_OPTION = re.compile(r"\bset\(\s*([A-Z][A-Z0-9_]*)\s+(?:\"[^\"]*\"|[^\s)]+)\s+CACHE\b")


def unknown_build_options(constants, cmake_path):
    """The problems of the constants that name an option of the build which the CMake file at
    cmake_path does not set as a cache option."""
    with open(cmake_path, encoding="utf-8") as f:
        options = set(CACHE_OPTION.findall(f.read()))
    problems = []
    for name, value in constants.items():
        m = BUILD_OPTION_CONSTANT.fullmatch(value)
        if m and m.group(1) not in options:
            problems.append(f"the constant {name} names the build option {m.group(1)}, which {cmake_path} "
                            "does not set")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--plural-categories", required=True, metavar="PROGRAM")
    parser.add_argument("--require-complete", action="append", default=[], metavar="TAG")
    parser.add_argument("--complete-except", action="append", default=[], metavar="NAMESPACE",
                        help="a namespace whose untranslated keys --require-complete lets pass")
    parser.add_argument("--build-options", metavar="CMAKE_FILE",
                        help="the CMake file that sets the cache options the constants may name")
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
    english = read_english(dict(zip(tags, args.tables)).get("en"))
    failed, report = check_tables(schema, cats, list(zip(tags, args.tables)), english, args.require_complete,
                                  args.complete_except)
    if args.build_options:
        unknown = unknown_build_options(english.constants, args.build_options)
        report += [f"error: {line}" for line in unknown]
        failed = failed or bool(unknown)
    print("\n".join(report))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
