"""The rules of the Hebrew table (he)."""

import re

from language_rules import (BIDI_CONTROLS, english_exactly_where_listed, language_rule,
                             parameters_ordered_as_listed, sides)

# Texts are stored in logical order. A direction mark stands only where a text needs one, in
# its places (the runs given here hold it); prefix letters take the maqaf only in the texts written
# so, never before a parameter.
HE_MARKS = {
    # Before the hyphen-minus of the rules, so that it reads as a symbol inside the sentence.
    "username.status.invalid": ("\u200e", "\u200e- או _"),
    "username.status.rules": ("\u200e", "\u200e- או _"),
    # Before each of the build's two definition options, which begin with a hyphen-minus.
    "signIn.notConfigured": ("\u200e", "(חסר \u200e-D", "או \u200e-D"),
    "journal.windowLocal": ("\u200f", "(\u200f"),
}
HE_MAQAF_KEYS = {"settings.notifications.rankHint", "settings.notifications.mentionsHint", "pushPrompt.body",
                 "email.welcomeBody1"}
# The texts that equal their English text outside the studies, each list with the namespaces it
# covers: codes, names, Latin abbreviations and templates without a Hebrew word.
HE_ENGLISH_KEPT = (
    (("common", "settings", "appearance"), {"common.zld"}),
    (("username", "landing", "consent", "legal", "signIn", "shell", "pushPrompt", "macStatus", "macWindow",
      "macMenu", "update"), {"macWindow.title"}),
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"),
     {"journal.millions", "journal.sizeAt", "heatmap.below", "heatmap.above", "profile.millions",
      "profile.dayTrades"}),
    (("chat", "listing", "category"), {"category.ai"}),
    (("errors", "floor", "ticket"), {"ticket.quickQty.clear", "ticket.summary", "floor.cancelFailedOne"}),
    (("trail", "alerts", "voice"),
     {"trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description",
      "trail.ticksWorth", "trail.pointsWorth", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr",
      "trail.suffixTimes", "trail.problemSentence", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator",
      "alerts.order", "alerts.orderAt", "alerts.pnlClause"}),
    (("status", "bottomPane", "accountStrip", "trades", "orders", "positions", "quote", "watchlist", "workspace",
      "book", "search", "ladder"),
     {"search.ctrlKey", "bottomPane.tabCount", "orders.symbolCount", "positions.ticksShort", "positions.atrNow",
      "quote.change", "search.shortcut", "ladder.atPrice", "ladder.takeProfitMark", "ladder.stopLossMark",
      "ladder.hoverOrder"}),
    (("phone",),
     {"phone.position.brackets", "phone.connection.withReason", "phone.order.detail", "phone.order.detailType",
      "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.countBySymbol",
      "phone.trades.dayTime"}),
    # The chart types and marks kept in Latin letters, and the crosshair's date pattern.
    (("chart",),
     {"chart.types.heikinAshi", "chart.types.renko", "chart.types.kagi", "chart.takeProfit", "chart.stopLoss",
      "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
      "chart.compactUnits.trillion", "chart.indicators.widthPx", "chart.crosshairDate"}),
    (("push", "email"), {"push.mentionBody", "email.tradeRow", "email.tradeResult"}),
    # The bot pages, then the rule sentences, the function descriptions, the day and the activity.
    (("strategy",),
     {"strategy.version", "strategy.backtest.range", "strategy.pending.of", "strategy.nextTarget",
      "strategy.nextStop"}
     | {"strategy.functions.ta_supertrend", "strategy.functions.ta_wpr", "strategy.activity.separator",
        "strategy.activity.listComma", "strategy.activity.stateWhy", "strategy.rules.unknown",
        "strategy.today.other"}),
    (("strategyTrading", "strategyEditor", "strategyChat"),
     {"strategyEditor.kinds.let", "strategyChat.settings.connection", "strategyChat.connect.keyHint"}),
)
# A study text is its English text exactly when it holds no Hebrew letter; 197 of them are.
HE_LETTER = re.compile("[\u05d0-\u05ea]")
HE_STUDY_TEXTS_KEPT = 197
# The templates in the Hebrew order; in the namespaces of HE_ENGLISH_ORDER every other template
# keeps the English order.
HE_REORDERED = {
    "orders.cancelOrderTooltip": ("type", "symbol", "price"),
    "phone.orders.legTitle": ("leg", "symbol"),
    "phone.sheets.moveOrderTitle": ("side", "type", "quantity", "symbol"),
    "phone.sheets.moveLegTitle": ("leg", "symbol", "side", "quantity"),
}
HE_ENGLISH_ORDER = ("chat", "listing", "category", "errors", "floor", "ticket", "trail", "alerts", "voice", "phone",
                    "push", "email", "strategy", "strategyTrading", "strategyEditor", "strategyChat")


def hebrew_studies(table):
    """The study texts kept in English: those without a Hebrew letter, HE_STUDY_TEXTS_KEPT in all."""
    kept = 0
    for t in table.texts():
        if not t.key.startswith("studies.") or t.base is None:
            continue
        kept += t.text == t.base
        if t.text != t.base and not HE_LETTER.search(t.text):
            yield t.says(f'a study text without a Hebrew letter stays the English text "{t.base}"')
    if kept != HE_STUDY_TEXTS_KEPT:
        yield f"0: studies: {kept} texts equal their English text, where Hebrew keeps {HE_STUDY_TEXTS_KEPT}"


@language_rule("he", every_plural_form=True)
def hebrew_rules(table):
    for t in table.texts():
        marks = [c for c in t.text if c in "\u200e\u200f"]
        expected, *runs = HE_MARKS.get(t.key, (None,))
        if expected is None and marks:
            yield t.says(f"a direction mark (U+{ord(marks[0]):04X}) in a text that takes none")
        elif expected is not None and marks != [expected] * len(runs):
            count = {1: "one", 2: "two"}.get(len(runs), str(len(runs)))
            yield t.says(f"needs exactly {count} U+{ord(expected):04X} and no other direction mark")
        elif expected is not None:
            for run in runs:
                if run not in t.text:
                    yield t.says(f"the direction mark stands in its place: {run!r}")
        control = next((c for c in t.text if c in BIDI_CONTROLS), None)
        if control is not None:
            yield t.says(f"the bidirectional control U+{ord(control):04X}; texts rely on the display's layout")
        if "\u05be" in t.text and t.key not in HE_MAQAF_KEYS:
            yield t.says("a maqaf (U+05BE); prefix letters take the hyphen-minus here")
        if "\u05be{" in t.text:
            yield t.says("a maqaf before a parameter; a prefix letter joins it with a hyphen-minus")
    yield from sides(table, buy="קנייה", sell="מכירה", lower="למטה", higher="למעלה")
    for within, keys in HE_ENGLISH_KEPT:
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from hebrew_studies(table)
    yield from parameters_ordered_as_listed(table, HE_REORDERED, within=HE_ENGLISH_ORDER)
