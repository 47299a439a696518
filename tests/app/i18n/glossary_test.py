#!/usr/bin/env python3
"""Each language's glossary held against its shipped table: every term of a language's glossary
(tests/app/i18n/glossaries/, one module a language) names the language's word for an English term
and the texts that must use it, and this test finds each of those texts using it.

    glossary_test.py --tools TOOLS_DIR --tables TABLES_DIR [--tag TAG ...]

A term's texts are the keys it names and, within the namespaces it sweeps, every text whose
English text holds the English term. A text of those that the language words otherwise is kept
with its reason; the test holds it to that, and lists what each language keeps after its verdict.
Where a glossary counts the texts that hold a term, or of the texts whose English text holds the
term those that use its word, the table holds as many.
"""

import argparse
import importlib
import os
import re
import sys
import unittest

ARGS = None
TABLES = {}  # tag: {key: {form: text}}, the constants put in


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


class GlossaryTest(unittest.TestCase):
    def test_every_language_uses_its_glossary(self):
        for tag, glossary in sorted(GLOSSARIES.items()):
            if tag not in TABLES:
                continue
            with self.subTest(tag=tag):
                found, kept = problems(tag, glossary)
                self.assertEqual(found, [], f"{tag}: {len(found)} texts depart from the glossary")
                print(f"{tag}: {len(glossary)} terms; {len(kept)} texts kept", *kept, sep="\n")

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
    load_tables()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
