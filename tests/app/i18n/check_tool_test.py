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


def shipped(tag):
    """The lines of a shipped language table (beside the English one)."""
    with open(os.path.join(os.path.dirname(ARGS.table), f"{tag}.txt"), encoding="utf-8") as f:
        return f.read().splitlines()


def run_with_english(english, tag, lines):
    """Checks a language table beside the English one, whose constants it may quote."""
    with tempfile.TemporaryDirectory() as tmp:
        paths = [os.path.join(tmp, "en.txt"), os.path.join(tmp, f"{tag}.txt")]
        for path, body in zip(paths, (english, lines)):
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(body) + "\n")
        proc = subprocess.run([sys.executable, ARGS.check, "--schema", ARGS.schema,
                               "--plural-categories", ARGS.plural_categories,
                               "--require-complete", tag, *paths], capture_output=True, text=True)
        return proc.returncode, proc.stdout + proc.stderr


class LanguageRulesTest(unittest.TestCase):
    """Each language's own rules refuse a table that breaks them."""

    @classmethod
    def setUpClass(cls):
        with open(ARGS.table, encoding="utf-8") as f:
            cls.english = f.read().splitlines()

    def assertRules(self, tag, broken):
        """broken: (key pattern, replacement lines, expected message) per case."""
        lines = shipped(tag)
        code, out = run_with_english(self.english, tag, lines)
        self.assertEqual(code, 0, out)
        for pattern, new, message in broken:
            code, out = run_with_english(self.english, tag, replace(lines, pattern, new))
            self.assertEqual(code, 1, out)
            self.assertIn(message, out)

    def test_danish(self):
        self.assertRules("da", [
            (r"^journal\.loading ", ['journal.loading = "Indlæser..."'], "three full stops"),
            (r"^push\.strategyRefusedTitle ", ['push.strategyRefusedTitle = "Din bot\'s ordrer blev afvist"'],
             "a genitive with an apostrophe"),
            (r"^settings\.chat\.mutedHint ", ['settings.chat.mutedHint = "Tavs: Deres beskeder er skjult."'],
             "formal address"),
            (r"^trades\.count\[one\]", [], "the 'one' form of the language's plural rule is missing"),
        ])

    def test_finnish(self):
        self.assertRules("fi", [
            (r"^journal\.loading ", ['journal.loading = "Ladataan..."'], "three full stops"),
            (r"^settings\.notifications\.rankHint ",
             ['settings.notifications.rankHint = "Nousit päivän top 10een."'], "a case ending glued"),
            (r"^ladder\.volumeTooltip ", ['ladder.volumeTooltip = "Vaihto kullakin hinnalla klo 00.00 UTCsta"'],
             "a case ending glued"),
            (r"^ranks\.trades\[other\]", [], "the 'other' form is missing"),
        ])

    def test_norwegian(self):
        self.assertRules("nb", [
            (r"^journal\.loading ", ['journal.loading = "Laster inn..."'], "three full stops"),
            (r"^journal\.loading ", ['journal.loading = "Laster inn…"'], "a trailing ellipsis without a blank"),
            (r"^ranks\.trades\[one\]", [], "the 'one' form of the language's plural rule is missing"),
        ])

    def test_portuguese(self):
        self.assertRules("pt", [
            (r"^journal\.loading ", ['journal.loading = "Carregando..."'], "three full stops"),
            (r"^username\.status\.alreadyNamed ", ['username.status.alreadyNamed = "Tu já tens um nome."'],
             "the address is você"),
            (r"^username\.label ", ['username.label = "Nome de utilizador"'], "a European Portuguese word"),
            (r"^trades\.count\[many\]", [], "the 'many' form of the language's plural rule is missing"),
        ])

    def test_swedish(self):
        self.assertRules("sv", [
            (r"^journal\.loading ", ['journal.loading = "Läser in..."'], "three full stops"),
            (r"^positions\.trailPaused ", ['positions.trailPaused = "{state} - klicka"'], "a spaced hyphen"),
            (r"^settings\.notifications\.rank ", ['settings.notifications.rank = "Dagens \'topp 10\'"'],
             "a quotation mark or apostrophe"),
            (r"^trades\.count\[one\]", [], "the 'one' form of the language's plural rule is missing"),
        ])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--plural-categories", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
