"""The rules of the Swedish table (sv)."""

from language_rules import (compiled, counted, counted_texts, english_exactly_where_listed, keys_under, language_rule,
                             matching, parameters_ordered_as_listed, sides, study_text_counts)

# A spaced en dash where English has a spaced hyphen, and no quotation mark or apostrophe in a
# plain text outside the study texts.
SV_SPACED_HYPHEN = compiled([(r"(?<=[\w)}]) - (?=[\w{])", "a spaced hyphen where Swedish writes a spaced en dash")])
SV_PLAIN_QUOTE = compiled([("[\"'\u2018\u2019\u201c\u201d\u00ab\u00bb]",
                            "a quotation mark or apostrophe in a plain text")])


# The plain texts outside the study texts that are the English text unchanged: these, and no others.
SV_ENGLISH_KEPT = {
    "common.ok", "common.zld", "settings.language.system", "settings.notifications.strategy",
    "settings.admin.title", "appearance.mode.system", "appearance.textSize.standard",
    "journal.columns.symbol", "floor.orderType.limit", "floor.orderType.stop", "ticket.kind.limit",
    "ticket.kind.stop", "ticket.quickQty.clear", "trail.distanceTicks", "trail.distanceAtr",
    "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes", "alerts.listSeparator", "alerts.typeLimit",
    "alerts.typeStop", "trades.symbol", "orders.symbol", "orders.order", "orders.status", "orders.typeLimit",
    "orders.typeStop", "orders.typeLimitInline", "orders.typeStopInline", "positions.symbol",
    "positions.takeProfit", "positions.stopLoss", "category.runtimes", "category.ai", "listing.ticker",
    "watchlist.symbol", "search.ctrlKey", "ladder.typeLimit", "ladder.typeStop", "ladder.stopShort",
    "ladder.limitShort", "phone.takeProfit", "phone.stopLoss", "phone.order.limit", "phone.order.stop",
    "phone.order.limitLower", "phone.order.stopLower", "phone.order.stopLossLower",
    "phone.order.takeProfitLower", "phone.position.brackets", "chart.types.tpo", "chart.types.heikinAshi",
    "chart.types.renko", "chart.types.lineBreak", "chart.types.kagi", "chart.types.pointAndFigure",
    "chart.footprint.delta", "chart.orderTypes.limit", "chart.orderTypes.stop", "chart.extraOrder",
    "chart.trail", "chart.takeProfit", "chart.stopLoss", "chart.ohlc.high", "chart.ohlc.low", "chart.volume",
    "chart.live", "chart.interval.sections.ticks", "chart.indicators.plotStyles.histogram",
    "chart.indicators.symbolHint", "strategy.title", "strategy.panel.text", "strategy.functions.ta_cci",
    "strategy.functions.ta_mfi", "strategy.functions.ta_obv", "strategy.functions.ta_supertrend",
    "strategy.functions.ta_wpr", "strategy.functions.ta_dmi", "strategy.tabs.backtest",
    "strategy.today.replay.live", "strategy.today.replay.slippage", "strategy.phone.backtest",
    "strategy.activity.separator", "strategy.activity.listComma", "strategyTrading.botTag",
    "strategyTrading.journal.botFilter", "strategyTrading.explain.columns.rank", "strategyEditor.kinds.input",
    "strategyEditor.kinds.let", "strategyChat.connect.keyHint", "strategyChat.settings.connection",
}


# The texts with parameters that are the English text unchanged: the list of these (60), and three
# plural rows whose Swedish forms are the English ones although that list leaves them out.
SV_PARAMETER_TEXTS_ENGLISH = {
    "journal.dayTitle", "journal.sizeAt", "heatmap.below", "heatmap.above", "profile.dayLabel", "profile.dayTrades",
    "floor.cancelFailedOne", "ticket.summary", "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars",
    "trail.atrTimesOf", "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.problemSentence",
    "alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt", "alerts.pnlClause",
    "bottomPane.tabCount", "orders.symbolCount", "positions.ticksShort", "positions.atrNow", "quote.change",
    "quote.dataCredit", "search.shortcut", "ladder.atPrice", "ladder.stopMark", "ladder.takeProfitMark",
    "ladder.stopLossMark", "ladder.hoverOrder", "phone.connection.withReason", "phone.order.detail",
    "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle",
    "phone.orders.countBySymbol", "phone.trades.dayTime", "chart.crosshairDate", "chart.range.days",
    "chart.range.months", "push.mentionBody", "email.tradeRow", "email.tradeResult", "macWindow.title",
    "strategy.version", "strategy.rules.unknown", "strategy.backtest.range", "strategy.today.other",
    "strategy.nextTarget", "strategy.nextStop", "strategy.activity.stateWhy", "strategy.pending.of",
    "strategyTrading.fills.stop", "strategyTrading.journal.bot", "strategyTrading.explain.version",
}
SV_PLURAL_ROWS_ENGLISH = {"chat.online", "trail.ticks", "chart.interval.ticks"}
# The study texts that are the English text unchanged (245), by field.
SV_STUDY_NAMES_ENGLISH = (
    "ac", "aroon", "atr", "ao", "cmf", "cks", "cci", "crsi", "eom", "env", "kst", "macd", "mgd", "mom", "mfi", "obv",
    "rsi", "rvgi", "spread", "supertrend", "trix", "tsi", "uo", "vwap", "vwma", "willr", "alligator",
)
SV_STUDY_SHORTS_TRANSLATED = {
    "hl52", "ad", "avgprice", "bop", "chaikinosc", "chaikinvol", "chopzone", "coppock", "corrlog", "ema_cross",
    "ma_cross", "ma_ema_cross", "massindex", "medprice", "mad", "mam", "mat", "netvol", "pivots", "ratio", "stdev",
    "stderr", "typprice", "volcc", "volindex", "volohlc", "volztcc", "volosc", "fractals", "zigzag",
}
SV_STUDY_ITEMS_ENGLISH = (
    *(f"{study}.inputs.{item}" for study, item in (
        ("alma", "sigma"), ("cks", "p"), ("cks", "x"), ("cks", "q"), ("corrlog", "symbol"), ("cc", "symbol"),
        ("eom", "divisor"), ("kama", "length"), ("mad", "length1"), ("mad", "length2"), ("psar", "start"),
        ("ratio", "symbol"), ("spread", "symbol"), ("stochrsi", "smoothK"), ("stochrsi", "smoothD"))),
    *(f"mam.inputs.length{i}" for i in range(1, 7)), *(f"mat.inputs.length{i}" for i in range(1, 4)),
    *(f"{study}.plots.{item}" for study, item in (
        ("ac", "ac"), ("asi", "asi"), ("alma", "ma"), ("adx", "adx"), ("atr", "atr"), ("ao", "ao"), ("cmf", "mf"),
        ("cmo", "cmo"), ("chop", "chop"), ("cci", "cci"), ("crsi", "crsi"), ("dmi", "adx"), ("dmi", "plus"),
        ("dmi", "minus"), ("dema", "ma"), ("eom", "eom"), ("efi", "efi"), ("fisher", "fisher"), ("fisher", "trigger"),
        ("hv", "hv"), ("hma", "ma"), ("kvo", "signal"), ("kst", "kst"), ("kst", "signal"), ("lsma", "ma"),
        ("lrc", "ma"), ("ma_ema_cross", "short"), ("ma_ema_cross", "long"), ("macd", "hist"), ("macd", "macd"),
        ("macd", "signal"), ("mr", "mr"), ("mgd", "ma"), ("mom", "mom"), ("mfi", "mf"), ("sma", "ma"), ("kama", "ma"),
        ("mad", "ma1"), ("mad", "ma2"), ("ema", "ma"), ("mah", "ma"), ("wma", "ma"), ("netvol", "nv"), ("obv", "obv"),
        ("psar", "sar"), ("ppo", "po"), ("pvt", "pvt"), ("rci", "rci"), ("roc", "roc"), ("rsi", "rsi"),
        ("rvgi", "rvi"), ("rvgi", "signal"), ("rvi", "rvi"), ("smi", "smi"), ("smi", "signal"), ("smma", "ma"),
        ("spread", "spread"), ("stoch", "k"), ("stoch", "d"), ("stochrsi", "k"), ("stochrsi", "d"), ("tema", "ma"),
        ("trix", "trix"), ("tsi", "tsi"), ("tsi", "signal"), ("uo", "uo"), ("vortex", "plus"), ("vortex", "minus"),
        ("vwap", "vwap"), ("vwma", "ma"), ("willr", "r"))),
    *(f"mam.plots.ma{i}" for i in range(1, 7)), *(f"mat.plots.ma{i}" for i in range(1, 4)),
    *(f"fisher.bands.{band}" for band in ("l150", "l075", "l0", "m075", "m150")),
    "atr.choices.smoothing", "bb.choices.maType", "macd.choices.oscType", "macd.choices.sigType",
    "kc.choices.bandsStyle.Average True Range", "kc.choices.bandsStyle.True Range", "obv.choices.maType.SMA",
    "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA", "obv.choices.maType.VWMA",
    "pivots.choices.type.Fibonacci", "pivots.choices.type.Woodie", "pivots.choices.type.DM",
    "pivots.choices.type.Camarilla", "pivots.choices.timeframe.Auto", "vpfr.choices.volume.Delta",
    "vpvr.choices.volume.Delta", "vwap.choices.anchor.Session",
    "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4",
)


def swedish_study_english(schema):
    studies = {key.split(".")[1] for key in schema.by_path if key.startswith("studies.") and key.endswith(".short")}
    return keys_under(schema, [f"studies.{study}.name" for study in SV_STUDY_NAMES_ENGLISH]
                      + [f"studies.{study}.short" for study in studies - SV_STUDY_SHORTS_TRANSLATED]
                      + [f"studies.{item}" for item in SV_STUDY_ITEMS_ENGLISH])

# How many plain texts outside the study texts hold the product word (in both spellings), the
# currency code, the ellipsis, a blank at their start or end (pieces of longer sentences and
# labels, as in English) or an abbreviation with a Swedish ending after a colon ("AI:n"). A text
# that takes or drops one of them changes its count here.
SV_COUNTED = tuple(counted(what, pattern, n, studies=False, plain=True) for what, pattern, n in (
    ('"PloverMint"', "PloverMint", 13),
    ('"plovermint"', "plovermint", 9),
    ('"ZLD"', "ZLD", 3),
    ("the ellipsis", "\u2026", 37),
    ("a blank at the start or end", "^ | $", 16),
    ('an ending after a colon ("AI:n")', r"AI:\w", 7),
))


@language_rule("sv", every_plural_form=True)
def swedish_rules(table):
    for t in table.texts():
        yield from matching(t, SV_SPACED_HYPHEN)
        if t.kind == "fixed" and not t.key.startswith("studies."):
            yield from matching(t, SV_PLAIN_QUOTE)
    yield from sides(table, buy="köp", sell="sälj", lower="lägre", higher="högre")
    outside_studies = tuple(sorted({key.split(".")[0] for key in table.schema.by_path} - {"studies"}))
    yield from english_exactly_where_listed(
        table, SV_ENGLISH_KEPT | SV_PARAMETER_TEXTS_ENGLISH | SV_PLURAL_ROWS_ENGLISH, within=outside_studies)
    yield from english_exactly_where_listed(table, swedish_study_english(table.schema), within=("studies",))
    yield from parameters_ordered_as_listed(table, {}, within=None)
    yield from counted_texts(table, SV_COUNTED)
    yield from study_text_counts(table, short_as_name=29)
