#!/usr/bin/env python3
"""The table check, run in this process on edited copies of the shipped tables: each case breaks
a table one way (or keeps it) and names what the check must say.

    check_tool_test.py --check check.py --schema keys.schema --tables TABLES --plural-categories PROGRAM
                       [--tag TAG ...]

With --tag, only the cases of those tables run.
"""

import argparse
import importlib.util
import os
import re
import sys
import tempfile
import unittest
from dataclasses import dataclass

ARGS = None
CHECK = None  # the check tool, loaded as a module, with what every case shares
SCHEMA = None
CATEGORIES = None
ENGLISH = None


def shipped(tag):
    with open(os.path.join(ARGS.tables, f"{tag}.txt"), encoding="utf-8") as f:
        return f.read().splitlines()


def run_check(tag, lines, english, options):
    """(failed, report) of the check of the lines as the table of tag, beside the English table
    (for English, its own lines); options: pairs of the check's options."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, f"{tag}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        if tag == "en":
            english = CHECK.read_english(path)
        given = {"--require-complete": [], "--complete-except": []}
        for option, value in zip(options[::2], options[1::2]):
            given[option].append(value)
        failed, report = CHECK.check_tables(SCHEMA, CATEGORIES, [(tag, path)], english, given["--require-complete"],
                                            given["--complete-except"])
        return failed, "\n".join(report)


# --- Edits of a table's lines --------------------------------------------------------------------
def put(pattern, *new):
    """The first line that matches the pattern replaced by the new lines (none: left out)."""
    rx = re.compile(pattern)

    def edit(lines):
        index = next(i for i, line in enumerate(lines) if rx.search(line))
        return lines[:index] + list(new) + lines[index + 1:]
    return edit


def text(key, value):
    """The plain text of the key set to value (written as between the quotes of the table)."""
    return put("^" + re.escape(key) + " ", f'{key} = "{value}"')


def copied(source, key):
    """The text of the key set to the text of the source key."""
    def edit(lines):
        value = next(line for line in lines if line.startswith(source + " ")).split(" = ", 1)[1]
        return put("^" + re.escape(key) + " ", f"{key} = {value}")(lines)
    return edit


def drop(key):
    """The line of the key (or key[category]) left out."""
    return put("^" + re.escape(key) + " ")


def change(key, how):
    """The line of the key (or of its first form) changed by how(line)."""
    rx = re.compile("^" + re.escape(key) + r"[ \[]")

    def edit(lines):
        index = next(i for i, line in enumerate(lines) if rx.match(line))
        return lines[:index] + [how(lines[index])] + lines[index + 1:]
    return edit


def unwritten(namespace, then=None):
    """Every text of the namespace marked as not written yet (then: a further edit)."""
    rx = re.compile(r'^("?' + re.escape(namespace) + r'\.[^=]*?) = ')

    def edit(lines):
        lines = [f"{m.group(1)} = ?" if (m := rx.match(line)) else line for line in lines]
        return then(lines) if then else lines
    return edit


def swap_after(prefix):
    def edit(lines):
        a = next(i for i, line in enumerate(lines) if line.startswith(prefix))
        return lines[:a] + [lines[a + 1], lines[a]] + lines[a + 2:]
    return edit


def append(line):
    return lambda lines: lines + [line]


def first_constant_twice(lines):
    return [line for line in lines if line.startswith("@const ")][:1] * 2 + lines


def english_quoting_its_constants(lines):
    """The English texts without the English constants, as a table of another language."""
    return [line if not line.startswith("strategyChat.connect.keyHint ") else
            'strategyChat.connect.keyHint = "{@openRouterKeyPrefix}…"'
            for line in shipped("en") if not line.startswith("@const ")]


def kept(lines):
    return lines


@dataclass(frozen=True)
class Case:
    """A table of the tag, edited, checked beside the shipped English table (unless it is English
    or alone) and with the given options (a language table: --require-complete for its tag); the
    check refuses it and says expect (passes: the check lets it pass and says expect)."""
    tag: str
    edit: object
    expect: object  # a substring of the output, or a compiled pattern it matches
    extra: tuple = ()
    passes: bool = False
    alone: bool = False


def passing(tag, edit=kept, expect="ok;", extra=(), alone=False):
    return Case(tag, edit, expect, extra, passes=True, alone=alone)


COMPLETE_EN = ("--require-complete", "en")
COMPLETE_EN_BUT_STUDIES = COMPLETE_EN + ("--complete-except", "studies")
TAGS = ("en", "he", "ar", "hi", "is", "de", "fr", "es", "it", "ru", "zh-Hans", "zh-Hant", "ja", "ko",
        "da", "fi", "nb", "pt", "sv")

CASES = [
    # Every shipped table passes as a complete table.
    passing("en", expect=re.compile(r"en: ok; \d+ of 2615 keys translated")),
    *(passing(tag, expect=f"{tag}: ok;", extra=COMPLETE_EN if tag == "en" else ()) for tag in TAGS),
    # The schema, the keys and their texts.
    Case("en", unwritten("studies"), "keys are not translated", COMPLETE_EN),
    passing("en", unwritten("studies"), "not yet: studies", COMPLETE_EN_BUT_STUDIES),
    Case("en", unwritten("studies", put(r"^update\.action ", "update.action = ?")),
         "1 keys are not translated, the first update.action", COMPLETE_EN_BUT_STUDIES),
    # A namespace is excepted as a whole path segment, not as a prefix of a longer name.
    Case("en", put(r"^strategyChat\.send ", "strategyChat.send = ?"), "the first strategyChat.send",
         COMPLETE_EN_BUT_STUDIES + ("--complete-except", "strategy")),
    Case("en", append('common.okay = "OK"'), "common.okay is not a key of the schema"),
    Case("en", drop("common.retry"), "the key common.retry is missing"),
    Case("en", swap_after("common.ok "), "not in the order of the schema"),
    Case("en", text("settings.account.floorNameGithub", "{provider}. Your GitHub handle is your floor name."),
         "{provider} is not a parameter of the key (signedInWith)"),
    Case("en", text("settings.account.floorNameGithub", "{provider}. Your GitHub handle is your floor name."),
         "does not use the parameter {signedInWith}"),
    Case("en", drop("journal.tradeCount[other]"), "journal.tradeCount: the 'other' form is missing"),
    Case("en", put(r"^journal\.tradeCount\[one\]", 'journal.tradeCount[one] = "{count} trade"',
                   'journal.tradeCount[few] = "{count} trades"'), "has no category few"),
    Case("en", text("update.action", "{@nowhere}"), "{@nowhere} is no constant of the table"),
    Case("en", first_constant_twice, "is defined twice"),
    # Another language quotes the English constants; alone it has none.
    passing("it", english_quoting_its_constants, "it: ok;", extra=None),
    Case("it", english_quoting_its_constants, "} is no constant of the table", alone=True),
    Case("en", text("common.zld", "ZLD}"), "a brace outside a {name} placeholder"),
    Case("en", text("common.zld", ""), "common.zld: the text is empty"),
    Case("en", put(r"^common\.zld ", 'common.zld[other] = "ZLD"'), "is not a plural text"),
    Case("en", put(r"^common\.zld ", "common.zld = ZLD"), "not a valid quoted string"),
    # Every language writes the ellipsis as one character.
    *(Case(tag, text("settings.title", "Settings..."), 'settings.title: three full stops') for tag in TAGS),
    # A complete table gives every plural form.
    Case("de", drop("ticket.contractCount[one]"), "ticket.contractCount: the form one is missing"),
]

# --- Rules of single languages: (tag, edit, what the check says) -----------------------------------
LANGUAGE_CASES = [
    # German
    ("de", text("settings.title", "Einstellungen..."), "an ellipsis is the one character"),
    ("de", text("settings.title", 'Die \\"Einstellungen\\"'), "German quotes are „…“"),
    ("de", text("settings.title", "Öffnen Sie die Einstellungen"), "German texts say du"),
    ("de", text("settings.title", "Bis zu 5% Verlust"), "a number and % are parted by a space"),
    ("de", text("settings.title", "Apps›PloverMint"), 'separates its steps with " › "'),
    ("de", text("settings.title", "3-20 Buchstaben"), "a range takes the en dash"),
    ("de", text("settings.title", "Stop Loss"), "an English compound is hyphenated"),
    ("de", text("settings.title", "Geht's"), "German uses none"),
    ("de", text("phone.order.buy", "Kaufen"), 'phone.order.buy: gives the text of alerts.orderBuy: "Kauf"'),
    ("de", text("ranks.column.winRate", "Trefferquote"), 'ranks.column.winRate: reads "Treffer"'),
    ("de", text("strategy.backtest.sweepInputs", "Eingaben"), 'strategy.backtest.sweepInputs: reads "Inputs"'),
    # Settled wordings: a whole text, one plural form, how a text begins or ends (with a trailing
    # parameter left empty) and a run it holds.
    ("de", change("strategy.backtest.dayCount[other]", lambda l: l.replace("Tagen", "Tage")),
     'strategy.backtest.dayCount[other]: reads "{count} Tagen"'),
    ("de", text("email.footerRecap", "Du bekommst diese E-Mail, weil die tägliche Zusammenfassung an ist."),
     'email.footerRecap: ends "weil die tägliche Zusammenfassung in Einstellungen → E-Mails aktiv ist."'),
    ("de", text("legal.gameDisclaimer", "PloverMint ist ein Spiel: Spielgeld (ZLD) ohne realen Wert."),
     'legal.gameDisclaimer: begins "plovermint ist ein Spiel'),
    ("de", text("alerts.roundTripClosed", "Eine Position wurde eröffnet und beendet{pnl}"),
     'alerts.roundTripClosed: ends "geschlossen" (with {pnl} empty)'),
    ("de", text("email.welcomeBody1", "Dein Konto ist mit Spielgeld (ZLD) eröffnet. Jeder Kontrakt folgt GitHub."),
     'email.welcomeBody1: holds "Jeder Kontrakt bildet ein Entwickler-Tool auf GitHub ab"'),
    ("de", text("email.dailyRecapUnsubscribeQuestion", "Den Tagesrückblick nicht mehr bekommen?"),
     'email.dailyRecapUnsubscribeQuestion: the e-mails call the daily recap "tägliche Zusammenfassung"'),
    # French
    ("fr", text("settings.title", "Réglages..."), "an ellipsis is the one character"),
    ("fr", text("settings.title", "Réglages : compte"), "a plain space before"),
    ("fr", text("settings.title", "Réglages: compte"), "no space before"),
    ("fr", text("settings.title", "L'app"), "French writes ’"),
    ("fr", text("settings.title", "Réglages !"), "the French texts have none"),
    ("fr", text("settings.title", "«\u202fRéglages »"), "a guillemet takes U+202F"),
    ("fr", text("settings.title", "Tes réglages"), "the French texts say"),
    ("fr", text("settings.title", "Chat AI"), 'AI is "IA" in French'),
    ("fr", text("settings.title", "Jusqu’à 5%"), "a number and % are parted by a space"),
    ("fr", text("strategyChat.chips.contractsText", "Trade "),
     "strategyChat.chips.contractsText: a suggestion chip speaks French, never the English text"),
    ("fr", text("book.asksShare", "Vendeurs {percent}"), 'book.asksShare: reads "Vend. {percent}"'),
    # Spanish
    ("es", text("settings.title", "Ajustes..."), "an ellipsis is the one character"),
    ("es", text("settings.title", "Cerrar sesión?"), 'without its opening "¿"'),
    ("es", text("settings.title", "Hecho!"), 'without its opening "¡"'),
    ("es", text("settings.title", "Su cuenta, usted"), 'the Spanish texts say "tú"'),
    ("es", text("settings.title", "P&L del día"), 'P&L is "PyG" in Spanish'),
    ("es", text("settings.title", "Chat con AI"), 'AI is "IA" in Spanish'),
    ("es", text("settings.title", "Hasta el 5%"), "a number and % are parted by a space"),
    # Italian
    ("it", text("settings.title", "Impostazioni..."), "an ellipsis is the one character"),
    ("it", text("settings.title", "Impostazioni ?"), "a blank before ? ! : or ;"),
    ("it", text("settings.title", "Impostazioni\u00a0app"), "a no-break, narrow or thin space"),
    ("it", text("settings.title", "E' pronto"), "an accented capital is one letter"),
    ("it", text("settings.title", "Chat con l’IA"), "Italian writes the straight one"),
    ("it", text("settings.title", "Chat AI"), 'AI is "IA" in Italian'),
    ("it", text("settings.title", "Impostazioni →"), "stands in a text exactly when the English text has it"),
    # Hebrew
    ("he", change("common.ok", lambda l: l.replace('"א', '"\\u200fא')), "common.ok: a direction mark (U+200F)"),
    ("he", change("journal.windowLocal", lambda l: l.replace("\\u200f", "")),
     "journal.windowLocal: needs exactly one U+200F"),
    ("he", change("settings.title", lambda l: l[:-1] + '\\u202b"'), "settings.title: the bidirectional control U+202B"),
    ("he", change("settings.emails.sentTo", lambda l: l.replace("אל {", "אל ב\u05be{")),
     "settings.emails.sentTo: a maqaf before a parameter"),
    ("he", drop("chart.interval.hours[two]"), "chart.interval.hours: the form two is missing"),
    ("he", change("status.connecting", lambda l: l.replace("…", "...")), "status.connecting: three full stops"),
    # Arabic
    ("ar", change("journal.windowUtc", lambda l: l.replace("24", "\u0662\u0664")),
     "journal.windowUtc: an Arabic-Indic digit (U+0662)"),
    *(("ar", change("common.ok", lambda l, c=char: l[:-1] + c + '"'), "common.ok: " + message)
      for char, message in (("\\u200f", "a bidirectional control character (U+200F)"),
                            ("\\u061c", "a bidirectional control character (U+061C)"),
                            ("\\u200d", "a zero-width joiner"), ("\\u00a0", "a no-break space"))),
    ("ar", change("strategy.trades.why", lambda l: l.replace("\u061f", "?")),
     "strategy.trades.why: a Latin question mark"),
    ("ar", change("search.noMatch", lambda l: l.replace("«", '\\"').replace("»", '\\"')),
     "search.noMatch: a quotation mark"),
    ("ar", change("trail.description", lambda l: l.replace("\u060c", ",")),
     "trail.description: a Latin comma outside a number"),
    ("ar", change("floor.noPriceFor", lambda l: l.replace("لـ {symbol}", "ل{symbol}")),
     "floor.noPriceFor: a one-letter preposition"),
    ("ar", drop("trades.count[zero]"), "trades.count: the form zero is missing"),
    ("ar", text("strategyChat.settings.connect", "اتصال"),
     'strategyChat.settings.connect: gives the text of strategyChat.connect.connect: "ربط"'),
    ("ar", copied("chart.interval.tooltip", "chart.interval.count"), 'chart.interval.count: reads "الفاصل"'),
    # Hindi
    ("hi", change("bottomPane.positions", lambda l: l.replace("\u091c\u093c", "\u095b")),
     "bottomPane.positions: a precomposed nukta letter"),
    ("hi", change("journal.windowUtc", lambda l: l.replace("24", "\u0968\u096a")), "journal.windowUtc: a Devanagari digit"),
    ("hi", change("settings.savedOnDevice", lambda l: l.replace("\u0964", ".")),
     "settings.savedOnDevice: the English text ends in a full stop"),
    ("hi", change("settings.title", lambda l: l[:-1] + '\u0964"'), "settings.title: ends in the danda"),
    ("hi", change("settings.title", lambda l: l[:-1] + '!"'), "settings.title: an exclamation mark"),
    ("hi", change("settings.title", lambda l: l[:-1] + "'\""), "settings.title: an apostrophe"),
    ("hi", change("shell.deleteConfirmWord", lambda l: l.replace('"delete"', '"डिलीट"')),
     'shell.deleteConfirmWord: must stay the English "delete"'),
    ("hi", drop("chart.interval.hours[one]"), "chart.interval.hours: the form one is missing"),
    ("hi", text("strategyEditor.kinds.input", "इनपुट"),
     'strategyEditor.kinds.input: must stay the English "input"'),
    ("hi", text("chart.types.renko", "Renko"),
     "chart.types.renko: the English text unchanged, where the language keeps only its listed texts in English"),
    # Icelandic
    ("is", change("settings.title", lambda l: l.replace('"Stillingar"', '"«Stillingar»"')),
     "settings.title: guillemets mark example values"),
    ("is", change("studies.sources.close", lambda l: l.replace("Lokun", "Lokun\u2026")),
     "studies.sources.close: a study label stays within Latin-1"),
    ("is", change("studies.sources.open", lambda l: l.replace('"Opnun"', '"Opnun "')),
     "studies.sources.open: a study label has no blank"),
    ("is", change("strategyChat.connect.openKeys", lambda l: l.replace("OpenRouter-", "OpenRouter")),
     "strategyChat.connect.openKeys: OpenRouter joins an Icelandic word"),
    ("is", drop("ticket.contractCount[one]"), "ticket.contractCount: the form one is missing"),
    ("is", change("strategy.backtest.dayCount[other]", lambda l: l.replace("daga", "dagar")),
     'strategy.backtest.dayCount[other]: reads "{count} daga"'),
    ("is", text("chart.interval.count", "Bil"),
     'chart.interval.count: gives the text of chart.interval.tooltip: "Tímabil"'),
    # Russian
    ("ru", drop("ticket.contractCount[few]"), "ticket.contractCount: the form few is missing"),
    ("ru", text("ticket.closing", "Закрытие..."), "ticket.closing: three full stops"),
    ("ru", text("quote.bidLabel", "Бид\u00a0"), "quote.bidLabel: a non-breaking or thin space"),
    ("ru", text("search.noMatch", 'По запросу \\"{query}\\" ничего не найдено.'),
     "search.noMatch: a straight or curly double quote"),
    ("ru", text("macWindow.title", "{symbol}—PloverMint"), "macWindow.title: the em dash needs a space on each side"),
    ("ru", text("chat.hint", "Напиши в зал, если ты хочешь"), "chat.hint: the familiar singular"),
    ("ru", text("ticket.flatten", "Закрыть все, еще раз"), "'еще' is written with ё"),
    ("ru", text("trail.summary", "старт {start}, шаг {step}, трейлинг {trail}, {when}"),
     "trail.summary: the parameters stand in the order start, step, trail, when"),
    # Simplified Chinese
    ("zh-Hans", text("journal.loading", "加载中..."), "journal.loading: three full stops"),
    ("zh-Hans", text("search.noMatch", "没有与「{query}」匹配的代码。"),
     "search.noMatch: a straight double quote or a corner bracket"),
    ("zh-Hans", text("chat.reported", "已举报！"), "chat.reported: an exclamation mark"),
    ("zh-Hans", text("trail.paused", "已暂停： {reason}"), "trail.paused: a space beside full-width punctuation"),
    ("zh-Hans", text("strategyChat.title", "AI聊天"), "strategyChat.title: Han characters touch Latin letters"),
    ("zh-Hans", text("settings.title", "您的设置"), "settings.title: 您"),
    ("zh-Hans", text("journal.dayTitle", "{day}日{month}{year}年 {weekday}"),
     "journal.dayTitle: the date runs day, month, year"),
    ("zh-Hans", put(r"^chart\.interval\.ticks\[other\]", 'chart.interval.ticks[one] = "{n} 跳"',
                    'chart.interval.ticks[other] = "{n} 跳"'), "has no category one"),
    ("zh-Hans", text("ticket.contractCount[other]", "{count} 张"),
     'ticket.contractCount[other]: a count of contracts ends " 张合约"'),
    # Traditional Chinese
    ("zh-Hant", text("journal.loading", "載入中..."), "journal.loading: three full stops"),
    ("zh-Hant", text("search.noMatch", "沒有符合\u201c{query}\u201d的代號。"), "search.noMatch: a double quotation mark"),
    ("zh-Hant", text("strategy.trades.why", "為什麼?"),
     "strategy.trades.why: an exclamation mark or a half-width question mark"),
    ("zh-Hant", text("trail.paused", "已暫停： {reason}"), "trail.paused: a space beside full-width punctuation"),
    ("zh-Hant", put(r"^journal\.tradeCount\[other\]", 'journal.tradeCount[other] = "{count} 筆交易，共30天"'),
     "Han characters touch Latin letters or digits"),
    ("zh-Hant", text("profile.dayTrades", "{trades}·{won}"), "profile.dayTrades: the middle dot needs one space on each side"),
    ("zh-Hant", text("settings.savedOnDevice", "儲存在這部裝置上"), "settings.savedOnDevice: ends with 。 exactly where"),
    ("zh-Hant", text("settings.title", "您的設定"), "settings.title: 您"),
    ("zh-Hant", text("ticket.contractCount[other]", "{count} 口"),
     'ticket.contractCount[other]: a count of contracts ends " 口合約"'),
    ("zh-Hant", text("ticket.units", "單位"), 'ticket.quickQty.quantity: gives the text of ticket.units: "單位"'),
    ("zh-Hant", text("accountStrip.waiting", "正在等待第一份帳戶快照"), 'accountStrip.waiting: reads "等待第一份帳戶快照"'),
    # Japanese
    ("ja", text("journal.loading", "読み込み中..."), "journal.loading: three full stops"),
    ("ja", text("chat.reported", "報告しました！"), "chat.reported: an exclamation mark"),
    ("ja", text("listing.tickerHint", "2–5文字"), "listing.tickerHint: a range is written with the wave dash"),
    ("ja", text("trail.description", "{how}，{when}"), "trail.description: a full-width comma or percent sign"),
    ("ja", text("quote.bidLabel", "買気配\u3000"), "quote.bidLabel: an ideographic, no-break or thin space"),
    ("ja", text("status.secondsAgo", "{n}秒前（１）"), "status.secondsAgo: full-width digits or letters"),
    ("ja", text("studies.alma.name", "アルノー\u00b7ルグー移動平均"),
     "studies.alma.name: a study name joins its words with the katakana middle dot"),
    ("ja", text("chart.takeProfit", "TP"), "chart.takeProfit: a bracket tag of the chart is a Japanese word"),
    ("ja", text("strategyChat.chips.capText", "最大で "),
     "strategyChat.chips.capText: a chip text that the user completes ends in は, with no blank"),
    # Korean
    ("ko", text("journal.loading", "불러오는 중..."), "journal.loading: three full stops"),
    ("ko", text("listing.delistTitle", "{symbol}을 상장폐지할까요?"),
     "listing.delistTitle: the particle '을' after a placeholder is written as a pair"),
    ("ko", put(r"^chart\.interval\.ticks\[other\]", 'chart.interval.ticks[one] = "{n}틱"',
               'chart.interval.ticks[other] = "{n}틱"'), "has no category one"),
    ("ko", text("strategyChat.chips.whySkipText", "내 봇이 건너뛴 이유: "),
     'strategyChat.chips.whySkipText: a chip text that the user completes ends in "? "'),
    ("ko", change("strategy.rules.targetOtherwise", lambda l: l.replace(" (그 외 부분은 {tf} 봉)", "(그 외 {tf} 봉)")),
     'strategy.rules.targetOtherwise: a rule sentence names its timeframe last, as "(그 외 부분은 {tf} 봉)"'),
    ("ko", change("strategy.rules.addOwnBars", lambda l: l.replace(", 최대 {times}회", "(최대 {times}회)")),
     "strategy.rules.addOwnBars: an OwnBars rule sentence names no timeframe"),
    ("ko", text("chart.buyChip", "매수 주문"), 'chart.buyChip: gives the text of chart.buy: "매수"'),
    # Danish
    ("da", text("journal.loading", "Indlæser..."), "three full stops"),
    ("da", text("push.strategyRefusedTitle", "Din bot's ordrer blev afvist"), "a genitive with an apostrophe"),
    ("da", text("settings.chat.mutedHint", "Tavs: Deres beskeder er skjult."), "formal address"),
    ("da", drop("trades.count[one]"), "trades.count: the form one is missing"),
    ("da", text("positions.atrNow", "ATR {atr}"), 'positions.atrNow: begins "; "'),
    ("da", text("accountStrip.waiting", "Venter på det første kontobillede"),
     'accountStrip.waiting: gives the text of bottomPane.waitingForAccount: "Venter på det første '
     'kontoøjebliksbillede"'),
    # Finnish
    ("fi", text("journal.loading", "Ladataan..."), "three full stops"),
    ("fi", text("strategyChat.chips.contractsText", "Käy kauppaa sopimuksilla "),
     'strategyChat.chips.contractsText: reads "Käy kauppaa "'),
    ("fi", text("settings.notifications.rankHint", "Nousit päivän top 10een."), "a case ending glued"),
    ("fi", text("ladder.volumeTooltip", "Vaihto kullakin hinnalla klo 00.00 UTCsta"), "a case ending glued"),
    ("fi", drop("ranks.trades[other]"), "the 'other' form is missing"),
    ("fi", text("ticket.quickQty.quantity", "Yksiköt"),
     'ticket.quickQty.quantity: gives the text of ticket.units: "Määrä"'),
    ("fi", text("strategyChat.creditsOut", "OpenRouter-tililtäsi ovat loppuneet krediitit. Lisää krediittejä "
                "osoitteessa"),
     "strategyChat.creditsOut: stops short: the English text ends a sentence here"),
    # Norwegian
    ("nb", text("journal.loading", "Laster inn..."), "three full stops"),
    ("nb", text("journal.loading", "Laster inn…"), "a trailing ellipsis without a blank"),
    ("nb", drop("ranks.trades[one]"), "ranks.trades: the form one is missing"),
    ("nb", text("chart.axisSellLimit", "KJØP LMT {price}"),
     "chart.axisSellLimit: reads as chart.axisBuyLimit does, though the two say opposite things"),
    ("nb", text("phone.sheets.tickHigher", "{field} én tick lavere"),
     "phone.sheets.tickHigher: a higher label carries the word for lower (lavere)"),
    ("nb", text("floor.orderType.stop", "marked"),
     "floor.orderType.stop: reads as floor.orderType.market does: each order kind is its own word"),
    ("nb", text("trail.trailing", "Trekker"), 'trail.trailing: stays the English text "Trailing"'),
    # Portuguese
    ("pt", text("journal.loading", "Carregando..."), "three full stops"),
    ("pt", text("username.status.alreadyNamed", "Tu já tens um nome."), "the address is você"),
    ("pt", text("username.label", "Nome de utilizador"), "a European Portuguese word"),
    ("pt", drop("trades.count[many]"), "trades.count: the form many is missing"),
    ("pt", text("studies.atr.plots.atr", "Average True Range"),
     'studies.atr.plots.atr: an abbreviation stays as in English: "ATR"'),
    ("pt", text("studies.sma.plots.ma", "MA"), 'studies.sma.plots.ma: an abbreviation stays as in English: "MM"'),
    ("pt", text("studies.bop.plots.bop", "Balanço de Poder"),
     'studies.bop.plots.bop: every label "Plot" reads alike, here "Gráfico"'),
    ("pt", text("trail.trailBy", "Distância do trailing"),
     'trail.trailBy: gives the text of trail.distance: "Distância"'),
    # Swedish
    ("sv", text("journal.loading", "Läser in..."), "three full stops"),
    ("sv", text("positions.trailPaused", "{state} - klicka"), "a spaced hyphen"),
    ("sv", text("settings.notifications.rank", "Dagens 'topp 10'"), "a quotation mark or apostrophe"),
    ("sv", drop("trades.count[one]"), "trades.count: the form one is missing"),
    ("sv", text("strategy.pending.detail", "v{version} är sparad och tar över vid nästa ombalansering. Till dess "
                "handlar boten v{trading}."),
     "strategy.pending.detail: {trading} stands 2 times in the English text, and as often here"),
    ("sv", text("category.runtimes", "Körmiljöer"), 'category.runtimes: stays the English text "Runtimes"'),
    ("sv", text("chart.interval.sections.ranges", "Ranges"), "chart.interval.sections.ranges: the English text "
     "unchanged, where Swedish keeps only its listed plain texts as in English"),
]

# Every language but English names the sides of an order with its own words.
LANGUAGE_CASES += [(tag, copied("chart.buyChip", "chart.sellChip"),
                    "chart.sellChip: a sell label carries the word for buy") for tag in TAGS if tag != "en"]
# A language of another script keeps only its listed texts outside the studies in English.
LANGUAGE_CASES += [(tag, text("settings.title", "Settings"),
                    "settings.title: the English text unchanged, where the language keeps only its listed texts")
                   for tag in ("he", "ar", "hi", "ru", "zh-Hans", "zh-Hant", "ja", "ko")]

CASES += [Case(tag, edit, expect) for tag, edit, expect in LANGUAGE_CASES]


class CheckToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = {tag: shipped(tag) for tag in TAGS if not ARGS.tag or tag in ARGS.tag or tag == "en"}

    def check(self, case):
        lines = case.edit(list(self.tables[case.tag]))
        english = CHECK.English({}, {}) if case.alone else ENGLISH
        if case.extra is None:  # checked as written, complete or not
            options = ()
        else:
            options = case.extra or (() if case.tag == "en" else ("--require-complete", case.tag))
        return run_check(case.tag, lines, english, options)

    def test_every_case(self):
        for case in CASES:
            if ARGS.tag and case.tag not in ARGS.tag:
                continue
            with self.subTest(tag=case.tag, expect=str(case.expect)):
                failed, out = self.check(case)
                self.assertEqual(failed, not case.passes, out[-3000:])
                if isinstance(case.expect, re.Pattern):
                    self.assertRegex(out, case.expect)
                else:
                    self.assertIn(case.expect, out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--tables", required=True)
    parser.add_argument("--plural-categories", required=True)
    parser.add_argument("--tag", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    found = importlib.util.spec_from_file_location("check", ARGS.check)
    CHECK = importlib.util.module_from_spec(found)
    found.loader.exec_module(CHECK)
    SCHEMA = CHECK.read_schema(ARGS.schema)
    CATEGORIES = CHECK.plural_categories(ARGS.plural_categories, ARGS.tag or list(TAGS))
    ENGLISH = CHECK.read_english(os.path.join(ARGS.tables, "en.txt"))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
