#!/usr/bin/env python3
"""Checks locale tables against keys.schema and reports what is not translated yet.

    check.py --schema keys.schema --plural-categories PROGRAM [--require-complete TAG ...]
             [--complete-except NAMESPACE ...] TABLE...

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

Every text writes an ellipsis as the one character "…". A language may add rules of its own, of
two kinds: rules of single texts (TEXT_RULES below: quotation marks, spaces, forbidden forms), which
judge each text that differs from the English text of the same key and form, since a text kept as
in English follows the base; and rules of the whole table (LANGUAGE_RULES: marks allowed only at
certain keys, plural forms, comparisons with the English text).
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


# --- Rules of single languages -------------------------------------------------------------------
# Each takes (key, text, English text of the same form) and returns the problems found, as short
# sentences. One block a language.


def forbidden(text, patterns):
    """The message of every (pattern, message) whose pattern occurs in the text."""
    return [message for pattern, message in patterns if re.search(pattern, text)]


# German (de): du, never Sie; „…“ quotes; " › " and " → " with spaces; en dash ranges; a space
# before %; hyphenated mixed compounds; the apostrophe only before a two-digit year.
GERMAN_RULES = [
    (r'"', 'a straight double quote: German quotes are „…“'),
    (r'[«»]', 'a guillemet: German quotes are „…“'),
    (r"'(?!\{)", "an apostrophe: German uses none, but before a two-digit year ('{year})"),
    (r"[a-zäöüß,] (Sie|Ihr|Ihre|Ihren|Ihrem|Ihrer)\b|\bIhnen\b", 'the formal address: German texts say du'),
    (r'\S›|›\S', 'a settings path separates its steps with " › "'),
    (r'\S→|→\S', 'an arrow stands between spaces: " → "'),
    (r'\d-\d', 'a hyphen between numbers: a range takes the en dash ("3–20")'),
    (r'\d – \d|\d–\s|\s–\d', 'an en dash between numbers takes no spaces ("3–20")'),
    (r'[\d}]%', 'a number and % are parted by a space ("{percent} %")'),
    (r'(?i)\b(stop|take|kill|market|limit|auto|break) (loss|profit|switch|order|trail|even)\b',
     'an English compound is hyphenated (Stop-Loss, Take-Profit, Kill-Switch, Market-Order)'),
]


def german_rules(key, text, base):
    return forbidden(text, GERMAN_RULES)


# French (fr): U+202F before ":", ";" and "?" (but the rows that keep a plain space) and inside
# « »; the apostrophe U+2019 (the straight one only as the year mark '{year}); no "!"; "vous",
# "tu" only in the two prompts that the user sends to the AI; "IA", never "AI"; a space before %.
FRENCH_PLAIN_SPACE = {
    "chat.event.delistedArchived", "chat.event.delistedDeleted", "errors.chat.objectionable",
    "listing.lastActivity", "listing.why.stars", "listing.why.active", "quote.dataCredit",
    "email.dailyRecapSubject", "email.dailyRecapHeading", "email.weeklyDigestSubject",
    "email.weeklyDigestHeading", "email.listingDelistedBody1", "email.accountDeletedBody1",
    "errors.listing.tickerTaken", "errors.listing.tickerObjectionable", "errors.listing.dailyLimit",
    "errors.listing.githubUnavailable", "listing.why.notFork", "listing.why.age", "listing.failed",
    "listing.delistTitle",
}
FRENCH_TU = {"strategyChat.chips.reviewTodayText", "strategyChat.chips.reviewWeekText"}
FRENCH_RULES = [
    (r"'(?!\{)", "a straight apostrophe: French writes ’ (U+2019)"),
    (r"!", "an exclamation mark: the French texts have none"),
    (r'"|“|”|„', "a quotation mark: French quotes are « » with U+202F inside"),
    (r"«(?!\u202f)|(?<!\u202f)»", "a guillemet takes U+202F on its inner side"),
    (r"[^\s\u202f\d][:;?](?!//)", 'no space before ":", ";" or "?": French puts U+202F there'),
    (r"\bAI\b", 'AI is "IA" in French'),
    (r"[\d}]%", 'a number and % are parted by a space ("{percent} %")'),
]


def french_rules(key, text, base):
    problems = forbidden(text, FRENCH_RULES)
    if key not in FRENCH_PLAIN_SPACE and re.search(r" [:;?]", text):
        problems.append('a plain space before ":", ";" or "?": French puts U+202F there')
    if key not in FRENCH_TU and re.search(r"(?i)\b(tu|toi|ton|tes|ta|te)\b(?!\.)", text):
        problems.append('"tu": the French texts say "vous"')
    return problems


# Spanish (es): "tú", never "usted"; a question or exclamation opens with ¿ or ¡ (a prompt that
# the user completes may leave it open); "PyG", not "P&L"; "IA", not "AI"; a space before %.
SPANISH_RULES = [
    (r"(?i)\bustede?s?\b", 'the formal "usted": the Spanish texts say "tú"'),
    (r"P&L", 'P&L is "PyG" in Spanish'),
    (r"\bAI\b", 'AI is "IA" in Spanish'),
    (r"[\d}]%", 'a number and % are parted by a space ("{percent} %")'),
]


def spanish_rules(key, text, base):
    problems = forbidden(text, SPANISH_RULES)
    for closing, opening in (("?", "¿"), ("!", "¡")):
        depth = 0
        for ch in text:
            depth += ch == opening
            if ch == closing:
                depth -= 1
                if depth < 0:
                    problems.append(f'"{closing}" without its opening "{opening}"')
                    break
    return problems


# Italian (it): the straight apostrophe (’ only in update.body); no blank before ? ! : ; and no
# no-break, narrow or thin space; È, never E'; "IA", not "AI"; straight double quotes only in the
# three texts that quote an inserted value, “ ” only in the strategy's name; and the signs below
# stand in exactly the texts whose English text has them.
ITALIAN_RULES = [
    (r"[ \u00a0\u202f\u2009][?!:;]", "a blank before ? ! : or ;: Italian puts none"),
    (r"[\u00a0\u202f\u2009]", "a no-break, narrow or thin space: Italian texts use plain blanks"),
    (r"(^|\s)[AEIOU]'(\s|$)", "an accented capital is one letter (È, À), not a vowel and an apostrophe"),
    (r"\bAI\b", 'AI is "IA" in Italian'),
    (r"[«»„]", "a quotation mark Italian does not use"),
]
ITALIAN_TYPOGRAPHIC_APOSTROPHE = {"update.body"}
ITALIAN_STRAIGHT_QUOTES = {"search.noMatch", "chart.indicators.noMatch", "strategyChat.tools.checkOk"}
ITALIAN_CURLY_QUOTES = {"strategy.rules.strategy"}
ITALIAN_BASE_SIGNS = "…·×→›—–≈≥≤↑↓\n"


def italian_rules(key, text, base):
    problems = forbidden(text, ITALIAN_RULES)
    if "’" in text and key not in ITALIAN_TYPOGRAPHIC_APOSTROPHE:
        problems.append("the typographic apostrophe: Italian writes the straight one")
    if '"' in text and key not in ITALIAN_STRAIGHT_QUOTES:
        problems.append("a straight double quote outside the texts that quote an inserted value")
    if re.search("[“”]", text) and key not in ITALIAN_CURLY_QUOTES:
        problems.append("“ ” outside the strategy's name")
    if base is not None:
        for sign in ITALIAN_BASE_SIGNS:
            if (sign in text) != (sign in base):
                problems.append(f"{sign!r} stands in a text exactly when the English text has it")
    return problems


TEXT_RULES = {
    "de": german_rules,
    "fr": french_rules,
    "es": spanish_rules,
    "it": italian_rules,
}


def language_problems(tag, key, text, base):
    problems = ['three full stops: an ellipsis is the one character "…"'] if "..." in text else []
    rules = TEXT_RULES.get(tag)
    if rules and text != base:
        problems += rules(key, text, base)
    return problems


def check_table(schema, path, categories, shared_constants=None, tag=None, english=None, every_form=False):
    """Returns (errors, untranslated keys). english: the English table's entries by key, which the
    language rules compare with (the rules of single texts leave a text equal to English alone);
    every_form: each plural text must give every category of the language's rule (a complete
    table)."""
    errors = []
    try:
        entries = read_table(path, shared_constants)
    except TableError as e:
        return [str(e)], []
    if tag in ENTRY_RULES:
        errors += ENTRY_RULES[tag](entries, path, categories, schema)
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
            if stray_braces(text):
                errors.append(f"{label}: a brace outside a {{name}} placeholder")
            base_entry = (english or {}).get(e.path)
            base = base_entry.forms if base_entry is not None and base_entry.forms else {}
            for problem in language_problems(tag, e.path, text, base.get(form, base.get("other"))):
                errors.append(f"{label}: {problem}")
            form_names = set(PLACEHOLDER.findall(text))
            for name in sorted(form_names - names):
                errors.append(f"{label}: {{{name}}} is not a parameter of the key ({', '.join(sorted(names)) or 'none'})")
            used |= form_names
        expected = names - {"n"} if key.kind == "plural" else names
        for name in sorted(expected - used):
            errors.append(f"{where}: the text does not use the parameter {{{name}}}")
    rule = LANGUAGE_RULES.get(tag)
    if rule:
        written = {e.path: e for e in entries if e.forms is not None and e.path in known}
        errors.extend(f"{path}: {line}" for line in rule(written, schema, english or {}))
    return errors, untranslated


# Rules of one language that a program can check, by language tag. Each rule takes the table's
# written entries by key, the schema and the English entries by key, and returns its error lines
# ("<key>: what is wrong").
LANGUAGE_RULES = {}


def language_rule(tag):
    def register(rule):
        LANGUAGE_RULES[tag] = rule
        return rule
    return register


def texts_of(entries):
    """(key, label, text) for every form of every entry."""
    for key, e in entries.items():
        for form, text in e.forms.items():
            yield key, f"{key}[{form}]" if e.plural else key, text


def plural_forms_exactly(entries, schema, categories):
    """Every plural text gives exactly the categories of the language's rule."""
    errors = []
    for key, e in entries.items():
        if schema.by_path[key].kind == "plural" and set(e.forms) != set(categories):
            errors.append(f"{key}: the plural forms are {', '.join(sorted(e.forms))}, the language needs "
                          f"{', '.join(sorted(categories))}")
    return errors


def no_three_dots(entries):
    return [f"{label}: \"...\" where the ellipsis character \u2026 belongs"
            for _, label, text in texts_of(entries) if "..." in text]


# --- he (Hebrew) ---------------------------------------------------------------------------------
# Texts are stored in logical order. A direction mark stands only where a text needs one, once;
# prefix letters take the maqaf only in the texts written so, never before a parameter.
HE_MARKS = {
    "username.status.invalid": "\u200e",
    "username.status.rules": "\u200e",
    "signIn.notConfigured": "\u200e",
    "journal.windowLocal": "\u200f",
}
HE_MAQAF_KEYS = {"settings.notifications.rankHint", "settings.notifications.mentionsHint", "pushPrompt.body",
                 "email.welcomeBody1"}
BIDI_CONTROLS = "\u061c\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"


@language_rule("he")
def hebrew_rules(entries, schema, english):
    errors = plural_forms_exactly(entries, schema, ("one", "two", "other")) + no_three_dots(entries)
    for key, label, text in texts_of(entries):
        marks = [c for c in text if c in "\u200e\u200f"]
        expected = HE_MARKS.get(key)
        if expected is None and marks:
            errors.append(f"{label}: a direction mark (U+{ord(marks[0]):04X}) in a text that takes none")
        elif expected is not None and marks != [expected]:
            errors.append(f"{label}: needs exactly one U+{ord(expected):04X} and no other direction mark")
        for c in text:
            if c in BIDI_CONTROLS:
                errors.append(f"{label}: the bidirectional control U+{ord(c):04X}; texts rely on the display's layout")
                break
        if "\u05be" in text and key not in HE_MAQAF_KEYS:
            errors.append(f"{label}: a maqaf (U+05BE); prefix letters take the hyphen-minus here")
        if "\u05be{" in text:
            errors.append(f"{label}: a maqaf before a parameter; a prefix letter joins it with a hyphen-minus")
    return errors


# --- ar (Arabic) ---------------------------------------------------------------------------------
# Western digits only; no bidirectional control, joiner or no-break space (mixed runs are left to
# the renderer); Arabic comma, semicolon and question mark; guillemets, never quotation marks; a
# one-letter preposition joins Latin text, a symbol or a parameter with a tatweel ("لـ {symbol}").
AR_FORBIDDEN = {
    **{chr(c): "an Arabic-Indic digit" for c in range(0x0660, 0x066A)},
    **{chr(c): "an Extended Arabic-Indic digit" for c in range(0x06F0, 0x06FA)},
    **{c: "a bidirectional control character" for c in "\u061c\u200e\u200f" + BIDI_CONTROLS},
    "\u200c": "a zero-width non-joiner", "\u200d": "a zero-width joiner",
    "\u00a0": "a no-break space", "\u202f": "a no-break space",
    ";": "a Latin semicolon (Arabic: \u061b)", "?": "a Latin question mark (Arabic: \u061f)",
    '"': "a quotation mark (Arabic texts quote with guillemets)",
    "\u201c": "a quotation mark (Arabic texts quote with guillemets)",
    "\u201d": "a quotation mark (Arabic texts quote with guillemets)",
}
# A Latin comma stands only inside a number ("5,000") or a sample of the strategy language.
AR_LATIN_COMMA_KEYS = {"strategyEditor.hint"}
AR_UNJOINED_PREPOSITION = re.compile(r"(?<![\u0621-\u064a])[\u0628\u0644](?=[A-Za-z{@#])")


@language_rule("ar")
def arabic_rules(entries, schema, english):
    errors = plural_forms_exactly(entries, schema, ("zero", "one", "two", "few", "many", "other"))
    errors += no_three_dots(entries)
    for key, label, text in texts_of(entries):
        for c in sorted(set(text) & set(AR_FORBIDDEN)):
            errors.append(f"{label}: {AR_FORBIDDEN[c]} (U+{ord(c):04X})")
        if key not in AR_LATIN_COMMA_KEYS and re.search(r"(?<!\d),|,(?!\d)", text):
            errors.append(f"{label}: a Latin comma outside a number (Arabic: \u060c)")
        if AR_UNJOINED_PREPOSITION.search(text):
            errors.append(f"{label}: a one-letter preposition before Latin text or a parameter needs the tatweel")
    return errors


# --- hi (Hindi) ----------------------------------------------------------------------------------
# A nukta letter is the base letter and U+093C, never precomposed; digits are 0-9; the danda ends
# exactly the texts whose English text ends in a full stop; no exclamation mark; the apostrophe
# only marks the year of the chart's date; the confirmation word of account deletion stays
# "delete", as the user types it in any language.
HI_FORBIDDEN = {
    **{chr(c): "a precomposed nukta letter (write the base letter and U+093C)" for c in range(0x0958, 0x0960)},
    **{chr(c): "a Devanagari digit" for c in range(0x0966, 0x0970)},
    "!": "an exclamation mark", "\u0965": "a double danda",
}
HI_APOSTROPHE_KEYS = {"chart.crosshairDate"}
HI_SAME_AS_ENGLISH = {"shell.deleteConfirmWord"}


@language_rule("hi")
def hindi_rules(entries, schema, english):
    errors = plural_forms_exactly(entries, schema, ("one", "other")) + no_three_dots(entries)
    for key, label, text in texts_of(entries):
        for c in sorted(set(text) & set(HI_FORBIDDEN)):
            errors.append(f"{label}: {HI_FORBIDDEN[c]} (U+{ord(c):04X})")
        if "'" in text and key not in HI_APOSTROPHE_KEYS:
            errors.append(f"{label}: an apostrophe; rephrase contractions and possessives")
        if " \u0964" in text or " ?" in text:
            errors.append(f"{label}: a blank before the danda or the question mark")
        base = english.get(key)
        if base is None or base.forms is None:
            continue
        form = label[len(key) + 1:-1] if label != key else "other"
        base_text = base.forms.get(form, base.forms.get("other", ""))
        if base_text.endswith(".") and not text.endswith("\u0964"):
            errors.append(f"{label}: the English text ends in a full stop, so this one ends in the danda")
        elif text.endswith("\u0964") and not base_text.endswith("."):
            errors.append(f"{label}: ends in the danda, but the English text does not end in a full stop")
        if key in HI_SAME_AS_ENGLISH and text != base_text:
            errors.append(f"{label}: must stay the English \"{base_text}\"")
    return errors


# --- is (Icelandic) ------------------------------------------------------------------------------
# Guillemets only mark example values where the texts are described, so no stored text holds one;
# the study labels stay within Latin-1 with no blank at either end and no two blanks in a row; the
# service name OpenRouter joins an Icelandic noun with a hyphen ("OpenRouter-aðgangur").
IS_OPENROUTER_JOINED = re.compile(r"OpenRouter(?=[^\W\d_])")


@language_rule("is")
def icelandic_rules(entries, schema, english):
    errors = plural_forms_exactly(entries, schema, ("one", "other")) + no_three_dots(entries)
    for key, label, text in texts_of(entries):
        if "\u00ab" in text or "\u00bb" in text:
            errors.append(f"{label}: guillemets mark example values, never a stored text")
        if IS_OPENROUTER_JOINED.search(text):
            errors.append(f"{label}: OpenRouter joins an Icelandic word with a hyphen")
        if key.startswith("studies."):
            if any(ord(c) > 0xFF for c in text):
                errors.append(f"{label}: a study label stays within Latin-1")
            if text != text.strip() or "  " in text:
                errors.append(f"{label}: a study label has no blank at either end and no two in a row")
    return errors


# Language rules: the conventions of one language's texts that a program can check, so that a later
# edit cannot break them silently. One entry per language tag in TABLE_RULES, each in its own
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


TABLE_RULES = {
    "ja": japanese_rules,
    "ko": korean_rules,
    "ru": russian_rules,
    "zh-Hans": simplified_chinese_rules,
    "zh-Hant": traditional_chinese_rules,
}


def language_rule_errors(tag, path, categories, shared_constants, english_path):
    rules = TABLE_RULES.get(tag)
    if rules is None:
        return []
    try:
        entries = read_table(path, shared_constants)
        english = {e.path: e for e in read_table(english_path)} if english_path else None
    except TableError:
        return []  # the schema check reports it
    return [f"{path}: {message}" for message in rules(entries, categories, english)]


# Rules of one language in ENTRY_RULES, by language tag: each takes the table's entries,
# its path, the categories of the language's plural rule and the schema, and gives the errors.
# Every language keeps its own block; the helpers below are shared.

def written_texts(entries):
    """(label, text) of every written form."""
    for e in entries:
        if e.forms is None:
            continue
        for form, text in e.forms.items():
            yield (f"{e.path}[{form}]" if e.plural else e.path), text


def forbid(entries, path, pattern, why):
    rx = re.compile(pattern)
    return [f"{path}: {label}: {why}" for label, text in written_texts(entries) if rx.search(text)]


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


ENTRY_RULES = {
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
    try:
        english_entries = {e.path: e for e in read_table(english, shared)} if english else {}
    except TableError:
        english_entries = {}
    failed = False
    for tag, path in zip(tags, args.tables):
        errors, untranslated = check_table(schema, path, cats.get(tag, {"other"}), shared, tag, english_entries,
                                           every_form=tag in args.require_complete)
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
