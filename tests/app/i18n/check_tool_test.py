#!/usr/bin/env python3
"""The table check refuses broken copies of a good table, each for its own reason."""

import argparse
import importlib.util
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


class TextRulesTest(unittest.TestCase):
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


def load_check_module():
    """The check tool as a module, so that the language rules run in this process."""
    spec = importlib.util.spec_from_file_location("check_tool", ARGS.check)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class TableRulesTest(unittest.TestCase):
    """Each language's own rules refuse a shipped table broken against them."""

    @classmethod
    def setUpClass(cls):
        cls.check = load_check_module()
        cls.schema = cls.check.read_schema(ARGS.schema)
        cls.shared = cls.check.read_constants(ARGS.table)

    def errors(self, tag, lines):
        categories = self.check.plural_categories(ARGS.plural_categories, [tag])[tag]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, f"{tag}.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            errors, untranslated = self.check.check_table(self.schema, path, categories, self.shared)
            errors += self.check.language_rule_errors(tag, path, categories, self.shared, ARGS.table)
        return errors + [f"untranslated {key}" for key in untranslated]

    def table(self, tag):
        with open(os.path.join(os.path.dirname(ARGS.table), f"{tag}.txt"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(self.errors(tag, lines), [])
        return lines

    def assertRefused(self, tag, lines, message):
        errors = self.errors(tag, lines)
        self.assertTrue(any(message in e for e in errors), "\n".join(errors) or "no error")

    def test_russian(self):
        lines = self.table("ru")
        self.assertRefused("ru", replace(lines, r"^ticket\.contractCount\[few\]", []),
                           "ticket.contractCount: the forms few are missing")
        self.assertRefused("ru", replace(lines, r"^ticket\.closing ", ['ticket.closing = "Закрытие..."']),
                           "ticket.closing: three full stops")
        self.assertRefused("ru", replace(lines, r"^quote\.bidLabel ", ['quote.bidLabel = "Бид\u00a0"']),
                           "quote.bidLabel: a non-breaking or thin space")
        self.assertRefused("ru", replace(lines, r"^search\.noMatch ",
                                         ['search.noMatch = "По запросу \\"{query}\\" ничего не найдено."']),
                           "search.noMatch: a straight or curly double quote")
        self.assertRefused("ru", replace(lines, r"^macWindow\.title ", ['macWindow.title = "{symbol}—PloverMint"']),
                           "macWindow.title: the em dash needs a space on each side")
        self.assertRefused("ru", replace(lines, r"^chat\.hint ", ['chat.hint = "Напиши в зал, если ты хочешь"']),
                           "chat.hint: the familiar singular")
        self.assertRefused("ru", replace(lines, r"^ticket\.flatten ", ['ticket.flatten = "Закрыть все, еще раз"']),
                           "'еще' is written with ё")
        self.assertRefused("ru", replace(lines, r"^trail\.summary ",
                                         ['trail.summary = "старт {start}, шаг {step}, трейлинг {trail}, {when}"']),
                           "trail.summary: the parameters stand in the order start, step, trail, when")

    def test_simplified_chinese(self):
        lines = self.table("zh-Hans")
        self.assertRefused("zh-Hans", replace(lines, r"^journal\.loading ", ['journal.loading = "加载中..."']),
                           "journal.loading: three full stops")
        self.assertRefused("zh-Hans", replace(lines, r"^search\.noMatch ",
                                              ['search.noMatch = "没有与「{query}」匹配的代码。"']),
                           "search.noMatch: a straight double quote or a corner bracket")
        self.assertRefused("zh-Hans", replace(lines, r"^chat\.reported ", ['chat.reported = "已举报！"']),
                           "chat.reported: an exclamation mark")
        self.assertRefused("zh-Hans", replace(lines, r"^trail\.paused ", ['trail.paused = "已暂停： {reason}"']),
                           "trail.paused: a space beside full-width punctuation")
        self.assertRefused("zh-Hans", replace(lines, r"^strategyChat\.title ", ['strategyChat.title = "AI聊天"']),
                           "strategyChat.title: Han characters touch Latin letters")
        self.assertRefused("zh-Hans", replace(lines, r"^settings\.title ", ['settings.title = "您的设置"']),
                           "settings.title: 您")
        self.assertRefused("zh-Hans", replace(lines, r"^journal\.dayTitle ",
                                              ['journal.dayTitle = "{day}日{month}{year}年 {weekday}"']),
                           "journal.dayTitle: the date runs day, month, year")
        self.assertRefused("zh-Hans", replace(lines, r"^chart\.interval\.ticks\[other\]",
                                              ['chart.interval.ticks[one] = "{n} 跳"', 'chart.interval.ticks[other] = "{n} 跳"']),
                           "has no category one")

    def test_traditional_chinese(self):
        lines = self.table("zh-Hant")
        self.assertRefused("zh-Hant", replace(lines, r"^journal\.loading ", ['journal.loading = "載入中..."']),
                           "journal.loading: three full stops")
        self.assertRefused("zh-Hant", replace(lines, r"^search\.noMatch ",
                                              ['search.noMatch = "沒有符合\u201c{query}\u201d的代號。"']),
                           "search.noMatch: a double quotation mark")
        self.assertRefused("zh-Hant", replace(lines, r"^strategy\.trades\.why ", ['strategy.trades.why = "為什麼?"']),
                           "strategy.trades.why: an exclamation mark or a half-width question mark")
        self.assertRefused("zh-Hant", replace(lines, r"^trail\.paused ", ['trail.paused = "已暫停： {reason}"']),
                           "trail.paused: a space beside full-width punctuation")
        self.assertRefused("zh-Hant", replace(lines, r"^journal\.tradeCount\[other\]",
                                              ['journal.tradeCount[other] = "{count} 筆交易，共30天"']),
                           "Han characters touch Latin letters or digits")
        self.assertRefused("zh-Hant", replace(lines, r"^profile\.dayTrades ", ['profile.dayTrades = "{trades}·{won}"']),
                           "profile.dayTrades: the middle dot needs one space on each side")
        self.assertRefused("zh-Hant", replace(lines, r"^settings\.savedOnDevice ", ['settings.savedOnDevice = "儲存在這部裝置上"']),
                           "settings.savedOnDevice: ends with 。 exactly where")
        self.assertRefused("zh-Hant", replace(lines, r"^settings\.title ", ['settings.title = "您的設定"']),
                           "settings.title: 您")

    def test_japanese(self):
        lines = self.table("ja")
        self.assertRefused("ja", replace(lines, r"^journal\.loading ", ['journal.loading = "読み込み中..."']),
                           "journal.loading: three full stops")
        self.assertRefused("ja", replace(lines, r"^chat\.reported ", ['chat.reported = "報告しました！"']),
                           "chat.reported: an exclamation mark")
        self.assertRefused("ja", replace(lines, r"^listing\.tickerHint ", ['listing.tickerHint = "2–5文字"']),
                           "listing.tickerHint: a range is written with the wave dash")
        self.assertRefused("ja", replace(lines, r"^trail\.description ", ['trail.description = "{how}，{when}"']),
                           "trail.description: a full-width comma or percent sign")
        self.assertRefused("ja", replace(lines, r"^quote\.bidLabel ", ['quote.bidLabel = "買気配\u3000"']),
                           "quote.bidLabel: an ideographic, no-break or thin space")
        self.assertRefused("ja", replace(lines, r"^status\.secondsAgo ", ['status.secondsAgo = "{n}秒前（１）"']),
                           "status.secondsAgo: full-width digits or letters")
        self.assertRefused("ja", replace(lines, r"^studies\.alma\.name ",
                                         ['studies.alma.name = "アルノー\u00b7ルグー移動平均"']),
                           "studies.alma.name: a study name joins its words with the katakana middle dot")

    def test_korean(self):
        lines = self.table("ko")
        self.assertRefused("ko", replace(lines, r"^journal\.loading ", ['journal.loading = "불러오는 중..."']),
                           "journal.loading: three full stops")
        self.assertRefused("ko", replace(lines, r"^listing\.delistTitle ",
                                         ['listing.delistTitle = "{symbol}을 상장폐지할까요?"']),
                           "listing.delistTitle: the particle '을' after a placeholder is written as a pair")
        self.assertRefused("ko", replace(lines, r"^chart\.interval\.ticks\[other\]",
                                         ['chart.interval.ticks[one] = "{n}틱"', 'chart.interval.ticks[other] = "{n}틱"']),
                           "has no category one")


class EntryRulesTest(unittest.TestCase):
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
