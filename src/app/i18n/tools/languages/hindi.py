"""The rules of the Hindi table (hi)."""

import re

from language_rules import (characters, counted, counted_texts, counts_apart, english_exactly_where_listed, kept_names,
                            language_rule, parameters_ordered_as_listed, sides, study_texts)

# A nukta letter is the base letter and U+093C, never precomposed; digits are 0-9; the danda ends
# exactly the texts whose English text ends in a full stop; no exclamation mark; the apostrophe
# only marks the year of the chart's date; the confirmation word of account deletion stays
# "delete", as the user types it in any language.
HI_FORBIDDEN = {
    **{chr(c): "a precomposed nukta letter (write the base letter and U+093C)" for c in range(0x0958, 0x0960)},
    **{chr(c): "a Devanagari digit" for c in range(0x0966, 0x0970)},
    "!": "an exclamation mark", "\u0965": "a double danda",
}
HI_APOSTROPHE_KEYS = {"chart.crosshairDate"}
# The glossary's words that hold a nukta letter: none of them is written without its nukta
# ("पोजिशन" for "पोज़िशन"). The native "आख़िरी" is not among them: the table writes it both ways.
HI_NUKTA_WORDS = ("पोज़िशन", "प्रॉफ़िट", "फ़्लोर", "एक्ज़ीक्यूशन", "एक्ज़ीक्यूट", "एग्ज़िट", "वर्ज़न", "यूज़रनेम",
                  "सेटिंग्ज़", "नोटिफ़िकेशन", "फ़ॉन्ट", "इंतज़ार", "रिपॉज़िटरी", "क्लोज़", "हफ़्ता", "हफ़्ते")
HI_WITHOUT_NUKTA = tuple((word, re.compile(f"(?<![\u0900-\u097f]){word.replace(chr(0x093c), '')}(?![\u0900-\u097f])"))
                         for word in HI_NUKTA_WORDS)
# The texts that equal their English text, each list with the namespaces it covers: marks, units,
# codes and names, the typed word "delete" and the study abbreviations. Every other text is Hindi.
HI_ENGLISH_KEPT = (
    (("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell", "status",
      "bottomPane", "accountStrip", "pushPrompt", "macStatus", "macWindow", "macMenu", "update"),
     {"common.zld", "shell.deleteConfirmWord", "bottomPane.tabCount", "macWindow.title"}),
    (("studies",), study_texts(
        names="macd trix vwap vwma",
        shorts="ac asi advdec alma adx atr ao bb bbpb bbw cmf chop cci crsi cc dpo dmi dc dema eom efi env gmma hv "
               "hma kc kvo kst lsma lrc lrslope macd mr mfi sma kama mac ema mah wma obv psar pc ppo pvt rci roc rsi "
               "rvgi rvi smi smma seb trendstrength tema trix tsi uo vpfr vpvr vortex vwap vwma willr",
        labels=(
            "bb.inputs.mult", "bbpb.inputs.mult", "bbw.inputs.mult", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q",
            "obv.inputs.bbMult", "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD", "ac.plots.ac", "asi.plots.asi",
            "alma.plots.ma", "adx.plots.adx", "atr.plots.atr", "ao.plots.ao", "cmf.plots.mf", "chop.plots.chop",
            "cci.plots.cci", "crsi.plots.crsi", "dmi.plots.adx", "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma",
            "eom.plots.eom", "hv.plots.hv", "hma.plots.ma", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma",
            "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd", "mr.plots.mr", "mom.plots.mom",
            "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1", "mad.plots.ma2", "ema.plots.ma",
            "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3", "mam.plots.ma4", "mam.plots.ma5",
            "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3", "wma.plots.ma", "netvol.plots.nv",
            "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci", "roc.plots.roc", "rsi.plots.rsi", "rvgi.plots.rvi",
            "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma", "stoch.plots.k", "stoch.plots.d", "stochrsi.plots.k",
            "stochrsi.plots.d", "tema.plots.ma", "trix.plots.trix", "uo.plots.uo", "vortex.plots.plus",
            "vortex.plots.minus", "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r", "fisher.bands.l150",
            "fisher.bands.l075", "fisher.bands.l0", "fisher.bands.m075", "fisher.bands.m150",
            "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA", "atr.choices.smoothing.EMA",
            "atr.choices.smoothing.WMA", "bb.choices.maType.SMA", "bb.choices.maType.EMA",
            "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA", "bb.choices.maType.VWMA",
            "macd.choices.oscType.SMA", "macd.choices.oscType.EMA", "macd.choices.sigType.SMA",
            "macd.choices.sigType.EMA", "obv.choices.maType.SMA", "obv.choices.maType.EMA",
            "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA", "obv.choices.maType.VWMA",
            "pivots.choices.type.DM", "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4"))),
    # The bot pages, then the rule sentences, the function descriptions and the activity lines.
    (("strategy",),
     {"strategy.version", "strategy.backtest.range", "strategy.today.other", "strategy.today.pnl",
      "strategy.today.replay.pnl", "strategy.nextTarget", "strategy.nextStop", "strategy.pending.of"}
     | {"strategy.rules.unknown", "strategy.activity.separator", "strategy.activity.listComma"}),
    (("strategyChat",), {"strategyChat.connect.keyHint", "strategyChat.settings.connection"}),
    (("strategyTrading", "strategyEditor"), {"strategyEditor.kinds.input", "strategyEditor.kinds.let"}),
    (("quote", "watchlist", "workspace", "book", "search", "chart"),
     {"quote.change", "quote.spread", "search.ctrlKey", "search.shortcut", "chart.takeProfit", "chart.stopLoss",
      "chart.ohlc.open", "chart.ohlc.high", "chart.ohlc.low", "chart.ohlc.close", "chart.compactUnits.thousand",
      "chart.compactUnits.million", "chart.compactUnits.billion", "chart.compactUnits.trillion", "chart.range.days",
      "chart.range.months", "chart.indicators.widthPx"}),
    (("phone",),
     {"phone.connection.withReason", "phone.trade.pnl", "phone.order.detail", "phone.order.detailType",
      "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.orders.countBySymbol",
      "phone.position.brackets", "phone.trades.dayTime"}),
    (("ticket", "trail"),
     {"ticket.summary", "ticket.quickQty.clear", "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars",
      "trail.atrTimesOf", "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.distanceAtr",
      "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes"}),
    (("orders", "positions", "trades", "floor"),
     {"floor.cancelFailedOne", "trades.liquidatedTag", "orders.symbolCount", "positions.ticksShort",
      "positions.atrNow"}),
    (("alerts", "errors"),
     {"alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator", "alerts.order", "alerts.orderAt",
      "alerts.pnlClause"}),
    (("chat", "listing"), set()),
    (("journal", "heatmap", "rivalsPage", "profile", "ranks"),
     {"journal.thousands", "journal.millions", "journal.sizeAt", "heatmap.below", "heatmap.above",
      "profile.thousands", "profile.millions", "profile.dayTrades"}),
    (("rivals", "voice", "category", "ladder", "push", "email"),
     {"category.ai", "ladder.atPrice", "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder",
      "push.mentionBody", "email.tradeRow", "email.tradeResult"}),
)
# The templates that put their parameters in another order than the English text, in the Hindi
# order (verb last, postpositions after their nouns); every other template keeps the English order.
HI_REORDERED = {
    "journal.greenOf": ("total", "green"), "profile.greenOf": ("total", "green"),
    "profile.rankLine": ("when", "rank", "trades", "won"), "profile.legendLine": ("share", "price", "value"),
    **{f"chat.event.{k}": ("handle", "price", "qty", "symbol") for k in ("bought", "sold")},
    **{f"chat.event.{k}": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl")
       for k in ("boughtClosing", "soldClosing")},
    "floor.cancelFailed": ("total", "failed", "details"),
    "ticket.sizeOfMax": ("max", "pct"), "ticket.bracketInTicks": ("count", "label"),
    "trail.armedWaitingAtr": ("bars", "length"), "trail.startsOnBar": ("extreme", "price", "bars"),
    "trail.nextBar": ("extreme", "price", "bars"),
    "alerts.turned": ("head", "pnl", "price", "position"),
    "orders.stopsFor": ("size", "count"), "orders.targetsFor": ("size", "count"),
    "orders.aStopFor": ("size", "quantity"), "orders.aTargetFor": ("size", "quantity"),
    "orders.cancelOrderTooltip": ("price", "symbol", "type"),
    "ladder.orderTooltip": ("price", "side", "qty", "type"),
    "phone.home.changeSince": ("time", "change"),
    "settings.account.floorNameNotHandle": ("handle", "signedInWith"),
    "strategy.rules.universeExcept": ("except", "items"),
    **{f"strategy.rules.{k}": ("expr", "tf", "percent", "times") for k in ("add", "addOtherwise")},
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    **{f"strategy.rules.{k}": ("after", "by", "tf") for k in ("trailAtr", "trailAtrBreakeven")},
    **{f"strategy.rules.{k}": ("after", "by") for k in ("trailTicks", "trailTicksBreakeven")},
    "strategy.versions.results": ("trades", "pnl"), "strategy.pending.from": ("time", "version"),
    **{f"strategy.activity.{k}": ("left", "value", "target", "op") for k in ("needs", "exitsAt", "isNow")},
    **{f"strategyTrading.fills.{k}": ("price", "qty", "symbol") for k in ("bought", "sold")},
    "strategyChat.consent.toWhom": ("model", "provider"),
    **{f"strategyChat.settings.{k}": ("limit", "remaining")
       for k in ("limitValue", "limitDaily", "limitWeekly", "limitMonthly")},
}
# The sides of an order: a button or a command that buys or sells is the polite imperative, the
# side as a label (a column, a chart mark, an order's side) is the noun; rows outside the study
# texts, each counted once. A row that changes between the two changes its count here.
HI_NOUN_END = "(?![\u0900-\u097f])"
# How many texts end a sentence with the danda (those whose English text ends with a full stop; the
# two consent texts end it before a blank, as their English texts do),
# hold the ellipsis, the em dash, the apostrophe of the year mark or "कृपया" (where the English
# text says please); how many write "last" as "आखिरी" (the admin note and the delisting e-mail)
# or "आख़िरी" (the listing texts), where the others say "अंतिम" (a last price or trade) or
# "पिछला" (the last days, values or rebalance); how many hold the nukta letter "ख़"; how many ask
# to "फिर कोशिश करें" (the retry button among them) and how many, the bot pages, the assistant
# and three settings saves, to "फिर से कोशिश करें"; and how many keep a Latin name or
# abbreviation, the study abbreviations counted in the study texts. A text that takes or drops one
# of them changes its count here.
HI_COUNTED = (
    counted("a text ending with the danda", "\u0964\\s*$", 260, placed=True, described=259,
            why="the texts the description counts end with it in 259, and settings.account.floorNameNotHandle, the account line that names a GitHub handle other than the floor name, which the description does not have, in one more"),
    counted("the ellipsis", "\u2026", 39),
    counted("the em dash", "\u2014", 5),
    counted("the apostrophe", "'", 1),
    counted('"कृपया"', "कृपया", 14),
    counted('"आखिरी"', "आखिरी", 3),
    counted('"आख़िरी"', "आख\u093cिरी", 3),
    counted('the nukta letter "ख़"', "ख\u093c", 3),
    counted('"फिर कोशिश करें"', "फिर कोशिश करें", 15),
    counted('"फिर से कोशिश करें"', "फिर से कोशिश करें", 16),
    *kept_names("PloverMint", "plovermint", "ZLD", "KESTRAVON", "OpenRouter", "GitHub", "Apple", "Google", "Sentry"),
    counted('"P&L"', "P&L", 14),
    counted('"ATR"', "ATR", 23),
    counted('"TP"', r"\bTP\b", 4),
    counted('"SL"', r"\bSL\b", 4),
    counted('"AI"', r"\bAI\b", 18),
    counted('"UTC"', "UTC", 15),
    *(counted(f'the study abbreviation "{name}"', rf"\b{name}\b", n, within=("studies.",)) for name, n in (
        ("EMA", 43), ("MA", 33), ("SMA", 10), ("RSI", 9), ("ROC", 7), ("WMA", 6), ("ADX", 5), ("VWMA", 5),
        ("SMMA", 4), ("VWAP", 4), ("RMA", 3), ("MACD", 3), ("BB", 3))),
    counted("study texts with Latin letters", "[A-Za-z]", 266, within=("studies.",)),
)
# How often each nukta letter stands, how often a danda and a blank join two sentences, and how
# many texts end in the question mark, as their English texts do. Where the description gives
# another figure, the count says why the table keeps its own; the thirteen texts the table holds
# beyond the description's count with the others.
HI_MARKS_COUNTED = (
    counted('the nukta letter "ज़"', "ज\u093c", 213, placed=True, occurrences=True, described=212,
            why="the texts the description counts hold it 211 times, each glossary word and quoted text spelt as "
                "they spell it, and strategy.activity.atLimit and settings.account.floorNameNotHandle, which it "
                "does not have, once each; no rule, glossary entry or quoted text accounts for one fewer"),
    counted('the nukta letter "फ़"', "फ\u093c", 191, placed=True, occurrences=True, described=196,
            why="the texts the description counts hold it 186 times, each glossary word and quoted text spelt as "
                "they spell it, the two GitHub introductions of the username page 4 times and the account line "
                "that names a GitHub handle other than the floor name once; no rule, glossary entry or quoted text "
                "accounts for the other 10"),
    counted('the nukta letter "ड़"', "ड\u093c", 62, placed=True, occurrences=True, described=59,
            why="the texts the description counts hold it 61 times, each glossary word and quoted text spelt as "
                "they spell it, and the backtest's drawdown tip once; no rule, glossary entry or quoted text "
                "accounts for 2 fewer"),
    counted('the nukta letter "ढ़"', "ढ\u093c", 8, placed=True, occurrences=True),
    counted('a danda and a blank between two sentences', "\u0964 ", 110, placed=True, occurrences=True,
            described=108,
            why="the texts the description counts hold it 107 times (twice at the end of the consent texts, "
                "whose English texts end in a full stop and a blank), the two GitHub introductions twice and the "
                "account line that names a GitHub handle other than the floor name once; "
                "the one text whose English text has a sentence more, chat.event.graduated, the description "
                "quotes as one sentence"),
    counted("a text ending with the question mark", r"\?\s*$", 23, placed=True, described=25,
            why='"?" stands where the English text has it, and 23 English texts end in it'),
)
HI_SIDES_COUNTED = (
    counted('the buy command "खरीदें"', "खरीदें", 6, studies=False),
    counted('the sell command "बेचें"', "बेचें", 5, studies=False),
    counted('the buy label "खरीद"', "खरीद" + HI_NOUN_END, 12, studies=False),
    counted('the sell label "बिक्री"', "बिक्री", 12, studies=False),
)


@language_rule("hi", every_plural_form=True)
def hindi_rules(table):
    for t in table.texts():
        yield from characters(t, HI_FORBIDDEN)
        if "'" in t.text and t.key not in HI_APOSTROPHE_KEYS:
            yield t.says("an apostrophe; rephrase contractions and possessives")
        if " \u0964" in t.text or " ?" in t.text:
            yield t.says("a blank before the danda or the question mark")
        for word, without in HI_WITHOUT_NUKTA:
            if without.search(t.text):
                yield t.says(f'writes "{word}" without its nukta')
        if t.base is None:
            continue
        if t.text.count("?") != t.base.count("?"):
            yield t.says("a question mark stands where the English text has one, and only there")
        if t.base.endswith(".") and not t.text.endswith("\u0964"):
            yield t.says("the English text ends in a full stop, so this one ends in the danda")
        elif t.text.endswith("\u0964") and not t.base.endswith("."):
            yield t.says("ends in the danda, but the English text does not end in a full stop")
    yield from sides(table, buy="खरीद", sell="बिक्री|बेच", lower="नीचे", higher="ऊपर")
    for within, keys in HI_ENGLISH_KEPT:
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from parameters_ordered_as_listed(table, HI_REORDERED, within=None)
    yield from counted_texts(table, HI_SIDES_COUNTED)
    yield from counted_texts(table, HI_COUNTED)
    yield from counted_texts(table, HI_MARKS_COUNTED)


counts_apart("hi", HI_COUNTED, HI_MARKS_COUNTED)
