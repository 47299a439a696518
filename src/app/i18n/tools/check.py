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


# Language rules: the conventions of one language's texts that a program can check, so that a later
# edit cannot break them silently. One entry per language tag in LANGUAGE_RULES, each in its own
# block; a rule takes the table's entries (constants put in), the categories of the language's
# plural rule and the English entries by key (None when the English table is not checked with it)
# and returns error lines.

def forms_of(entries):
    """(label, text) of every written form, the label naming the key and its category."""
    for e in entries:
        for form, text in (e.forms or {}).items():
            yield (f"{e.path}[{form}]" if e.plural else e.path), text


def parameter_order(text):
    """The parameters of a text in the order of their first use."""
    order = []
    for name in PLACEHOLDER.findall(text):
        if name not in order:
            order.append(name)
    return order


def parameters_in_english_order(entries, english):
    """The parameters that a text shares with the English text of its key come in the English order."""
    for e in entries:
        base = english.get(e.path) if english else None
        if base is None or not e.forms or not base.forms:
            continue
        for form, text in e.forms.items():
            theirs = base.forms.get(form, base.forms.get("other", ""))
            ours = parameter_order(text)
            shared = [n for n in parameter_order(theirs) if n in ours]
            if [n for n in ours if n in shared] != shared:
                label = f"{e.path}[{form}]" if e.plural else e.path
                yield f"{label}: the parameters stand in the order {', '.join(ours)}; the English order is kept"


def all_categories_given(entries, categories):
    """Every plural text gives every category of the rule, not only "other"."""
    for e in entries:
        if e.plural and e.forms is not None:
            missing = sorted(set(categories) - set(e.forms))
            if missing:
                yield f"{e.path}: the forms {', '.join(missing)} are missing (the rule uses {', '.join(sorted(categories))})"


# --- ru: Russian ---------------------------------------------------------------------------------
# Every form of the CLDR rule (one, few, many, other), the ellipsis character, guillemets, the
# spaced em dash, the letter ё in its common words, plain spaces, the polite plural address and the
# parameters in the order of the English text.
# Words whose ё is never in doubt (a word that takes ё in only some of its forms is not listed).
RU_YO_WORDS = re.compile(r"(?<![а-яё])(еще|объем\w*|темн(?:ый|ая|ое|ые|ой|ого|ую|ом|ых|ым)|отчет\w*|учет\w*|"
                         r"ждет|счет|отменен|перенесен|включен)(?![а-яё])", re.IGNORECASE)
RU_FAMILIAR = re.compile(r"(?<![а-яё])(ты|тебя|тебе|тобой|твой|твоя|твоё|твои|твоего|твоей|твоих)(?![а-яё])",
                         re.IGNORECASE)


def russian_rules(entries, categories, english):
    yield from all_categories_given(entries, categories)
    yield from parameters_in_english_order(entries, english)
    for label, text in forms_of(entries):
        if "..." in text:
            yield f"{label}: three full stops; write the ellipsis character \u2026"
        if re.search("[\u00a0\u202f\u2009\u2007]", text):
            yield f"{label}: a non-breaking or thin space; Russian texts use plain spaces"
        if re.search('["\u201c\u201d\u201e]', text):
            yield f"{label}: a straight or curly double quote; Russian texts quote with « »"
        if re.search("[^ ]\u2014|\u2014[^ ]", text):
            yield f"{label}: the em dash needs a space on each side"
        if RU_FAMILIAR.search(text):
            yield f"{label}: the familiar singular; address the user with the polite plural"
        m = RU_YO_WORDS.search(text)
        if m and "ё" not in m.group(0).lower():
            yield f"{label}: '{m.group(0)}' is written with ё"


# --- zh-Hans: Simplified Chinese ----------------------------------------------------------------
# One plural form (other), full-width punctuation with no space beside it, curly double quotes, no
# exclamation mark, a space between Han characters and Latin letters, 你 as the address (您 in
# one row only) and dates in Chinese order (year, month, day).
HAN = "\u4e00-\u9fff"
ZH_HANS_FULL_WIDTH = "，。：；？（）“”、"
ZH_HANS_POLITE_KEYS = {"listing.dailyLimit"}


def date_order_kept(entries):
    """A date runs year, month, day."""
    for label, text in forms_of(entries):
        order = [n for n in parameter_order(text) if n in ("year", "month", "day")]
        if order != sorted(order, key=("year", "month", "day").index):
            yield f"{label}: the date runs {', '.join(order)}; Chinese dates run year, month, day"


def simplified_chinese_rules(entries, categories, english):
    yield from all_categories_given(entries, categories)
    yield from date_order_kept(entries)
    for e in entries:
        for form, text in (e.forms or {}).items():
            label = f"{e.path}[{form}]" if e.plural else e.path
            if "..." in text:
                yield f"{label}: three full stops; write the ellipsis character \u2026"
            if re.search('["\u300c\u300d]', text):
                yield f"{label}: a straight double quote or a corner bracket; quote with \u201c \u201d"
            if re.search("[!\uff01]", text):
                yield f"{label}: an exclamation mark"
            if re.search(f" [{ZH_HANS_FULL_WIDTH}]|[{ZH_HANS_FULL_WIDTH}] ", text):
                yield f"{label}: a space beside full-width punctuation"
            if re.search(f"[{HAN}][A-Za-z]|[A-Za-z][{HAN}]", text):
                yield f"{label}: Han characters touch Latin letters; put a space between them"
            if re.search(f"[{HAN}][,.:;?]|[,:;?][{HAN}]", text):
                yield f"{label}: half-width punctuation in Chinese text"
            if "您" in text and e.path not in ZH_HANS_POLITE_KEYS:
                yield f"{label}: 您; the user is addressed as 你"


# --- zh-Hant: Traditional Chinese ---------------------------------------------------------------
# One plural form (other), full-width punctuation with no space beside it and no exclamation mark,
# no half-width question mark or semicolon, 「」 as the only quotation marks, a final 。 or ？
# exactly where the English text ends with . or ?, one space between Han characters and Latin
# letters or digits, a spaced middle dot and 你 as the address (您 in one row only).
ZH_HANT_FULL_WIDTH = "，。：；？（）「」、"
ZH_HANT_POLITE_KEYS = {"listing.dailyLimit"}


def traditional_chinese_rules(entries, categories, english):
    yield from all_categories_given(entries, categories)
    for e in entries:
        base = english.get(e.path) if english else None
        for form, text in (e.forms or {}).items():
            label = f"{e.path}[{form}]" if e.plural else e.path
            if "..." in text:
                yield f"{label}: three full stops; write the ellipsis character \u2026"
            if re.search('["\u201c\u201d\u300e\u300f]', text):
                yield f"{label}: a double quotation mark; quote with \u300c \u300d"
            if re.search("[!\uff01?;]", text):
                yield f"{label}: an exclamation mark or a half-width question mark or semicolon"
            if re.search(f" [{ZH_HANT_FULL_WIDTH}]|[{ZH_HANT_FULL_WIDTH}] ", text):
                yield f"{label}: a space beside full-width punctuation"
            if re.search(f"[{HAN}][A-Za-z0-9]|[A-Za-z0-9][{HAN}]", text):
                yield f"{label}: Han characters touch Latin letters or digits; put a space between them"
            if re.search("[^ ]\u00b7|\u00b7[^ ]", text):
                yield f"{label}: the middle dot needs one space on each side"
            if "您" in text and e.path not in ZH_HANT_POLITE_KEYS:
                yield f"{label}: 您; the user is addressed as 你"
            theirs = base.forms.get(form, base.forms.get("other", "")) if base and base.forms else None
            if theirs is not None and not e.path.startswith("studies."):
                if text.endswith("。") != theirs.rstrip().endswith("."):
                    yield f"{label}: ends with 。 exactly where the English text ends with a full stop"
                if text.endswith("？") != theirs.rstrip().endswith("?"):
                    yield f"{label}: ends with ？ exactly where the English text ends with a question mark"


# --- ja: Japanese ---------------------------------------------------------------------------------
# One plural form (other), full-width punctuation (、 never ，, ％ never), no exclamation mark, the
# wave dash 〜 for ranges, Latin spaces only, half-width digits and letters, corner brackets as
# the only quotation marks, and the katakana middle dot ・ (never ·) inside study names.
JA_FULL_WIDTH_ALNUM = re.compile("[\uff10-\uff19\uff21-\uff3a\uff41-\uff5a]")


def japanese_rules(entries, categories, english):
    yield from all_categories_given(entries, categories)
    for label, text in forms_of(entries):
        if "..." in text:
            yield f"{label}: three full stops; write the ellipsis character \u2026"
        if re.search("[!\uff01]", text):
            yield f"{label}: an exclamation mark"
        if "\uff0c" in text or "\uff05" in text:
            yield f"{label}: a full-width comma or percent sign; write \u3001 or %"
        if re.search("[~\uff5e]|\\d\u2013\\d", text):
            yield f"{label}: a range is written with the wave dash \u301c"
        if re.search("[\u3000\u00a0\u202f\u2009]", text):
            yield f"{label}: an ideographic, no-break or thin space; Japanese texts use Latin spaces"
        if JA_FULL_WIDTH_ALNUM.search(text):
            yield f"{label}: full-width digits or letters"
        if re.search('["\u201c\u201d]', text):
            yield f"{label}: a double quotation mark; quote with \u300c \u300d"
        if label.startswith("studies.") and label.endswith(".name") and "\u00b7" in text:
            yield f"{label}: a study name joins its words with the katakana middle dot \u30fb"


# --- ko: Korean -----------------------------------------------------------------------------------
# One plural form (other), the ellipsis character, and a particle after a placeholder written as
# its pair (을(를), 이(가), 은(는), 와(과)), since the value's last sound is not known.
KO_BARE_PARTICLE = re.compile(r"\}(?:(을|를|은|는|와|과)(?!\()|(이|가)(?=[\s,.:]|$))")


def korean_rules(entries, categories, english):
    yield from all_categories_given(entries, categories)
    for label, text in forms_of(entries):
        if "..." in text:
            yield f"{label}: three full stops; write the ellipsis character \u2026"
        m = KO_BARE_PARTICLE.search(text)
        if m:
            yield f"{label}: the particle '{m.group(1) or m.group(2)}' after a placeholder is written as a pair, such as 을(를)"


LANGUAGE_RULES = {
    "ja": japanese_rules,
    "ko": korean_rules,
    "ru": russian_rules,
    "zh-Hans": simplified_chinese_rules,
    "zh-Hant": traditional_chinese_rules,
}


def language_rule_errors(tag, path, categories, shared_constants, english_path):
    rules = LANGUAGE_RULES.get(tag)
    if rules is None:
        return []
    try:
        entries = read_table(path, shared_constants)
        english = {e.path: e for e in read_table(english_path)} if english_path else None
    except TableError:
        return []  # the schema check reports it
    return [f"{path}: {message}" for message in rules(entries, categories, english)]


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
        errors += language_rule_errors(tag, path, cats.get(tag, {"other"}), shared, english)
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
