#!/usr/bin/env python3
"""The table check refuses broken copies of a good table, each for its own reason."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run_check(lines, tag="en", extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, f"{tag}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        proc = subprocess.run([sys.executable, ARGS.check, "--schema", ARGS.schema,
                               "--plural-categories", ARGS.plural_categories, *extra, path],
                              capture_output=True, text=True)
        return proc.returncode, proc.stdout + proc.stderr


def unwritten(lines, namespace):
    """The lines with every text of the namespace marked as not written yet."""
    rx = re.compile(r'^("?' + re.escape(namespace) + r'\.[^=]*?) = ')
    return [f"{m.group(1)} = ?" if (m := rx.match(line)) else line for line in lines]


def replace(lines, pattern, new):
    rx = re.compile(pattern)
    index = next(i for i, line in enumerate(lines) if rx.search(line))
    return lines[:index] + new + lines[index + 1:]


class CheckToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.table, encoding="utf-8") as f:
            cls.lines = f.read().splitlines()

    def assertRefused(self, lines, message, **kw):
        code, out = run_check(lines, **kw)
        self.assertEqual(code, 1, out)
        self.assertIn(message, out)

    def test_the_table_as_shipped_passes_and_reports_untranslated_keys(self):
        code, out = run_check(self.lines)
        self.assertEqual(code, 0, out)
        self.assertRegex(out, r"en: ok; \d+ of 2612 keys translated")

    def test_requiring_a_complete_table_fails_while_keys_are_untranslated(self):
        code, out = run_check(self.lines, extra=["--require-complete", "en"])
        self.assertEqual(code, 0, out)
        self.assertRefused(unwritten(self.lines, "studies"), "keys are not translated",
                           extra=["--require-complete", "en"])

    def test_an_excepted_namespace_may_stay_untranslated_but_no_other_key(self):
        complete = ["--require-complete", "en", "--complete-except", "studies"]
        open_studies = unwritten(self.lines, "studies")
        code, out = run_check(open_studies, extra=complete)
        self.assertEqual(code, 0, out)
        self.assertIn("not yet: studies", out)
        lines = replace(open_studies, r"^update\.action ", ["update.action = ?"])
        self.assertRefused(lines, "1 keys are not translated, the first update.action", extra=complete)
        # A namespace is excepted as a whole path segment, not as a prefix of a longer name.
        lines = replace(self.lines, r"^strategyChat\.send ", ["strategyChat.send = ?"])
        self.assertRefused(lines, "the first strategyChat.send",
                           extra=complete + ["--complete-except", "strategy"])

    def test_an_extra_key_is_refused(self):
        self.assertRefused(self.lines + ['common.okay = "OK"'], "common.okay is not a key of the schema")

    def test_a_missing_key_is_refused(self):
        self.assertRefused(replace(self.lines, r"^common\.retry ", []), "the key common.retry is missing")

    def test_keys_out_of_order_are_refused(self):
        lines = list(self.lines)
        a = next(i for i, l in enumerate(lines) if l.startswith("common.ok "))
        lines[a], lines[a + 1] = lines[a + 1], lines[a]
        self.assertRefused(lines, "not in the order of the schema")

    def test_a_renamed_parameter_is_refused(self):
        lines = replace(self.lines, r"^settings\.account\.floorNameGithub ",
                        ['settings.account.floorNameGithub = "{provider}. Your GitHub handle is your floor name."'])
        self.assertRefused(lines, "{provider} is not a parameter of the key (signedInWith)")
        self.assertRefused(lines, "does not use the parameter {signedInWith}")

    def test_a_plural_text_without_other_is_refused(self):
        lines = replace(self.lines, r"^journal\.tradeCount\[other\]", [])
        self.assertRefused(lines, "journal.tradeCount: the 'other' form is missing")

    def test_a_category_the_language_does_not_use_is_refused(self):
        lines = replace(self.lines, r"^journal\.tradeCount\[one\]",
                        ['journal.tradeCount[one] = "{count} trade"', 'journal.tradeCount[few] = "{count} trades"'])
        self.assertRefused(lines, "has no category few")

    def test_constants_are_put_in_and_an_unknown_one_is_refused(self):
        code, out = run_check(self.lines)
        self.assertEqual(code, 0, out)
        lines = replace(self.lines, r"^update\.action ", ['update.action = "{@nowhere}"'])
        self.assertRefused(lines, "{@nowhere} is no constant of the table")
        twice = [l for l in self.lines if l.startswith("@const ")][:1] * 2
        self.assertRefused(twice + self.lines, "is defined twice")

    def test_another_language_quotes_the_english_constants(self):
        with tempfile.TemporaryDirectory() as tmp:
            english = os.path.join(tmp, "en.txt")
            other = os.path.join(tmp, "de.txt")
            with open(english, "w", encoding="utf-8") as f:
                f.write("\n".join(self.lines) + "\n")
            body = [l if not l.startswith("strategyChat.connect.keyHint ") else
                    'strategyChat.connect.keyHint = "{@openRouterKeyPrefix}…"'
                    for l in self.lines if not l.startswith("@const ")]
            with open(other, "w", encoding="utf-8") as f:
                f.write("\n".join(body) + "\n")
            base = [sys.executable, ARGS.check, "--schema", ARGS.schema,
                    "--plural-categories", ARGS.plural_categories]
            proc = subprocess.run(base + [english, other], capture_output=True, text=True)
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
            proc = subprocess.run(base + [other], capture_output=True, text=True)
            self.assertEqual(proc.returncode, 1, proc.stdout)
            self.assertIn("} is no constant of the table", proc.stdout)

    def test_stray_braces_and_empty_texts_are_refused(self):
        lines = replace(self.lines, r"^common\.zld ", ['common.zld = "ZLD}"'])
        self.assertRefused(lines, "a brace outside a {name} placeholder")
        lines = replace(self.lines, r"^common\.zld ", ['common.zld = ""'])
        self.assertRefused(lines, "common.zld: the text is empty")

    def test_a_plain_text_given_plural_forms_is_refused(self):
        lines = replace(self.lines, r"^common\.zld ", ['common.zld[other] = "ZLD"'])
        self.assertRefused(lines, "is not a plural text")

    def test_a_malformed_line_is_refused(self):
        lines = replace(self.lines, r"^common\.zld ", ["common.zld = ZLD"])
        self.assertRefused(lines, "not a valid quoted string")


def run_with_english(english, lines, tag):
    """Checks a language's table beside the English one, whose texts the language rules spare."""
    with tempfile.TemporaryDirectory() as tmp:
        paths = [os.path.join(tmp, "en.txt"), os.path.join(tmp, f"{tag}.txt")]
        for path, content in zip(paths, (english, lines)):
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(content) + "\n")
        proc = subprocess.run([sys.executable, ARGS.check, "--schema", ARGS.schema,
                               "--plural-categories", ARGS.plural_categories,
                               "--require-complete", tag, *paths], capture_output=True, text=True)
        return proc.returncode, proc.stdout + proc.stderr


# (language tag, key, a text that breaks one of the language's rules, what the check says)
RULE_CASES = [
    ("de", "settings.title", "Einstellungen...", "an ellipsis is the one character"),
    ("de", "settings.title", 'Die \\"Einstellungen\\"', "German quotes are „…“"),
    ("de", "settings.title", "Öffnen Sie die Einstellungen", "German texts say du"),
    ("de", "settings.title", "Bis zu 5% Verlust", "a number and % are parted by a space"),
    ("de", "settings.title", "Apps›PloverMint", 'separates its steps with " › "'),
    ("de", "settings.title", "3-20 Buchstaben", "a range takes the en dash"),
    ("de", "settings.title", "Stop Loss", "an English compound is hyphenated"),
    ("de", "settings.title", "Geht's", "German uses none"),
    ("fr", "settings.title", "Réglages...", "an ellipsis is the one character"),
    ("fr", "settings.title", "Réglages : compte", "a plain space before"),
    ("fr", "settings.title", "Réglages: compte", "no space before"),
    ("fr", "settings.title", "L'app", "French writes ’"),
    ("fr", "settings.title", "Réglages !", "the French texts have none"),
    ("fr", "settings.title", "«\u202fRéglages »", "a guillemet takes U+202F"),
    ("fr", "settings.title", "Tes réglages", "the French texts say"),
    ("fr", "settings.title", "Chat AI", 'AI is "IA" in French'),
    ("fr", "settings.title", "Jusqu’à 5%", "a number and % are parted by a space"),
    ("es", "settings.title", "Ajustes...", "an ellipsis is the one character"),
    ("es", "settings.title", "Cerrar sesión?", 'without its opening "¿"'),
    ("es", "settings.title", "Hecho!", 'without its opening "¡"'),
    ("es", "settings.title", "Su cuenta, usted", 'the Spanish texts say "tú"'),
    ("es", "settings.title", "P&L del día", 'P&L is "PyG" in Spanish'),
    ("es", "settings.title", "Chat con AI", 'AI is "IA" in Spanish'),
    ("es", "settings.title", "Hasta el 5%", "a number and % are parted by a space"),
    ("it", "settings.title", "Impostazioni...", "an ellipsis is the one character"),
    ("it", "settings.title", "Impostazioni ?", "a blank before ? ! : or ;"),
    ("it", "settings.title", "Impostazioni\u00a0app", "a no-break, narrow or thin space"),
    ("it", "settings.title", "E' pronto", "an accented capital is one letter"),
    ("it", "settings.title", "Chat con l’IA", "Italian writes the straight one"),
    ("it", "settings.title", "Chat AI", 'AI is "IA" in Italian'),
    ("it", "settings.title", "Impostazioni →", "stands in a text exactly when the English text has it"),
]


class LanguageRulesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = {}
        folder = os.path.dirname(ARGS.table)
        for tag in {"en"} | {case[0] for case in RULE_CASES}:
            with open(os.path.join(folder, f"{tag}.txt"), encoding="utf-8") as f:
                cls.tables[tag] = f.read().splitlines()

    def test_the_shipped_tables_keep_their_rules(self):
        for tag in sorted({case[0] for case in RULE_CASES}):
            code, out = run_with_english(self.tables["en"], self.tables[tag], tag)
            self.assertEqual(code, 0, out)

    def test_a_text_that_breaks_a_rule_is_refused(self):
        for tag, key, text, message in RULE_CASES:
            with self.subTest(tag=tag, text=text):
                lines = replace(self.tables[tag], r"^" + re.escape(key) + " ", [f'{key} = "{text}"'])
                code, out = run_with_english(self.tables["en"], lines, tag)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_a_complete_table_gives_every_plural_form(self):
        lines = replace(self.tables["de"], r"^ticket\.contractCount\[one\]", [])
        code, out = run_with_english(self.tables["en"], lines, "de")
        self.assertEqual(code, 1, out)
        self.assertIn("ticket.contractCount: the form one is missing", out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--plural-categories", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
