"""The rules of the Japanese table (ja)."""

import re

from language_rules import (CHIPS_COMPLETED, compiled, counted, counted_texts, counts_apart,
                            english_exactly_where_listed, kept_names, language_rule, matching,
                            parameters_ordered_as_listed, sides, study_text_counts)

# Full-width punctuation (、 never ，, ％ never), no exclamation mark, the wave dash 〜 for ranges,
# Latin spaces only, half-width digits and letters, corner brackets as the only quotation marks,
# and the katakana middle dot ・ (never ·) inside study names.
JA_LATIN_LETTER = re.compile("[A-Za-z]")
JA_PATTERNS = compiled([
    ("[!\uff01]", "an exclamation mark"),
    ("[\uff0c\uff05]", "a full-width comma or percent sign; write \u3001 or %"),
    ("[~\uff5e]|\\d\u2013\\d", "a range is written with the wave dash \u301c"),
    ("[\u3000\u00a0\u202f\u2009]", "an ideographic, no-break or thin space; Japanese texts use Latin spaces"),
    ("[\uff10-\uff19\uff21-\uff3a\uff41-\uff5a]", "full-width digits or letters"),
    ('["\u201c\u201d]', "a double quotation mark; quote with \u300c \u300d"),
])


# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
JA_ENGLISH_KEPT = {
    # Texts read by key only: rival groups, voice lines, categories, the ladder, push and e-mail.
    ("rivals", "voice", "category", "ladder", "push", "email"): frozenset({
        "category.ai", "ladder.atPrice", "ladder.hoverOrder", "push.mentionBody", "email.tradeRow",
        "email.tradeResult",
    }),
    # The bot pages, bot trading and the strategy editor.
    ("strategy", "strategyTrading", "strategyEditor"): frozenset({
        "strategy.version", "strategy.pending.of", "strategy.activity.separator", "strategyTrading.botTag",
        "strategyEditor.kinds.input", "strategyEditor.kinds.let", "strategy.rules.unknown", "strategy.today.other",
    }),
    # The chart and the assistant.
    ("chart", "strategyChat"): frozenset({
        "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
        "chart.compactUnits.trillion", "strategyChat.settings.connection", "strategyChat.connect.keyHint",
        "chart.indicators.widthPx",
    }),
    # The phone layout and the community screens.
    ("phone", "journal", "heatmap", "rivalsPage", "profile", "ranks", "chat"): frozenset({
        "journal.thousands", "profile.thousands", "journal.millions", "profile.millions", "journal.sizeAt",
        "heatmap.below", "heatmap.above", "profile.dayTrades", "phone.order.detail", "phone.order.detailType",
        "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.trades.dayTime",
    }),
    # The floor and the trading screens.
    ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip", "trades", "orders", "positions",
     "quote", "watchlist", "workspace", "book", "search", "listing", "errors"): frozenset({
        "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes",
        "search.ctrlKey", "ticket.summary", "quote.spread", "search.shortcut", "trail.ticksShort",
        "positions.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.ticksWorth",
        "trail.pointsWorth", "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt",
        "bottomPane.tabCount",
    }),
    # Settings, sign-in and the shell.
    ("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell",
     "pushPrompt", "macStatus", "macWindow", "macMenu", "update"): frozenset({
        "common.ok", "common.zld", "shell.deleteConfirmWord", "macWindow.title",
    }),
}
# The study texts that stay English, by study; the study parts of both descriptions of the study
# texts list the same 167.
JA_STUDIES_KEPT = {
    "ac": ("short", "plots.ac"), "asi": ("short", "plots.asi"), "advdec": ("short",),
    "alma": ("short", "plots.ma"), "adx": ("short", "plots.adx"),
    "atr": (
        "short", "plots.atr", "choices.smoothing.RMA", "choices.smoothing.SMA", "choices.smoothing.EMA",
        "choices.smoothing.WMA",
    ),
    "ao": ("short", "plots.ao"),
    "bb": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("short", "plots.mf"),
    "cks": ("inputs.p", "inputs.x", "inputs.q"), "cmo": ("short",), "chop": ("short", "plots.chop"),
    "cci": ("short", "plots.cci"), "crsi": ("short", "plots.crsi"), "cc": ("short",), "dpo": ("short",),
    "dmi": ("short", "plots.adx", "plots.plus", "plots.minus"), "dc": ("short",), "dema": ("short", "plots.ma"),
    "eom": ("short", "plots.eom"), "efi": ("short",), "env": ("short",),
    "fisher": ("bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"), "gmma": ("short",),
    "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"), "kc": ("short",), "kvo": ("short",),
    "kst": ("short", "plots.kst"), "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"),
    "lrslope": ("short",), "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": (
        "name", "short", "plots.macd", "choices.oscType.SMA", "choices.oscType.EMA", "choices.sigType.SMA",
        "choices.sigType.EMA",
    ),
    "mr": ("short", "plots.mr"), "mom": ("short", "plots.mom"), "mfi": ("short", "plots.mf"),
    "sma": ("short", "plots.ma"), "kama": ("short", "plots.ma"), "mac": ("short",),
    "mad": ("plots.ma1", "plots.ma2"), "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "psar": ("short",), "pivots": ("choices.type.DM",), "pc": ("short",), "ppo": ("short", "plots.po"),
    "pvt": ("short", "plots.pvt"), "rci": ("short", "plots.rci"), "roc": ("short", "plots.roc"),
    "rsi": ("short", "plots.rsi"), "rvgi": ("short", "plots.rvi"), "rvi": ("short", "plots.rvi"),
    "smi": ("short", "plots.smi"), "smma": ("short", "plots.ma"), "seb": ("short",),
    "stoch": ("plots.k", "plots.d"), "stochrsi": ("inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"),
    "trendstrength": ("short",), "tema": ("short", "plots.ma"), "trix": ("name", "short", "plots.trix"),
    "tsi": ("short",), "uo": ("short", "plots.uo"), "vpfr": ("short",), "vpvr": ("short",),
    "vortex": ("short", "plots.plus", "plots.minus"), "vwap": ("name", "short", "plots.vwap"),
    "vwma": ("name", "short", "plots.ma"), "willr": ("short", "plots.r"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
JA_REORDERED = {
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    **{f"strategy.rules.{k}": ("expr", "percent", "tf", "times") for k in ("add", "addOtherwise")},
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    **{f"strategy.rules.{k}": ("expr", "percent", "tf") for k in ("targetSell", "targetSellOtherwise")},
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    **{f"strategy.rules.{k}": ("after", "by", "tf") for k in ("trailAtr", "trailAtrBreakeven")},
    **{f"strategy.rules.{k}": ("after", "by") for k in ("trailTicks", "trailTicksBreakeven")},
    "strategy.versions.results": ("trades", "pnl"),
    "strategy.pending.from": ("time", "version"),
    "strategyTrading.fills.bought": ("symbol", "price", "qty"),
    "strategyTrading.fills.sold": ("symbol", "price", "qty"),
    "strategy.today.refusal": ("count", "symbol"),
    **{f"strategy.activity.{k}": ("left", "value", "target", "op") for k in ("needs", "exitsAt", "isNow")},
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    **{f"strategyChat.settings.{k}": ("limit", "remaining")
       for k in ("limitValue", "limitDaily", "limitWeekly", "limitMonthly")},
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "journal.greenOf": ("total", "green"),
    "profile.greenOf": ("total", "green"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "chat.event.bought": ("handle", "symbol", "qty", "price"),
    "chat.event.sold": ("handle", "symbol", "qty", "price"),
    "chat.event.boughtClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "phone.home.changeSince": ("time", "change"),
    "settings.account.floorNameNotHandle": ("handle", "signedInWith"),
    "errors.order.positionLimit": ("symbol", "limit"),
    "ticket.sizeOfMax": ("max", "pct"),
    "trail.startsOnBar": ("extreme", "price", "bars"),
    "trail.nextBar": ("extreme", "price", "bars"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "alerts.bought": ("symbol", "qty"),
    "alerts.sold": ("symbol", "qty"),
    "alerts.turned": ("head", "pnl", "price", "position"),
    "orders.aStopFor": ("size", "quantity"),
    "orders.aTargetFor": ("size", "quantity"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "orders.stopsFor": ("size", "count"),
    "orders.targetsFor": ("size", "count"),
}
# The chart's bracket tags are Japanese words (利確, 損切), not the English letters.
JA_BRACKET_TAGS = {"chart.takeProfit", "chart.stopLoss"}
# The chip texts that the user completes run on without a blank: five end in the topic particle
# は, the two questions in the full-width colon.
JA_CHIP_ENDINGS = {**{f"strategyChat.chips.{k}Text": "は" for k in CHIPS_COMPLETED},
                   "strategyChat.chips.whySkipText": "：", "strategyChat.chips.whatIfText": "："}
# How many texts hold these marks, study texts included: corner brackets around a quoted label,
# choice or query; the full-width colon after a label or lead-in, the Latin one only in clock
# times; full-width parentheses, Latin ones only in formulas and code; the katakana middle dot
# between paired nouns and inside loan terms of several words; the at sign before a handle and
# between a quantity and a price where the English text writes it, never for the word "at"; the
# ideographic full stop and comma, the Latin comma only in a grouped number or code; the
# full-width question mark where a text asks (a field's label does not: "変更の理由（任意）") and
# the full-width semicolon; the separator " \u00b7 ", the ellipsis, the arrows and the em dash
# between blanks (a click hint of the positions follows " - ", as the auto-trail hints do); the
# signs; the slash, full-width once, between two katakana words; line breaks; and the Latin names
# and abbreviations the texts keep. A text that takes or drops one of them changes its count here.
JA_COUNTED = (
    counted("corner brackets", "[\u300c\u300d]", 8),
    counted("the full-width colon", "\uff1a", 121, described=120,
            why="the texts the description counts hold it in 120, and strategy.activity.offShareWhy, the line of a holding a rebalance kept off its share, which the description does not have, in one more"),
    counted("the Latin colon", ":", 10),
    counted("full-width parentheses", "[\uff08\uff09]", 120, described=121,
            why="the description quotes strategyChat.model.price as \"100万トークンあたり 入力{prompt}、出力{completion}\", "
                "without them"),
    counted("the katakana middle dot", "\u30fb", 60, described=62,
            why="the description quotes phone.sheets.bracketTitleLong as \"{symbol} ロング{size}：利確と損切り\", "
                "and phone.sheets.bracketTitleShort reads as it does, with と"),
    counted("the at sign", "@", 11),
    counted("the ideographic full stop", "\u3002", 281, described=280,
            why="the texts the description counts hold it in 280, and settings.account.floorNameNotHandle, the account line that names a GitHub handle other than the floor name, which the description does not have, in one more"),
    counted("a text ending with the ideographic full stop", "\u3002$", 258, placed=True, described=257,
            why="the texts the description counts end with it in 257, and settings.account.floorNameNotHandle, the account line that names a GitHub handle other than the floor name, which the description does not have, in one more"),
    counted("the ideographic comma", "\u3001", 136, described=135,
            why="the texts the description counts hold it in 135, and strategy.activity.marginShare, the reason of a holding the margin left for it holds below its share, which the description does not have, in one more"),
    counted("the Latin comma", ",", 2),
    counted("Latin parentheses", "[()]", 7),
    counted("the full-width question mark", "\uff1f", 23),
    counted("the full-width semicolon", "\uff1b", 4),
    counted('the separator " \u00b7 "', " \u00b7 ", 25),
    counted("the ellipsis", "\u2026", 39),
    counted("the arrow \u2192", "\u2192", 8),
    counted("the angle \u203a", "\u203a", 3),
    counted("the em dash", "\u2014", 4),
    counted("the multiplication sign", "\u00d7", 9),
    counted("the sign \u2248", "\u2248", 3),
    counted("the signs \u2265 and \u2264", "[\u2265\u2264]", 2),
    counted("the percent sign", "%", 27),
    counted("a slash", "[/\uff0f]", 14),
    counted("the full-width slash", "\uff0f", 1),
    counted("the full-width plus sign", "\uff0b", 3),
    counted("a line break", "\n", 3),
    *kept_names("PloverMint", "plovermint", "ZLD", "OpenRouter", "GitHub", "Apple", "Google"),
    counted('"ATR"', "ATR", 24),
    counted('"AI"', "AI", 18),
    counted('"UTC"', "UTC", 15),
    # The study texts with Latin letters: the English ones that hold a letter and the 101 Japanese
    # labels that keep an abbreviation inside Japanese words ("RSI期間"); a name written out in
    # Japanese keeps none ("二重指数移動平均").
    counted("study texts with Latin letters", "[A-Za-z]", 263, within=("studies.",)),
)


@language_rule("ja", every_plural_form=True)
def japanese_rules(table):
    for t in table.texts():
        yield from matching(t, JA_PATTERNS)
        if t.key in JA_BRACKET_TAGS and JA_LATIN_LETTER.search(t.text):
            yield t.says("a bracket tag of the chart is a Japanese word, not the English letters")
        if t.key in JA_CHIP_ENDINGS and not t.text.endswith(JA_CHIP_ENDINGS[t.key]):
            yield t.says(f"a chip text that the user completes ends in {JA_CHIP_ENDINGS[t.key]}, with no blank")
        if t.label.startswith("studies.") and t.label.endswith(".name") and "\u00b7" in t.text:
            yield t.says("a study name joins its words with the katakana middle dot \u30fb")
    yield from sides(table, buy="買", sell="売", lower="下げ", higher="上げ")
    for within, keys in JA_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    studies = {f"studies.{s}.{item}" for s, items in JA_STUDIES_KEPT.items() for item in items}
    yield from english_exactly_where_listed(table, studies, within=("studies",))
    yield from parameters_ordered_as_listed(table, JA_REORDERED, within=None)
    yield from counted_texts(table, JA_COUNTED)
    yield from study_text_counts(table, short_as_name=33)


counts_apart("ja", JA_COUNTED)
