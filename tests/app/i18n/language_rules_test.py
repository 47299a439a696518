#!/usr/bin/env python3
"""The check refuses copies of a shipped language table that break that language's own rules."""

import argparse
import importlib.util
import os
import re
import sys
import tempfile
import unittest

ARGS = None
CHECK = None  # the check tool, loaded as a module so that the schema is read once
SCHEMA = None
SHARED = None
ENGLISH = None
CATEGORIES = None


def load_check():
    global CHECK, SCHEMA, SHARED, ENGLISH, CATEGORIES
    spec = importlib.util.spec_from_file_location("check", ARGS.check)
    CHECK = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(CHECK)
    SCHEMA = CHECK.read_schema(ARGS.schema)
    english = os.path.join(ARGS.tables, "en.txt")
    SHARED = CHECK.read_constants(english)
    ENGLISH = {e.path: e for e in CHECK.read_table(english, SHARED)}
    tags = [os.path.splitext(name)[0] for name in os.listdir(ARGS.tables) if name.endswith(".txt")]
    CATEGORIES = CHECK.plural_categories(ARGS.plural_categories, tags)


def run_check(tag, lines):
    """The errors of the lines as table <tag>, checked as a table that must be complete."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, f"{tag}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        errors, untranslated = CHECK.check_table(SCHEMA, path, CATEGORIES.get(tag, {"other"}), SHARED, tag, ENGLISH)
    return errors + [f"{k} is not translated" for k in untranslated]


def shipped(tag):
    with open(os.path.join(ARGS.tables, f"{tag}.txt"), encoding="utf-8") as f:
        return f.read().splitlines()


def edited(lines, key, change):
    """The lines with the text line of key (or key[category]) changed by change(line)."""
    rx = re.compile("^" + re.escape(key) + r"[ \[]")
    index = next(i for i, line in enumerate(lines) if rx.match(line))
    return lines[:index] + [change(lines[index])] + lines[index + 1:]


class LanguageRulesCase(unittest.TestCase):
    tag = None

    def setUp(self):
        self.lines = shipped(self.tag)

    def assertPasses(self, lines):
        self.assertEqual(run_check(self.tag, lines), [])

    def assertRefused(self, lines, message):
        errors = run_check(self.tag, lines)
        self.assertTrue(any(message in e for e in errors), "\n".join(errors) or "no error")


# --- he (Hebrew) ---------------------------------------------------------------------------------
class HebrewRulesTest(LanguageRulesCase):
    tag = "he"

    def test_the_shipped_table_passes(self):
        self.assertPasses(self.lines)

    def test_a_direction_mark_stands_only_where_a_text_needs_one(self):
        lines = edited(self.lines, "common.ok", lambda l: l.replace('"א', '"\\u200fא'))
        self.assertRefused(lines, "common.ok: a direction mark (U+200F)")
        lines = edited(self.lines, "journal.windowLocal", lambda l: l.replace("\\u200f", ""))
        self.assertRefused(lines, "journal.windowLocal: needs exactly one U+200F")
        lines = edited(self.lines, "settings.title", lambda l: l[:-1] + '\\u202b"')
        self.assertRefused(lines, "settings.title: the bidirectional control U+202B")

    def test_prefix_letters_take_the_maqaf_only_where_written_so(self):
        lines = edited(self.lines, "settings.emails.sentTo", lambda l: l.replace("אל {", "אל ב\u05be{"))
        self.assertRefused(lines, "settings.emails.sentTo: a maqaf before a parameter")

    def test_plural_texts_give_one_two_and_other(self):
        lines = [l for l in self.lines if not l.startswith("chart.interval.hours[two]")]
        self.assertRefused(lines, "chart.interval.hours: the plural forms are one, other")

    def test_three_dots_are_refused(self):
        lines = edited(self.lines, "status.connecting", lambda l: l.replace("…", "..."))
        self.assertRefused(lines, 'status.connecting: "..."')


# --- ar (Arabic) ---------------------------------------------------------------------------------
class ArabicRulesTest(LanguageRulesCase):
    tag = "ar"

    def test_the_shipped_table_passes(self):
        self.assertPasses(self.lines)

    def test_digits_are_western(self):
        lines = edited(self.lines, "journal.windowUtc", lambda l: l.replace("24", "\u0662\u0664"))
        self.assertRefused(lines, "journal.windowUtc: an Arabic-Indic digit (U+0662)")

    def test_no_bidirectional_controls_joiners_or_no_break_spaces(self):
        for char, message in (("\\u200f", "a bidirectional control character (U+200F)"),
                              ("\\u061c", "a bidirectional control character (U+061C)"),
                              ("\\u200d", "a zero-width joiner"), ("\\u00a0", "a no-break space")):
            lines = edited(self.lines, "common.ok", lambda l: l[:-1] + char + '"')
            self.assertRefused(lines, "common.ok: " + message)

    def test_arabic_punctuation_and_guillemets(self):
        lines = edited(self.lines, "strategy.trades.why", lambda l: l.replace("\u061f", "?"))
        self.assertRefused(lines, "strategy.trades.why: a Latin question mark")
        lines = edited(self.lines, "search.noMatch", lambda l: l.replace("«", '\\"').replace("»", '\\"'))
        self.assertRefused(lines, "search.noMatch: a quotation mark")
        lines = edited(self.lines, "trail.description", lambda l: l.replace("\u060c", ","))
        self.assertRefused(lines, "trail.description: a Latin comma outside a number")

    def test_a_preposition_joins_a_parameter_with_the_tatweel(self):
        lines = edited(self.lines, "floor.noPriceFor", lambda l: l.replace("لـ {symbol}", "ل{symbol}"))
        self.assertRefused(lines, "floor.noPriceFor: a one-letter preposition")

    def test_plural_texts_give_all_six_forms(self):
        lines = [l for l in self.lines if not l.startswith("trades.count[zero]")]
        self.assertRefused(lines, "trades.count: the plural forms are few, many, one, other, two")


# --- hi (Hindi) ----------------------------------------------------------------------------------
class HindiRulesTest(LanguageRulesCase):
    tag = "hi"

    def test_the_shipped_table_passes(self):
        self.assertPasses(self.lines)

    def test_nukta_letters_are_decomposed(self):
        lines = edited(self.lines, "bottomPane.positions", lambda l: l.replace("\u091c\u093c", "\u095b"))
        self.assertRefused(lines, "bottomPane.positions: a precomposed nukta letter")

    def test_digits_are_western(self):
        lines = edited(self.lines, "journal.windowUtc", lambda l: l.replace("24", "\u0968\u096a"))
        self.assertRefused(lines, "journal.windowUtc: a Devanagari digit")

    def test_the_danda_ends_exactly_the_sentences_that_end_in_a_full_stop(self):
        lines = edited(self.lines, "settings.savedOnDevice", lambda l: l.replace("\u0964", "."))
        self.assertRefused(lines, "settings.savedOnDevice: the English text ends in a full stop")
        lines = edited(self.lines, "settings.title", lambda l: l[:-1] + '\u0964"')
        self.assertRefused(lines, "settings.title: ends in the danda")

    def test_no_exclamation_mark_or_apostrophe(self):
        lines = edited(self.lines, "settings.title", lambda l: l[:-1] + '!"')
        self.assertRefused(lines, "settings.title: an exclamation mark")
        lines = edited(self.lines, "settings.title", lambda l: l[:-1] + "'\"")
        self.assertRefused(lines, "settings.title: an apostrophe")

    def test_the_confirmation_word_stays_english(self):
        lines = edited(self.lines, "shell.deleteConfirmWord", lambda l: l.replace('"delete"', '"डिलीट"'))
        self.assertRefused(lines, 'shell.deleteConfirmWord: must stay the English "delete"')

    def test_plural_texts_give_one_and_other(self):
        lines = [l for l in self.lines if not l.startswith("chart.interval.hours[one]")]
        self.assertRefused(lines, "chart.interval.hours: the plural forms are other")


# --- is (Icelandic) ------------------------------------------------------------------------------
class IcelandicRulesTest(LanguageRulesCase):
    tag = "is"

    def test_the_shipped_table_passes(self):
        self.assertPasses(self.lines)

    def test_guillemets_of_example_values_are_not_stored(self):
        lines = edited(self.lines, "settings.title", lambda l: l.replace('"Stillingar"', '"«Stillingar»"'))
        self.assertRefused(lines, "settings.title: guillemets mark example values")

    def test_study_labels_stay_within_latin_1_without_stray_blanks(self):
        lines = edited(self.lines, "studies.sources.close", lambda l: l.replace("Lokun", "Lokun\u2026"))
        self.assertRefused(lines, "studies.sources.close: a study label stays within Latin-1")
        lines = edited(self.lines, "studies.sources.open", lambda l: l.replace('"Opnun"', '"Opnun "'))
        self.assertRefused(lines, "studies.sources.open: a study label has no blank")

    def test_openrouter_joins_an_icelandic_word_with_a_hyphen(self):
        lines = edited(self.lines, "strategyChat.connect.openKeys", lambda l: l.replace("OpenRouter-", "OpenRouter"))
        self.assertRefused(lines, "strategyChat.connect.openKeys: OpenRouter joins an Icelandic word")

    def test_plural_texts_give_one_and_other(self):
        lines = [l for l in self.lines if not l.startswith("ticket.contractCount[one]")]
        self.assertRefused(lines, "ticket.contractCount: the plural forms are other")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--tables", required=True)
    parser.add_argument("--plural-categories", required=True)
    ARGS, rest = parser.parse_known_args()
    load_check()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
