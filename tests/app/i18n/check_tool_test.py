#!/usr/bin/env python3
"""The table check, run in this process on edited copies of the shipped tables: each case breaks
a table one way (or keeps it) and names what the check must say.

    check_tool_test.py --check check.py --schema keys.schema --tables TABLES --plural-categories PROGRAM
                       --build-options CMAKE_FILE [--tag TAG ...]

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
    passing("en", expect=re.compile(r"en: ok; \d+ of 2625 keys translated")),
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
    # Another language quotes the English constants (the Italian table does); alone it has none.
    passing("it", expect="it: ok;", extra=None),
    Case("it", kept, "} is no constant of the table", alone=True),
    Case("en", text("common.zld", "ZLD}"), "a brace outside a {name} placeholder"),
    Case("en", text("common.zld", ""), "common.zld: the text is empty"),
    Case("en", put(r"^common\.zld ", 'common.zld[other] = "ZLD"'), "is not a plural text"),
    Case("en", put(r"^common\.zld ", "common.zld = ZLD"), "not a valid quoted string"),
    # Every language writes the ellipsis as one character.
    *(Case(tag, text("settings.title", "Settings..."), 'settings.title: three full stops') for tag in TAGS),
    # A complete table gives every plural form.
    Case("de", drop("ticket.contractCount[one]"), "ticket.contractCount: the form one is missing"),
]

def one_more(tag, key, written, counts):
    """A case per count of a language's marks or words: the key's text, which holds none of them,
    written with one more (mark, what the count is, how many texts hold it)."""
    return [(tag, text(key, written + mark), f"{what}: {n + 1} texts hold it, where the language writes it in {n}")
            for mark, what, n in counts]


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
    ("de", text("strategy.today.replay.gap", "Lücke"), 'strategy.today.replay.gap: reads "Differenz"'),
    # How many texts say "Bitte", hold the ellipsis, quote, hold an apostrophe, " · " or " - ", or keep ZLD.
    *one_more("de", "settings.title", "Einstellungen", (
        (" Bitte", '"Bitte"', 14), ("…", "the ellipsis", 39), (" „Allgemein“", "German quotation marks", 4),
        (" '{year}", "the apostrophe", 2), (" · Allgemein", 'the separator " · "', 25),
        (" - Allgemein", "the spaced hyphen", 7), (" ZLD", '"ZLD"', 4))),
    ("de", text("heatmap.captionDesktop", "Größe nach heute gehandeltem Wert, Farbe nach Änderung seit 00:00 UTC."),
     'heatmap.captionDesktop: begins "Größe nach heutigem Handelsvolumen,"'),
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
    # The texts kept in English, exactly those its lists name (the study texts among them), and the
    # templates in the English order.
    ("de", text("chart.live", "Echtzeit"), 'chart.live: stays the English text "Live", as the language lists it'),
    ("de", text("settings.title", "Settings"),
     "settings.title: the English text unchanged, though the language keeps only its listed texts in English"),
    ("de", text("studies.rsi.short", "RSI-Index"), 'studies.rsi.short: stays the English text "RSI"'),
    ("de", text("studies.bb.name", "Bollinger Bands"), "studies.bb.name: the English text unchanged"),
    ("de", text("ticket.sizeOfMax", "max. {max}: {pct}"),
     "ticket.sizeOfMax: the parameters stand in the order max, pct, not pct, max (the English order)"),
    # French
    ("fr", text("floor.extraTarget", "objectif en trop\u202f: inverserait la position si les deux sont exécutés"),
     'floor.extraTarget: reads "objectif en trop\u202f: retournerait la position'),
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
    ("fr", text("appearance.textSize.larger", "Plus grande"), 'appearance.textSize.larger: reads "Très grand"'),
    ("fr", text("push.orderBoughtTitle", "Achat {symbol} exécuté"),
     'push.orderBoughtTitle: a push title that names a contract begins "{symbol}\u202f: "'),
    # How many texts hold the marks, signs and kept words that the French texts count.
    *one_more("fr", "settings.title", "Réglages", (
        ("\u202f:", "the narrow no-break space", 180), (" '{year}", "the straight apostrophe", 1),
        (" «\u202fa\u202f»", "guillemets", 4), ("…", "the ellipsis", 39), (" · a", 'the separator " · "', 25),
        (" → a", "the arrow →", 8), (" › a", "the angle ›", 3), (" ↑↓", "the arrow keys ↑↓", 1),
        (" — a", "the em dash", 5), (" 1 – 2", "the en dash", 1), (" - a", "the spaced hyphen", 4),
        (" {percent} %", 'a percentage "{percent} %"', 9), (" ×", "the multiplication sign", 9),
        (" ≈", "the sign ≈", 3), (" ≥", "the signs ≥ and ≤", 2), (" n° 1", 'the rank "n°"', 27),
        ("\u00a0a", "the no-break space", 1), (" UTC", '"UTC"', 15), ("\\na", "a line break", 3),
        (" tu", '"tu"', 2), (" take profit", '"take profit"', 35), (" stop loss", '"stop loss"', 32),
        (" bot", '"bot"', 71), (" trader", '"trader" and its forms', 33), (" tick", '"tick"', 24),
        (" ticker", '"ticker"', 7), (" bracket", '"bracket"', 10), (" spread", '"spread"', 3), (" P&L", '"P&L"', 14),
        (" chat", '"chat"', 18), (" e-mail", '"e-mail"', 13), (" top 10", '"top 10"', 7),
        (" plovermint", '"plovermint"', 9), (" PloverMint", '"PloverMint"', 15), (" ZLD", '"ZLD"', 4))),
    # The French lists of texts kept in English hold both ways, in the areas and in the study texts; a
    # plural form that English lacks ("many") is not compared.
    ("fr", text("chart.footprint.cluster", "Grappe"),
     'chart.footprint.cluster: stays the English text "Cluster", as the language lists it'),
    ("fr", text("quote.versus", "vs"), "quote.versus: the English text unchanged, though the language keeps only"),
    ("fr", text("studies.ao.name", "Oscillateur génial"),
     'studies.ao.name: stays the English text "Awesome Oscillator", as the language lists it'),
    ("fr", text("studies.rsi.name", "Relative Strength Index"), "studies.rsi.name: the English text unchanged"),
    ("fr", change("trail.ticks[one]", lambda l: l.replace('"{count} tick"', '"{count} graduation"')),
     'trail.ticks[one]: stays the English text "{count} tick", as the language lists it'),
    # Its one reordered template, and the areas whose other templates keep the English order.
    ("fr", text("orders.cancelOrderTooltip", "Annuler l’ordre {symbol} {type} à {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not type, symbol, price"),
    ("fr", text("alerts.takeProfitSet", "Take profit placé à {price} sur {symbol}"),
     "alerts.takeProfitSet: the parameters stand in the order price, symbol, not symbol, price (the English order)"),
    # Spanish
    ("es", text("settings.title", "Ajustes..."), "an ellipsis is the one character"),
    ("es", text("settings.title", "Cerrar sesión?"), 'without its opening "¿"'),
    ("es", text("settings.title", "Hecho!"), 'without its opening "¡"'),
    ("es", text("settings.title", "Su cuenta, usted"), 'the Spanish texts say "tú"'),
    ("es", text("settings.title", "P&L del día"), 'P&L is "PyG" in Spanish'),
    ("es", text("settings.title", "Chat con AI"), 'AI is "IA" in Spanish'),
    ("es", text("settings.title", "Hasta el 5%"), "a number and % are parted by a space"),
    ("es", text("chart.types.tpo", "Oportunidad de precio en el tiempo"),
     'chart.types.tpo: stays the English text "Time price opportunity", as the language lists it'),
    ("es", text("common.ok", "OK"), "common.ok: the English text unchanged, though the language keeps only"),
    ("es", text("studies.mgd.name", "Dinámica de McGinley"),
     'studies.mgd.name: stays the English text "McGinley Dynamic", as the language lists it'),
    ("es", text("studies.rsi.name", "Relative Strength Index"), "studies.rsi.name: the English text unchanged"),
    ("es", text("orders.cancelOrderTooltip", "Cancelar orden de {symbol} {type} a {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not type, symbol, price"),
    ("es", text("phone.sheets.moveLegTitle", "Mover {symbol} {leg} · {side} {quantity}"),
     "phone.sheets.moveLegTitle: the parameters stand in the order symbol, leg, side, quantity, not leg, symbol, side, "
     "quantity"),
    ("es", text("heatmap.captionDesktop", "Tamaño según el valor negociado hoy. Haz clic para operarlo."),
     'heatmap.captionDesktop: ends "Haz clic en una casilla para operarla."'),
    # Italian
    ("it", text("settings.title", "Impostazioni..."), "an ellipsis is the one character"),
    ("it", text("settings.title", "Impostazioni ?"), "a blank before ? ! : or ;"),
    ("it", text("settings.title", "Impostazioni\u00a0app"), "a no-break, narrow or thin space"),
    ("it", text("settings.title", "E' pronto"), "an accented capital is one letter"),
    ("it", text("settings.title", "Chat con l’IA"), "Italian writes the straight one"),
    ("it", text("settings.title", "Chat AI"), 'AI is "IA" in Italian'),
    ("it", text("settings.title", "Impostazioni →"), "stands in a text exactly when the English text has it"),
    # The texts kept in English are exactly the listed ones, study texts included, and only the listed
    # template leaves the English order.
    ("it", text("chart.compactUnits.million", "Mln"), 'chart.compactUnits.million: stays the English text "M"'),
    ("it", text("studies.sma.short", "MMS"), 'studies.sma.short: stays the English text "MA"'),
    ("it", text("strategy.backtest.killMarker", "Kill switch"),
     "strategy.backtest.killMarker: the English text unchanged, though the language keeps only its listed texts"),
    ("it", text("studies.hl52.short", "52W High/Low"), "studies.hl52.short: the English text unchanged"),
    ("it", text("orders.cancelOrderTooltip", "Annulla l'ordine su {symbol} {type} a {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not type, symbol, price (as the language writes it)"),
    ("it", text("alerts.opened", "{price}: {head}"),
     "alerts.opened: the parameters stand in the order price, head, not"),
    ("it", text("strategyChat.settings.limitDaily", "{remaining} rimasti su {limit} oggi"),
     'strategyChat.settings.limitDaily: reads "Restano {remaining} su {limit} oggi"'),
    # How many texts elide with the straight apostrophe and name the AI "IA".
    ("it", change("strategyTrading.explain.thisTrade", lambda l: l.replace("Quest'operazione", "Questa operazione")),
     "the straight apostrophe: 98 texts hold it, where the language writes it in 99"),
    ("it", text("category.models", "Modelli di intelligenza artificiale"), '"IA": 17 texts hold it'),
    # How many texts join two parts with " - ", hold an accented capital or keep a name or a loanword.
    *one_more("it", "settings.title", "Impostazioni", (
        (" - generali", "the hyphen-minus between blanks", 7), (" È", "an accented capital", 3),
        (" PloverMint", '"PloverMint"', 15), (" plovermint", '"plovermint"', 9), (" ZLD", '"ZLD"', 4),
        (" KESTRAVON", '"KESTRAVON"', 1), (" OpenRouter", '"OpenRouter"', 30), (" GitHub", '"GitHub"', 16),
        (" Apple", '"Apple"', 6), (" Google", '"Google"', 5), (" del trailing", '"trailing"', 34),
        (" del bot", '"bot"', 71), (" del backtest", '"backtest"', 26), (" del tick", '"tick"', 24),
        (" della watchlist", '"watchlist"', 15), (" di trading", '"trading"', 15), (" P&L", '"P&L"', 14),
        (" del trader", '"trader"', 5))),
    ("it", copied("studies.sources.high", "studies.pc.plots.highest"),
     "the study texts are 445 different texts, where the language writes 446"),
    ("it", copied("studies.bb.name", "studies.bb.short"),
     "29 studies give their short name as their full name, where the language writes 28"),
    # Hebrew
    ("he", change("common.ok", lambda l: l.replace('"א', '"\\u200fא')), "common.ok: a direction mark (U+200F)"),
    ("he", change("journal.windowLocal", lambda l: l.replace("\\u200f", "")),
     "journal.windowLocal: needs exactly one U+200F"),
    ("he", change("settings.title", lambda l: l[:-1] + '\\u202b"'), "settings.title: the bidirectional control U+202B"),
    ("he", change("settings.emails.sentTo", lambda l: l.replace("אל {", "אל ב\u05be{")),
     "settings.emails.sentTo: a maqaf before a parameter"),
    ("he", change("username.status.rules", lambda l: l.replace("\\u200e- ", "-\\u200e ")),
     "username.status.rules: the direction mark stands in its place"),
    ("he", drop("chart.interval.hours[two]"), "chart.interval.hours: the form two is missing"),
    ("he", change("signIn.notConfigured", lambda l: l.replace("או \\u200e{@", "או {@")),
     "signIn.notConfigured: needs exactly two U+200E"),
    ("he", change("signIn.notConfigured",
                  lambda l: l.replace("או \\u200e{@googleClientIdOption}", "או \\u200ePLOVERMINT_GOOGLE_CLIENT_ID")),
     "signIn.notConfigured: the direction mark stands in its place"),
    # The texts kept in English, exactly those its lists name; a study text exactly where it holds
    # no Hebrew letter. The templates in the Hebrew order, exactly those it names.
    ("he", text("settings.title", "Settings"),
     "settings.title: the English text unchanged, though the language keeps only its listed texts in English"),
    ("he", text("trail.suffixAtr", "×אי-טי-אר"),
     'trail.suffixAtr: stays the English text "×ATR", as the language lists it'),
    ("he", text("studies.aroon.name", "Aroon Indicator"),
     'studies.aroon.name: a study text without a Hebrew letter stays the English text "Aroon"'),
    ("he", text("studies.ac.short", "אי-סי"),
     "studies: 196 texts equal their English text, where Hebrew keeps 197"),
    ("he", text("phone.orders.legTitle", "{symbol} {leg}"),
     "phone.orders.legTitle: the parameters stand in the order symbol, leg, not leg, symbol (as the language "
     "writes it)"),
    ("he", text("chat.event.rankEntered", "במקום #{rank} נכנס {handle} לטופ 10 של היום"),
     "chat.event.rankEntered: the parameters stand in the order rank, handle, not handle, rank (the English order)"),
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
    # The plain texts and the phone's templates kept in English, exactly those its lists name; a
    # study text exactly where it holds no Arabic letter, and a short name that is the study's name
    # exactly in the listed studies. The templates in the Arabic order.
    ("ar", text("settings.title", "Settings"),
     "settings.title: the English text unchanged, though the language keeps only its listed texts in English"),
    ("ar", text("trail.suffixTimes", "مرة"),
     'trail.suffixTimes: stays the English text "×", as the language lists it'),
    ("ar", text("phone.orders.countBySymbol", "{symbol}: {count} أوامر"),
     'phone.orders.countBySymbol: stays the English text "{symbol}: {count}", as the language lists it'),
    ("ar", text("studies.atr.name", "True Range Average"),
     'studies.atr.name: a study text without an Arabic letter stays the English text "Average True Range"'),
    ("ar", text("studies.ac.short", "م ت"), "studies: 163 texts equal their English text, where Arabic keeps 164"),
    ("ar", copied("studies.env.name", "studies.env.short"),
     "studies.env.short: the short name differs from the study's"),
    ("ar", text("studies.vol.short", "حجم"), "studies.vol.short: the short name is the study's name"),
    ("ar", text("orders.cancelOrderTooltip", "إلغاء أمر على {symbol} {type} بسعر {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not type, symbol, price"),
    # How many texts hold the Arabic comma, the colon, guillemets, the tatweel and the diacritics.
    *(("ar", edit, message) for edit, message in (
        (text("settings.title", "الإعدادات، العامة"),
         "the Arabic comma: 149 texts hold it, where the language writes it in 148"),
        (change("shell.signOutFailed", lambda l: l.replace("\u060c", ":")), "the colon: 139 texts hold it"),
        (change("strategy.panel.doesNotCheck", lambda l: l.replace("تبويب النص", "«النص»")),
         "guillemets: 8 texts hold it, where the language writes it in 7"),
        (change("trail.dialogTitle", lambda l: l.replace("على {symbol}", "لـ {symbol}")),
         "the tatweel: 31 texts hold it"),
        (change("quote.changeLabel", lambda l: l.replace("التغير", "التغيّر")), "diacritics: 410 texts hold it"),
    )),
    *one_more("ar", "settings.title", "الإعدادات", (
        (" 2", "Western digits", 131), (" X", "Latin letters", 403), ("؛", "the Arabic semicolon", 28),
        ("؟", "the Arabic question mark", 26), (".", "the full stop", 277), ("…", "the ellipsis", 39),
        (" · العامة", "the middle dot", 25), (" → العامة", "the arrow →", 8), (" › العامة", "the angle ›", 3),
        (" ↑↓", "the arrow keys ↑↓", 1), (" — العامة", "the em dash", 5), (" 1–2", "the en dash", 2),
        (" - العامة", 'the spaced hyphen " - "', 8), ("\\nالعامة", "a line break", 3),
        (" PloverMint", '"PloverMint"', 15), (" plovermint", '"plovermint"', 9), (" ZLD", '"ZLD"', 4),
        (" OpenRouter", '"OpenRouter"', 30), (" GitHub", '"GitHub"', 16), (" Apple", '"Apple"', 6),
        (" Google", '"Google"', 5), (" Sentry", '"Sentry"', 1), (" ATR", '"ATR"', 23), (" UTC", '"UTC"', 15))),
    # How many different texts the study texts are, and how many studies repeat their full name as short name.
    ("ar", copied("studies.sources.high", "studies.pc.plots.highest"),
     "the study texts are 430 different texts, where the language writes 431"),
    ("ar", copied("studies.atr.name", "studies.atr.short"),
     "37 studies give their short name as their full name, where the language writes 36"),
    # Hindi
    ("hi", change("bottomPane.positions", lambda l: l.replace("\u091c\u093c", "\u095b")),
     "bottomPane.positions: a precomposed nukta letter"),
    ("hi", change("journal.windowUtc", lambda l: l.replace("24", "\u0968\u096a")), "journal.windowUtc: a Devanagari digit"),
    ("hi", change("settings.savedOnDevice", lambda l: l.replace("\u0964", ".")),
     "settings.savedOnDevice: the English text ends in a full stop"),
    ("hi", change("settings.title", lambda l: l[:-1] + '\u0964"'), "settings.title: ends in the danda"),
    ("hi", change("settings.title", lambda l: l[:-1] + '!"'), "settings.title: an exclamation mark"),
    ("hi", change("settings.title", lambda l: l[:-1] + "'\""), "settings.title: an apostrophe"),
    ("hi", drop("chart.interval.hours[one]"), "chart.interval.hours: the form one is missing"),
    # The texts kept in English, exactly those its lists name (a study label among them), and the
    # templates in the Hindi order, exactly those it names.
    ("hi", change("shell.deleteConfirmWord", lambda l: l.replace('"delete"', '"डिलीट"')),
     'shell.deleteConfirmWord: stays the English text "delete", as the language lists it'),
    ("hi", text("strategyEditor.kinds.input", "इनपुट"),
     'strategyEditor.kinds.input: stays the English text "input", as the language lists it'),
    ("hi", text("studies.macd.plots.macd", "एमएसीडी"),
     'studies.macd.plots.macd: stays the English text "MACD"'),
    ("hi", text("chart.types.kagi", "Kagi"), "chart.types.kagi: the English text unchanged, though the language keeps "
     "only its listed texts in English"),
    ("hi", text("studies.rsi.name", "Relative Strength Index"), "studies.rsi.name: the English text unchanged"),
    ("hi", text("alerts.turned", "{head}{pnl}; अब {position} {price} पर"),
     "alerts.turned: the parameters stand in the order head, pnl, position, price, not head, pnl, price, position "
     "(as the language writes it)"),
    ("hi", text("alerts.opened", "{price} पर {head}"),
     "alerts.opened: the parameters stand in the order price, head, not head, price (the English order)"),
    ("hi", text("strategyChat.tools.backtestSimulated", "{summary} (सिम्युलेटेड इतिहास)"),
     'strategyChat.tools.backtestSimulated: reads "{summary} (सिम्युलेटेड हिस्ट्री)"'),
    # A button or command that buys or sells is the imperative, the side as a label the noun.
    ("hi", text("orders.buy", "खरीदें"),
     'the buy command "खरीदें": 7 texts hold it, where the language writes it in 6'),
    ("hi", text("macMenu.sell", "बिक्री"),
     'the sell label "बिक्री": 13 texts hold it, where the language writes it in 12'),
    # The glossary's words keep their nukta, and a question mark stands where the English text has one.
    ("hi", text("positions.takeProfit", "टेक प्रॉफिट"), 'positions.takeProfit: writes "प्रॉफ़िट" without its nukta'),
    ("hi", text("chat.title", "फ्लोर चैट"), 'chat.title: writes "फ़्लोर" without its nukta'),
    ("hi", text("journal.week", "हफ्ता"), 'journal.week: writes "हफ़्ता" without its nukta'),
    ("hi", text("strategy.panel.waiting", "एंट्री का इंतजार"), 'strategy.panel.waiting: writes "इंतज़ार" without its nukta'),
    ("hi", text("shell.deleteTitle", "अपना अकाउंट डिलीट करें।"),
     "shell.deleteTitle: a question mark stands where the English text has one, and only there"),
    ("hi", text("strategy.saveNote", "यह बदलाव क्यों (वैकल्पिक)"),
     "strategy.saveNote: a question mark stands where the English text has one, and only there"),
    # How often each nukta letter stands, the danda joins two sentences, and texts end in "?".
    ("hi", text("settings.title", "फ़ीज़ सेटिंग्स"), 'the nukta letter "ज़": it stands 214 times, where the language '
     "writes it 213 times"),
    ("hi", text("studies.sources.close", "क्लोज"), 'the nukta letter "ज़": it stands 212 times'),
    ("hi", text("settings.title", "फ़्लोर की सेटिंग्स"), 'the nukta letter "फ़": it stands 192 times'),
    ("hi", text("settings.title", "बड़ी सेटिंग्स"), 'the nukta letter "ड़": it stands 63 times'),
    ("hi", text("settings.title", "पढ़ी सेटिंग्स"), 'the nukta letter "ढ़": it stands 9 times'),
    ("hi", text("settings.savedOnDevice", "इस डिवाइस पर। सेव किया गया।"),
     "a danda and a blank between two sentences: it stands 111 times, where the language writes it 110 times"),
    # How many texts end with the danda, hold a mark, a word for "last" or "try again", or keep a Latin name.
    *one_more("hi", "settings.title", "सेटिंग्स", (
        ("।", "a text ending with the danda", 260), ("…", "the ellipsis", 39), (" — खोलें", "the em dash", 5),
        (" '{year}", "the apostrophe", 1), (" कृपया", '"कृपया"', 14), (" आखिरी", '"आखिरी"', 3),
        (" आख़िरी", '"आख़िरी"', 3), (" ख़ास", 'the nukta letter "ख़"', 3), (" फिर कोशिश करें", '"फिर कोशिश करें"', 15),
        (" फिर से कोशिश करें", '"फिर से कोशिश करें"', 16), (" PloverMint", '"PloverMint"', 15),
        (" plovermint", '"plovermint"', 9), (" ZLD", '"ZLD"', 4), (" KESTRAVON", '"KESTRAVON"', 1),
        (" OpenRouter", '"OpenRouter"', 30), (" GitHub", '"GitHub"', 16), (" Apple", '"Apple"', 6),
        (" Google", '"Google"', 5), (" Sentry", '"Sentry"', 1), (" P&L", '"P&L"', 14), (" ATR", '"ATR"', 23),
        (" TP", '"TP"', 4), (" SL", '"SL"', 4), (" AI", '"AI"', 18), (" UTC", '"UTC"', 15))),
    *one_more("hi", "studies.sources.close", "क्लोज़", (
        *((f" {name}", f'the study abbreviation "{name}"', n) for name, n in (
            ("EMA", 43), ("MA", 33), ("SMA", 10), ("RSI", 9), ("ROC", 7), ("WMA", 6), ("ADX", 5), ("VWMA", 5),
            ("SMMA", 4), ("VWAP", 4), ("RMA", 3), ("MACD", 3), ("BB", 3))),
        (" X", "study texts with Latin letters", 266))),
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
    # The plain texts kept in English, exactly those its lists name (the study texts among them),
    # and the templates whose order the texts name.
    ("is", text("settings.title", "Settings"),
     "settings.title: the English text unchanged, though the language keeps only its listed texts in English"),
    ("is", text("chart.types.kagi", "Kagí"),
     'chart.types.kagi: stays the English text "Kagi", as the language lists it'),
    ("is", text("studies.macd.name", "MACD-vísir"), 'studies.macd.name: stays the English text "MACD"'),
    ("is", text("studies.rsi.name", "Relative Strength Index"), "studies.rsi.name: the English text unchanged"),
    ("is", text("settings.admin.changedBy", "Síðast breytt {date} {time} af {handle}."),
     "settings.admin.changedBy: the parameters stand in the order date, time, handle, not handle, date, time"),
    # Russian
    ("ru", text("studies.vol.name", "Объем"),
     "study texts with the letter ё: 20 texts hold it, where the language writes it in 21"),
    ("ru", text("studies.sources.close", "Close"),
     "study texts without a Cyrillic letter: 169 texts hold it, where the language writes it in 168"),
    ("ru", text("settings.title", "Настройки - общие"), "the spaced hyphen: 1 texts hold it, where the language writes it in 0"),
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
    # Russian: the listed texts stay English, plain, with parameters and in the studies, and no others.
    ("ru", text("chart.live", "Онлайн"), 'chart.live: stays the English text "Live", as the language lists it'),
    ("ru", text("quote.change", "{change} ({pct}) за день"), 'quote.change: stays the English text "{change} ({pct})"'),
    ("ru", text("settings.title", "Settings"),
     "settings.title: the English text unchanged, though the language keeps only its listed texts"),
    ("ru", text("studies.atr.plots.atr", "АТР"), 'studies.atr.plots.atr: stays the English text "ATR"'),
    ("ru", text("studies.kst.name", "Индикатор KST"), 'studies.kst.name: stays the English text "Know Sure Thing"'),
    ("ru", text("studies.sma.name", "Moving Average"),
     "studies.sma.name: the English text unchanged, though the language keeps only its listed texts"),
    # Simplified Chinese
    *one_more("zh-Hans", "settings.title", "设置", (
        ("？", "the full-width question mark", 26), ("…", "the ellipsis", 39), ("——通用", "the doubled em dash", 8),
        (" UTC 00:00", "a clock time", 10), (" PloverMint", '"PloverMint"', 15), (" plovermint", '"plovermint"', 9),
        (" ZLD", '"ZLD"', 4), (" KESTRAVON", '"KESTRAVON"', 1))),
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
    ("zh-Hans", text("chart.takeProfit", "止盈"), 'chart.takeProfit: stays the English text "TP"'),
    ("zh-Hans", text("studies.alma.inputs.sigma", "西格玛"), 'studies.alma.inputs.sigma: stays the English text "Sigma"'),
    ("zh-Hans", text("strategyEditor.kinds.input", "input"),
     "strategyEditor.kinds.input: the English text unchanged, though the language keeps only its listed texts"),
    ("zh-Hans", text("trail.nextBar", "下一根 {bars} K 线以{extreme} {price} 收盘"),
     "trail.nextBar: the parameters stand in the order bars, extreme, price, not extreme, price, bars "
     "(as the language writes it)"),
    ("zh-Hans", text("orders.stopsFor[other]", "{size} 上有 {count} 个止损"),
     "orders.stopsFor[other]: the parameters stand in the order size, count, not"),
    # The chart, order entry, alerts and errors share a text exactly in the listed groups.
    ("zh-Hans", text("ticket.atBid", "按买价"), 'ticket.atBid: gives the text of ticket.source.bid: "买价"'),
    ("zh-Hans", text("ticket.stopPrice", "止损价"),
     'ticket.stopLossPrice: reads as ticket.stopPrice does ("止损价"), though only the listed groups share a text'),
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
    ("zh-Hant", text("ladder.takeProfitMark", "停利 {qty}"), 'ladder.takeProfitMark: stays the English text "TP {qty}"'),
    ("zh-Hant", text("studies.rsi.plots.rsi", "相對強弱"), 'studies.rsi.plots.rsi: stays the English text "RSI"'),
    ("zh-Hant", text("chart.types.renko", "Renko"),
     "chart.types.renko: the English text unchanged, though the language keeps only its listed texts in English"),
    ("zh-Hant", text("orders.cancelOrderTooltip", "取消 {symbol} 的{type}委託單 {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not symbol, price, type (as the language writes it)"),
    ("zh-Hant", text("phone.home.changeSince", "自 {time} 起 {change}"),
     "phone.home.changeSince: the parameters stand in the order time, change, not"),
    ("zh-Hant", text("status.disconnected", "已中斷連線"), 'status.disconnected: reads "已斷線"'),
    ("zh-Hant", text("book.waiting", "正在等待委託簿…"), 'book.waiting: reads "等待委買委賣…"'),
    # A position is 持倉, and 倉位 in the three notification texts only.
    ("zh-Hant", change("settings.notifications.stopsHint", lambda l: l.replace("倉位", "持倉")),
     "倉位: 2 texts hold it, where the language writes it in 3"),
    ("zh-Hant", change("shell.signOutBody", lambda l: l.replace("持倉", "倉位")),
     "shell.signOutBody: 倉位 outside the notification texts"),
    *one_more("zh-Hant", "settings.title", "設定", (
        ("、一般", "the enumeration comma", 28), ("。", "the full stop", 265), ("？", "the question mark", 26),
        ("…", "the ellipsis", 39), ("……", "the doubled ellipsis", 2), (" · 一般", 'the separator " · "', 25),
        (" → 一般", "the arrow →", 8), (" › 一般", "the angle ›", 2), (" 1–2", "the en dash", 4), (" — 一般", "the em dash", 1),
        ("！", "an exclamation mark", 0), ("你", "你", 126), ("您", "您", 1), ("我們", "我們", 4),
        ("請再試一次。", '"請再試一次。"', 22), (" PloverMint", '"PloverMint"', 15), (" plovermint", '"plovermint"', 9),
        (" ZLD", '"ZLD"', 4), (" KESTRAVON", '"KESTRAVON"', 1), ("市價", "市價", 20), ("限價", "限價", 22),
        ("保本", "保本", 4), ("建倉", "建倉", 4), ("，一般", "the comma", 188), ("；一般", "the semicolon", 14),
        ("「一般」", "the corner brackets", 23), ("：一般", "the colon", 127), ("（一般）", "full-width parentheses", 78),
        ("，請選擇", '"請"', 58), ("失敗", 'a clause ending in "失敗"', 7), ("中…", 'a text ending in "中…"', 17))),
    ("zh-Hant", text("settings.title", "無法設定"),
     'a text beginning "無法": 32 texts hold it, where the language writes it in 31'),
    # A request after a refusal follows the comma, as "，請再試一次。" does.
    ("zh-Hant", text("listing.failed", "無法連線到交易所；請再試一次。"), "the semicolon: 15 texts hold it"),
    # Japanese
    ("ja", text("journal.loading", "読み込み中..."), "journal.loading: three full stops"),
    ("ja", text("strategy.functions.ta_highest", "n本間の最大値"),
     'strategy.functions.ta_highest: reads "n本間の最高値"'),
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
    ("ja", text("chart.compactUnits.million", "百万"), 'chart.compactUnits.million: stays the English text "M"'),
    ("ja", text("studies.willr.short", "ウィリアムズ"), 'studies.willr.short: stays the English text "%R"'),
    ("ja", text("quote.bidLabel", "Bid "),
     "quote.bidLabel: the English text unchanged, though the language keeps only its listed texts in English"),
    ("ja", text("trail.nextBar", "次の{bars}足が{extreme} {price}で確定"),
     "trail.nextBar: the parameters stand in the order bars, extreme, price, not extreme, price, bars "
     "(as the language writes it)"),
    ("ja", text("strategyChat.consent.toWhom", "OpenRouter。{model}を動かすために{provider}へ渡します。"),
     "strategyChat.consent.toWhom: the parameters stand in the order model, provider, not"),
    ("ja", text("strategy.rules.stop", "損切りはエントリーから{expr}下（{tf}足）"),
     'strategy.rules.stop: begins "エントリーから{expr}下に損切り"'),
    # How many texts hold corner brackets, the two colons, full-width parentheses, the middle dot and
    # the at sign.
    *(("ja", edit, message) for edit, message in (
        (change("alerts.orderWorking", lambda l: l.replace("注文タブ", "「注文」タブ")),
         "corner brackets: 9 texts hold it, where the language writes it in 8"),
        (change("trail.dialogTitle", lambda l: l.replace("（{symbol}）", "：{symbol}")),
         "the full-width colon: 122 texts hold it"),
        (change("strategyChat.creditsOut", lambda l: l.replace("openrouter.ai", "{@openRouterCreditsUrl}")),
         "the Latin colon: 11 texts hold it"),
        (change("strategy.functions.ta_valuewhen", lambda l: l.replace("（n回前）", "、n回前")),
         "full-width parentheses: 119 texts hold it"),
        (change("book.bidsAndAsks", lambda l: l.replace("・", "と")), "the katakana middle dot: 59 texts hold it"),
        # The two texts that the description quotes otherwise than its totals have them stay as quoted.
        (text("strategyChat.model.price", "入力{prompt}、出力{completion}（100万トークンあたり）"),
         "full-width parentheses: 121 texts hold it, where the language writes it in 120"),
        (text("phone.sheets.bracketTitleLong", "{symbol} ロング{size}：利確・損切り"),
         "the katakana middle dot: 61 texts hold it, where the language writes it in 60"),
        (change("profile.legendLine", lambda l: l.replace("（{price}）", " @ {price}")), "the at sign: 12 texts hold it"),
    )),
    # How many texts hold the other marks, signs and Latin words of the Japanese texts.
    *one_more("ja", "settings.title", "設定", (
        ("。", "the ideographic full stop", 281), ("です。", "a text ending with the ideographic full stop", 258),
        ("、", "the ideographic comma", 136), (",", "the Latin comma", 2),
        ("(x)", "Latin parentheses", 7), ("？", "the full-width question mark", 23),
        ("；", "the full-width semicolon", 4), (" · 表示", 'the separator " · "', 25), ("…", "the ellipsis", 39),
        (" → 表示", "the arrow →", 8), (" › 表示", "the angle ›", 3), (" — 表示", "the em dash", 4),
        ("×", "the multiplication sign", 9), (" ≈", "the sign ≈", 3), (" ≥", "the signs ≥ and ≤", 2),
        ("%", "the percent sign", 27), ("/表示", "a slash", 14), ("／表示", "the full-width slash", 1),
        ("＋", "the full-width plus sign", 3), ("\\n表示", "a line break", 3), ("PloverMint", '"PloverMint"', 15),
        ("plovermint", '"plovermint"', 9), ("ZLD", '"ZLD"', 4), ("OpenRouter", '"OpenRouter"', 30),
        ("GitHub", '"GitHub"', 16), ("Apple", '"Apple"', 6), ("Google", '"Google"', 5), ("ATR", '"ATR"', 24),
        ("AI", '"AI"', 18), ("UTC", '"UTC"', 15))),
    ("ja", text("studies.dema.name", "二重EMA"),
     "study texts with Latin letters: 264 texts hold it, where the language writes it in 263"),
    ("ja", copied("studies.bb.name", "studies.bb.short"),
     "34 studies give their short name as their full name, where the language writes 33"),
    # Korean
    ("ko", text("studies.volosc.short", "거래량 Osc"),
     "study texts with Latin letters: 260 texts hold it, where the language writes it in 259"),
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
    ("ko", text("strategy.backtest.range", "{from}~{to}"),
     'strategy.backtest.range: stays the English text "{from} – {to}"'),
    ("ko", text("studies.cmo.plots.cmo", "샹드 MO"), 'studies.cmo.plots.cmo: stays the English text "Chande MO"'),
    ("ko", text("chart.takeProfit", "TP"),
     "chart.takeProfit: the English text unchanged, though the language keeps only its listed texts in English"),
    ("ko", text("ladder.hoverOrder", "{side} {qty} {type}"),
     "ladder.hoverOrder: the parameters stand in the order side, qty, type, not qty, type, side (as the language writes it)"),
    ("ko", text("trail.nextBar", "{extreme} {price}인 다음 {bars} 봉 마감"),
     "trail.nextBar: the parameters stand in the order extreme, price, bars, not"),
    ("ko", text("search.noMatch", "'{query}'에 맞는 종목이 없어요."),
     'search.noMatch: reads "\"{query}\"와(과) 일치하는 종목이 없어요."'),
    # Danish
    ("da", text("journal.loading", "Indlæser..."), "three full stops"),
    ("da", text("push.strategyRefusedTitle", "Din bot's ordrer blev afvist"), "a genitive with an apostrophe"),
    ("da", text("settings.chat.mutedHint", "Tavs: Deres beskeder er skjult."), "formal address"),
    ("da", text("rivals.enterprise", "Enterprise-sprog"),
     "rival group names with a hyphen: 8 texts hold it, where the language writes it in 7"),
    ("da", drop("trades.count[one]"), "trades.count: the form one is missing"),
    ("da", text("positions.atrNow", "ATR {atr}"), 'positions.atrNow: begins "; "'),
    ("da", text("accountStrip.waiting", "Venter på det første kontobillede"),
     'accountStrip.waiting: gives the text of bottomPane.waitingForAccount: "Venter på det første '
     'kontoøjebliksbillede"'),
    ("da", text("chart.live", "Direkte"), 'chart.live: stays the English text "Live", as the language lists it'),
    ("da", text("heatmap.title", "Heatmap"), "heatmap.title: the English text unchanged, though the language keeps only"),
    ("da", text("studies.dpo.plots.dpo", "Trendfri kursoscillator"),
     'studies.dpo.plots.dpo: stays the English text "Detrended Price Oscillator", as the language lists it'),
    ("da", text("profile.legendLine", "{value} · {share} til {price}"),
     "profile.legendLine: the parameters stand in the order value, share, price, not share, value, price"),
    ("da", text("signIn.notConfigured", "Login er ikke konfigureret i denne build (mangler GITHUB_CLIENT_ID)."),
     'signIn.notConfigured: holds "-DPLOVERMINT_GITHUB_CLIENT_ID"'),
    ("da", text("listing.delistBody", "Alle ordrer, brackets og trailings annulleres."),
     'listing.delistBody: holds "brackets og trailinger"'),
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
    ("fi", text("chart.live", "Suora"), 'chart.live: stays the English text "Live", as the language lists it'),
    ("fi", text("studies.ichimoku.plots.leadA", "Leading Span A"),
     "studies.ichimoku.plots.leadA: the English text unchanged, though the language keeps only"),
    ("fi", text("errors.order.positionLimit", "positioraja: enintään {limit} {symbol}"),
     "errors.order.positionLimit: the parameters stand in the order limit, symbol, not symbol, limit"),
    ("fi", text("trail.ticksWorth", "{points} = {ticks} = {money}"),
     "trail.ticksWorth: the parameters stand in the order points, ticks, money, not ticks, points, money "
     "(the English order)"),
    ("fi", text("signIn.notConfigured", "Kirjautumista ei ole määritetty (puuttuu GITHUB_CLIENT_ID)."),
     'signIn.notConfigured: holds "-DPLOVERMINT_GITHUB_CLIENT_ID"'),
    ("fi", text("strategy.sections.ranking", "Järjestys ja mitoitus"),
     'strategy.sections.ranking: reads "Järjestys ja koko"'),
    ("fi", text("book.price", "Hinta…"),
     "the ellipsis of the account and market panels: 8 texts hold it, where the language writes it in 7"),
    ("fi", text("settings.title", "Asetukset → Sähköpostit"),
     'the settings path "Asetukset → Sähköpostit": 7 texts hold it, where the language writes it in 6'),
    ("fi", copied("studies.sources.high", "studies.pc.plots.highest"),
     "8 study texts serve several English texts, where the language writes 7"),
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
    # Norwegian: each list of texts kept in English holds for its namespaces, both ways; one text reorders.
    ("nb", text("chart.live", "Live"),
     "chart.live: the English text unchanged, though the language keeps only its listed texts"),
    ("nb", text("chart.compactUnits.billion", "B"),
     "chart.compactUnits.billion: the English text unchanged, though the language keeps only its listed texts"),
    ("nb", text("studies.bop.plots.bop", "Plot"),
     "studies.bop.plots.bop: the English text unchanged, though the language keeps only its listed texts"),
    ("nb", text("studies.atr.choices.smoothing.WMA", "Vektet"),
     'studies.atr.choices.smoothing.WMA: stays the English text "WMA", as the language lists it'),
    ("nb", text("orders.cancelOrderTooltip", "Kanseller ordre for {symbol} ({type}) på {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not type, symbol, price "
     "(as the language writes it)"),
    ("nb", text("alerts.takeProfitSet", "Take profit satt til {price} for {symbol}"),
     "alerts.takeProfitSet: the parameters stand in the order price, symbol, not"),
    ("nb", text("strategy.rules.strategy", "Kalt «{name}»"), 'strategy.rules.strategy: reads "Heter «{name}»"'),
    # Portuguese
    *one_more("pt", "settings.title", "Configurações", (
        (": tente de novo", '"tente de novo"', 30), ("…", "the ellipsis", 39), (" — gerais", "the em dash", 5),
        (" · gerais", 'the separator " · "', 25), (" '{year}", "the apostrophe", 1), ("\\ngerais", "a line break", 3))),
    ("pt", text("journal.loading", "Carregando..."), "three full stops"),
    # The plain texts: how many different ones, and how many keys share how many of them.
    ("pt", text("settings.title", "Ajustes"),
     "the plain texts are 1520 different texts, 873 keys sharing 274 of them, where the language writes 1520, 872 "
     "and 273"),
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
    # Portuguese: each list of texts kept in English holds for its namespaces, both ways; one text
    # reorders, and the texts whose values go by role keep the English order.
    ("pt", text("chart.footprint.total", "Totais"),
     'chart.footprint.total: stays the English text "Total", as the language lists it'),
    ("pt", text("rivals.metaFrameworks", "Meta-frameworks"),
     "rivals.metaFrameworks: the English text unchanged, though the language keeps only its listed texts"),
    ("pt", text("studies.cmf.bands.zero", "Nulo"), 'studies.cmf.bands.zero: stays the English text "Zero"'),
    ("pt", text("studies.vpvr.choices.volume.Delta", "Diferença"),
     'studies.vpvr.choices.volume.Delta: stays the English text "Delta"'),
    ("pt", text("orders.cancelOrderTooltip", "Cancelar ordem de {symbol} {type} a {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order symbol, type, price, not type, symbol, price "
     "(as the language writes it)"),
    ("pt", text("phone.orders.countBySymbol", "{count} em {symbol}"),
     "phone.orders.countBySymbol: the parameters stand in the order count, symbol, not"),
    ("pt", text("ranks.period.all", "Desde sempre"), 'ranks.period.all: reads "Geral"'),
    # Swedish
    *one_more("sv", "settings.title", "Inställningar", (
        (" PloverMint", '"PloverMint"', 13), (" plovermint", '"plovermint"', 9), (" ZLD", '"ZLD"', 3),
        ("…", "the ellipsis", 37), (" ", "a blank at the start or end", 16), (" för AI:n", 'an ending after a colon ("AI:n")', 7))),
    ("sv", copied("studies.bb.name", "studies.bb.short"),
     "30 studies give their short name as their full name, where the language writes 29"),
    ("sv", text("journal.loading", "Läser in..."), "three full stops"),
    ("sv", text("positions.trailPaused", "{state} - klicka"), "a spaced hyphen"),
    ("sv", text("settings.notifications.rank", "Dagens 'topp 10'"), "a quotation mark or apostrophe"),
    ("sv", drop("trades.count[one]"), "trades.count: the form one is missing"),
    ("sv", text("strategy.pending.detail", "v{version} är sparad och tar över vid nästa ombalansering. Till dess "
                "handlar boten v{trading}."),
     "strategy.pending.detail: {trading} stands 2 times in the English text, and as often here"),
    ("sv", text("category.runtimes", "Körmiljöer"), 'category.runtimes: stays the English text "Runtimes"'),
    ("sv", text("chart.interval.sections.ranges", "Ranges"),
     "chart.interval.sections.ranges: the English text unchanged, though the language keeps only its listed texts"),
    ("sv", text("bottomPane.tabCount", "{label} ({count})"),
     'bottomPane.tabCount: stays the English text "{label} {count}", as the language lists it'),
    ("sv", text("chat.online[other]", "{count} uppkopplade"),
     'chat.online[other]: stays the English text "{count} online"'),
    ("sv", text("studies.vol.short", "Volym"), 'studies.vol.short: stays the English text "Vol"'),
    ("sv", text("studies.ichimoku.plots.leadA", "Leading Span A"),
     "studies.ichimoku.plots.leadA: the English text unchanged, though the language keeps only its listed texts"),
    ("sv", text("orders.cancelOrderTooltip", "Makulera {type}order för {symbol} till {price}"),
     "orders.cancelOrderTooltip: the parameters stand in the order type, symbol, price, not"),
]

# Every language but English names the sides of an order with its own words.
LANGUAGE_CASES += [(tag, copied("chart.buyChip", "chart.sellChip"),
                    "chart.sellChip: a sell label carries the word for buy") for tag in TAGS if tag != "en"]
# Every language names the build's options for the missing sign-in settings as the English text does.
LANGUAGE_CASES += [(tag, text("signIn.notConfigured", "GITHUB_CLIENT_ID, GOOGLE_CLIENT_ID."),
                    "signIn.notConfigured: names the build's options as the English text does: "
                    "-DPLOVERMINT_GITHUB_CLIENT_ID, -DPLOVERMINT_GOOGLE_CLIENT_ID") for tag in TAGS if tag != "en"]
# A language of another script keeps only its listed texts outside the studies in English.
LANGUAGE_CASES += [(tag, text("settings.title", "Settings"),
                    "settings.title: the English text unchanged")
                   for tag in ("he", "ar", "hi", "ru", "zh-Hans", "zh-Hant", "ja", "ko")]

CASES += [Case(tag, edit, expect) for tag, edit, expect in LANGUAGE_CASES]
# The counts whose figure a language's description gives otherwise stand in the check's list of
# them, beside the table's own figure and why the table keeps it.
CASES += [
    passing("hi", expect='apart: hi: the nukta letter "फ़": the description writes it 196 times, the table 191 '
            "times; the texts the description counts hold it 186 times"),
    passing("ar", expect="apart: ar: the colon: the description writes it in 137 texts, the table in 138 texts; "
            "the texts the description counts hold it in 137, and strategy.activity.offShareWhy"),
    passing("fr", expect="apart: fr: the narrow no-break space: the description writes it in 179 texts, the table "
            "in 180 texts; the texts the description counts hold it in 179, and strategy.activity.offShareWhy"),
    passing("hi", expect="apart: hi: a text ending with the question mark: the description writes it in 25 texts, "
            'the table in 23 texts; "?" stands where the English text has it'),
    passing("ja", expect="apart: ja: full-width parentheses: the description writes it in 121 texts, the table "
            "in 120 texts; the description quotes strategyChat.model.price"),
    passing("ja", expect="apart: ja: the katakana middle dot: the description writes it in 62 texts, the table in "
            "60 texts; the description quotes phone.sheets.bracketTitleLong"),
    passing("zh-Hant", expect="apart: zh-Hant: the comma: the description writes it in 198 texts, the table in 188 "
            "texts; the texts the description quotes hold it in 91"),
    passing("zh-Hant", expect='apart: zh-Hant: a text beginning "無法": the description writes it in 39 texts, the '
            "table in 31 texts"),
    # A text that the description does not hold counts in none of its counts.
    passing("zh-Hant", text("strategy.backtest.wholeTestTip", "整個回測：先前歷史；最近 14 天，請見「回測」（UTC）"),
            expect="zh-Hant: ok;"),
]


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

    def test_build_options_are_the_builds_own(self):
        self.assertEqual(CHECK.unknown_build_options(ENGLISH.constants, ARGS.build_options), [])
        named = {"githubClientIdOption": "-DPLOVERMINT_GITHUB_CLIENTID", "openRouterKeyPrefix": "sk-or-"}
        self.assertEqual(CHECK.unknown_build_options(named, ARGS.build_options),
                         [f"the constant githubClientIdOption names the build option PLOVERMINT_GITHUB_CLIENTID, "
                          f"which {ARGS.build_options} does not set"])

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
    parser.add_argument("--build-options", required=True)
    parser.add_argument("--tag", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    found = importlib.util.spec_from_file_location("check", ARGS.check)
    CHECK = importlib.util.module_from_spec(found)
    found.loader.exec_module(CHECK)
    SCHEMA = CHECK.read_schema(ARGS.schema)
    CATEGORIES = CHECK.plural_categories(ARGS.plural_categories, ARGS.tag or list(TAGS))
    ENGLISH = CHECK.read_english(os.path.join(ARGS.tables, "en.txt"))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
