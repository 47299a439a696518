#!/usr/bin/env python3
"""Each language's glossary held against its shipped table, in two sweeps.

    glossary_test.py --tools TOOLS_DIR --tables TABLES_DIR [--tag TAG ...]

The term tables (tests/app/i18n/glossaries/terms/<tag>.json, see glossaries/term_tables.py) hold
every term of every term table of the language's description: each word stands in a text of its
area, each key the table names uses one of the term's words, and each count the table gives holds
(a count the table does not bear out is listed apart with the table's figure and why).

The sweeps (tests/app/i18n/glossaries/, one module a language) name the language's word for an
English term and the texts that must use it: the keys a sweep names and, within the namespaces it
sweeps, every text whose English text holds the English term. A text of those that the language
words otherwise is kept with its reason; the test holds it to that. Each test lists what each
language keeps after its verdict.
"""

import argparse
import importlib
import os
import re
import sys
import unittest

ARGS = None
TABLES = {}  # tag: {key: {form: text}}, the constants put in
WRITTEN = {}  # tag: {key: its forms as one case-folded line, the parameters kept}


def load_tables():
    from text_tables import PLACEHOLDER, read_constants, read_table  # noqa: E402 (TOOLS_DIR, from the arguments)
    english = os.path.join(ARGS.tables, "en.txt")
    constants = read_constants(english)
    for name in sorted(os.listdir(ARGS.tables)):
        tag = name[:-len(".txt")]
        if name.endswith(".txt") and (tag == "en" or not ARGS.tag or tag in ARGS.tag):
            entries = read_table(os.path.join(ARGS.tables, name), constants)
            TABLES[tag] = {e.path: {form: PLACEHOLDER.sub(" ", text) for form, text in e.forms.items()}
                           for e in entries if e.forms}
            WRITTEN[tag] = {e.path: plain(" \n ".join(e.forms.values())) for e in entries if e.forms}


def words(forms):
    """A key's texts as one line, the parameters left out."""
    return " \n ".join(forms.values())


def scope(table, term):
    """The keys the term holds to its word: those it names, and within its namespaces every key
    whose English text holds the English term (outside the study texts, unless it sweeps them)."""
    english = TABLES["en"]
    keys = dict.fromkeys(term.keys)
    if term.within:
        pattern = re.compile(term.english, re.IGNORECASE)
        for key, forms in english.items():
            if key in table and key.startswith(term.within) and pattern.search(words(forms)):
                if key.startswith("studies.") == any(w.startswith("studies") for w in term.within):
                    keys.setdefault(key)
    return list(keys)


def problems(tag, glossary):
    """What the table of tag does against the language's glossary, and the lines of what it keeps."""
    table = TABLES[tag]
    found, kept = [], []
    for term in glossary:
        theirs = re.compile(term.theirs, re.IGNORECASE)
        named = f'"{term.english}" as "{term.theirs}"'
        for key in term.keys:
            if key not in table:
                found.append(f"{key}: the glossary names a key the table does not hold ({named})")
        keys = scope(table, term)
        if term.rows is not None:
            found += counted_rows(tag, table, term, theirs, [k for k in keys if k not in term.besides], kept)
            continue
        for key in keys:
            if key not in table:
                continue
            uses = bool(theirs.search(words(table[key])))
            if key in term.kept:
                if uses:
                    found.append(f"{key}: uses {named}, though the glossary keeps it otherwise")
                else:
                    kept.append(f"kept: {tag}: {key}: {term.english}: {term.kept[key]}")
            elif not uses:
                found.append(f"{key}: does not use {named}: {words(table[key])!r}")
        for key in term.kept:
            if key not in keys:
                found.append(f"{key}: kept for {named}, though no text of the term's is that key")
        if term.texts is not None:
            holding = [k for k, forms in table.items()
                       if not k.startswith("studies.") and k not in term.besides and theirs.search(words(forms))]
            if len(holding) != term.texts:
                found.append(f'"{term.theirs}": {len(holding)} texts outside the study texts hold it, where the '
                             f"glossary counts {term.texts}")
    return found, kept


def counted_rows(tag, table, term, theirs, keys, kept):
    """A term whose glossary counts, of the texts whose English text holds the English term, those
    that use the language's word: the table holds both figures, and the texts that word it
    otherwise are listed as kept."""
    using = [k for k in keys if theirs.search(words(table[k]))]
    kept += [f"kept: {tag}: {k}: {term.english}: one of the {len(keys) - len(using)} of {len(keys)} the glossary "
             "counts without its word" for k in keys if k not in using]
    if (len(using), len(keys)) == term.rows:
        return []
    return [f'"{term.english}" as "{term.theirs}": {len(using)} of {len(keys)} texts use it, where the glossary '
            f"counts {term.rows[0]} of {term.rows[1]}"]


def table_problems(tag, tables):
    """What the table of tag does against the term tables of its description, and the lines of
    what it keeps."""
    written = WRITTEN[tag]
    found, kept = [], []
    for table in tables:
        area = [text for key, text in written.items() if table.holds(key)]
        for term in table.terms:
            named = f'{table.area}: "{term.term}"'
            patterns = term.patterns()
            for word, pattern in zip(term.words, patterns):
                used = any(pattern.search(text) for text in area)
                if word in term.unused:
                    if used:
                        found.append(f'{named}: "{word}" stands in a text, though the table keeps it unused')
                    else:
                        kept.append(f'kept: {tag}: {named}: "{word}" unused: {term.unused[word]}')
                elif not used:
                    found.append(f'{named}: no text of the area holds "{word}"')
            for key in term.keys:
                if key not in written:
                    found.append(f"{named}: names {key}, which the table does not hold")
                    continue
                uses = any(p.search(written[key]) for p in patterns)
                if key in term.kept:
                    if uses:
                        found.append(f"{named}: {key} uses the term, though the table keeps it otherwise")
                    else:
                        kept.append(f"kept: {tag}: {named}: {key}: {term.kept[key]}")
                elif not uses:
                    found.append(f"{named}: {key} uses none of {list(term.words)}: {written[key]!r}")
            counted, apart = counted_term(tag, named, table, term)
            found += counted
            kept += apart
    return found, kept


def counted_term(tag, named, table, term):
    """What the description counts of a term against the table: ([found], [lines of counts apart]).
    A count the table does not bear out gives the table's own figure and why (`apart`); the table
    is held to that figure."""
    found, apart = [], []
    for count in term.counts:
        figure = count_of(tag, table, term, count)
        described = next(count[k] for k in ("texts", "rows", "whole") if k in count)
        held = count.get("apart", {}).get("table", described)
        if figure != held:
            found.append(f"{named}: the table gives {figure} for {what_is_counted(count)}, where "
                         f"{'it keeps' if 'apart' in count else 'the description counts'} {held}"
                         + without_the_term(tag, term, count))
        elif "apart" in count:
            apart.append(f"apart: {tag}: {named}: {what_is_counted(count)}: the description counts {described}, the "
                         f"table {figure}; {count['apart']['why']}")
    return found, apart


def without_the_term(tag, term, count):
    """For a count of the texts whose English text holds a term, those that do not use its word."""
    if "rows" not in count:
        return ""
    english = re.compile(count["english"], re.IGNORECASE)
    patterns = term.patterns()
    keys = [k for k, forms in TABLES["en"].items() if k in WRITTEN[tag] and not k.startswith("studies.")
            and english.search(words(forms)) and not any(p.search(WRITTEN[tag][k]) for p in patterns)]
    return f"; without it: {', '.join(keys)}" if keys else ""


def what_is_counted(count):
    if "texts" in count:
        return f'the texts that hold "{count["word"]}"'
    if "rows" in count:
        return f"the texts using the term, of those whose English text matches {count['english']}"
    return f'the texts of the area that read "{count["word"]}"'


def count_of(tag, table, term, count):
    """The table's figure for a count, over the texts the descriptions hold."""
    from glossaries import UNDESCRIBED  # noqa: E402
    written = {k: v for k, v in WRITTEN[tag].items() if k not in UNDESCRIBED}
    outside = {k: v for k, v in written.items() if not k.startswith("studies.")}
    if "texts" in count:
        pattern = word_pattern(count["word"])
        return sum(1 for text in outside.values() if pattern.search(text))
    if "rows" in count:
        english = re.compile(count["english"], re.IGNORECASE)
        keys = [k for k, forms in TABLES["en"].items() if k in outside and english.search(words(forms))]
        patterns = term.patterns()
        return [sum(1 for k in keys if any(p.search(outside[k]) for p in patterns)), len(keys)]
    return sum(1 for key, text in written.items() if table.holds(key) and text == plain(count["word"]))


# One case a language (and the two German terms a copy pass could change unnoticed before): a
# text's word for a term, and what a changed copy writes in its place, which the sweep finds.
CHANGED_TERMS = (
    ("ar", "positions.stopLoss", "وقف الخسارة", "حد الخسارة"),
    ("da", "strategy.activity.atMost", "højst", "maksimalt"),
    ("de", "settings.sound.voiceAlerts", "Sprachansagen", "Sprachhinweise"),
    ("de", "settings.appearance.title", "Darstellung", "Erscheinungsbild"),
    ("es", "settings.account.floorNameUsername", "parqué", "piso"),
    ("fi", "positions.takeProfit", "Voitonotto", "Take profit"),
    ("fr", "chat.title", "la corbeille", "l’étage"),
    ("he", "positions.stopLoss", "סטופ לוס", "עצירת הפסד"),
    ("hi", "bottomPane.orders", "ऑर्डर", "आदेश"),
    ("is", "positions.stopLoss", "Tapsstöðvun", "Stop loss"),
    ("it", "positions.stopLoss", "Stop loss", "Arresto perdite"),
    ("ja", "positions.stopLoss", "損切り", "ストップロス"),
    ("ko", "positions.stopLoss", "손절", "스톱로스"),
    ("nb", "positions.stopLoss", "Stop loss", "Tapsgrense"),
    ("pt", "journal.greenDays", "Dias positivos", "Dias no verde"),
    ("ru", "ticket.buy", "Купить", "Приобрести"),
    ("sv", "ticket.buy", "Köp", "Handla"),
    ("zh-Hans", "quote.bid", "买价", "买入价"),
    ("zh-Hant", "workspace.book", "委買委賣", "委託簿"),
)


def sweep_with(tag, key, word, other):
    """What both sweeps find in a copy of the table of tag whose text of key writes other for word."""
    saved = TABLES[tag], WRITTEN[tag]
    forms = {form: text.replace(word, other) for form, text in TABLES[tag][key].items()}
    if forms == TABLES[tag][key]:
        raise AssertionError(f'{tag}: {key} does not hold "{word}"')
    TABLES[tag] = {**TABLES[tag], key: forms}
    WRITTEN[tag] = {**WRITTEN[tag], key: plain(" \n ".join(forms.values()))}
    try:
        return problems(tag, GLOSSARIES.get(tag, ()))[0] + table_problems(tag, TERM_TABLES.get(tag, ()))[0]
    finally:
        TABLES[tag], WRITTEN[tag] = saved


class GlossaryTest(unittest.TestCase):
    def test_every_language_uses_its_glossary(self):
        for tag, glossary in sorted(GLOSSARIES.items()):
            if tag not in TABLES:
                continue
            with self.subTest(tag=tag):
                found, kept = problems(tag, glossary)
                self.assertEqual(found, [], f"{tag}: {len(found)} texts depart from the glossary")
                print(f"{tag}: {len(glossary)} terms; {len(kept)} texts kept", *kept, sep="\n")

    def test_every_language_uses_its_term_tables(self):
        for tag, tables in sorted(TERM_TABLES.items()):
            if tag not in WRITTEN:
                continue
            with self.subTest(tag=tag):
                found, kept = table_problems(tag, tables)
                self.assertEqual(found, [], f"{tag}: {len(found)} texts depart from the term tables")
                terms = sum(len(table.terms) for table in tables)
                print(f"{tag}: {terms} terms in {len(tables)} term tables; {len(kept)} kept", *kept, sep="\n")

    def test_a_changed_term_is_found(self):
        for tag, key, word, other in CHANGED_TERMS:
            if tag not in WRITTEN:
                continue
            with self.subTest(tag=tag, key=key):
                found = sweep_with(tag, key, word, other)
                self.assertTrue(any(key in line or word in line for line in found),
                                f'{tag}: {key} with "{other}" for "{word}" passes the sweep: {found}')

    def test_a_text_that_drops_a_term_is_found(self):
        german = dict(TABLES["de"])
        german["strategyTrading.open"] = {"other": "Öffnen"}
        saved, TABLES["de"] = TABLES["de"], german
        try:
            found, _ = problems("de", GLOSSARIES["de"])
        finally:
            TABLES["de"] = saved
        self.assertTrue(any(line.startswith("strategyTrading.open: does not use") for line in found), found)

    def test_a_kept_text_that_takes_the_term_is_found(self):
        from glossaries import Term  # noqa: E402
        glossary = (Term("open", "Offen", within=("strategyTrading.open",),
                         kept={"strategyTrading.open": "a test"}),)
        found, _ = problems("de", glossary)
        self.assertEqual(found, ['strategyTrading.open: uses "open" as "Offen", though the glossary keeps it '
                                 "otherwise"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--tables", required=True)
    parser.add_argument("--tag", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, ARGS.tools)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    GLOSSARIES = importlib.import_module("glossaries").GLOSSARIES
    from glossaries.term_tables import plain, term_tables, word_pattern  # noqa: E402
    TERM_TABLES = term_tables()
    load_tables()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
