"""Checks the voice-line build's choice of words and voices (no audio is made)."""

import os
import shutil
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1)
sys.path.insert(0, os.path.join(ROOT, "assets", "tools"))
sys.path.insert(0, os.path.join(ROOT, "src", "app", "i18n", "tools"))
import build_voice  # noqa: E402
import text_tables  # noqa: E402


class VoicePlan(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.tables = os.path.join(self.folder, "tables")
        self.readings = os.path.join(self.folder, "readings")
        os.makedirs(self.tables)
        os.makedirs(self.readings)
        shutil.copy(os.path.join(ROOT, "src", "app", "i18n", "tables", "en.txt"), self.tables)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, folder, name, lines):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def plan(self):
        jobs = build_voice.plan(text_tables, self.tables, self.readings)
        return {(tag, line): (voice, text) for tag, line, voice, text in jobs}

    def test_every_language_gets_every_line_with_english_where_a_table_lacks_it(self):
        self.write(self.tables, "de.txt", ['voice.lines.buyFilled = "Kauf ausgeführt"',
                                           "voice.lines.sellFilled = ?"])
        plan = self.plan()
        self.assertEqual(len(plan), 19 * 21)
        self.assertEqual(plan[("de", "buyFilled")], ("de", "Kauf ausgeführt"))
        self.assertEqual(plan[("de", "sellFilled")], ("en-us", "Sell filled"))
        self.assertEqual(plan[("zh-Hant", "feedLost")], ("en-us", "Connection lost"))
        self.assertEqual(build_voice.file_name("takeProfitHit"), "take_profit_hit.mp3")

    def test_japanese_and_chinese_tables_need_readings(self):
        self.write(self.tables, "ja.txt", ['voice.lines.buyFilled = "買い約定"'])
        with self.assertRaises(SystemExit):
            self.plan()
        self.write(self.readings, "ja.txt", ['voice.lines.sellFilled = "うりやくてい"'])
        with self.assertRaises(SystemExit):
            self.plan()
        self.write(self.readings, "ja.txt", ['voice.lines.buyFilled = "かいやくてい"'])
        plan = self.plan()
        self.assertEqual(plan[("ja", "buyFilled")], ("ja", "かいやくてい"))
        self.assertEqual(plan[("ja", "sellFilled")], ("en-us", "Sell filled"))

    def test_a_table_may_quote_the_english_constants(self):
        self.write(self.tables, "ar.txt", ['strategyChat.connect.keyHint = "{@openRouterKeyPrefix}…"',
                                           'voice.lines.buyFilled = "تم تنفيذ الشراء"'])
        self.assertEqual(self.plan()[("ar", "buyFilled")], ("ar", "تم تنفيذ الشراء"))


if __name__ == "__main__":
    unittest.main()
