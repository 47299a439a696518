"""The rules of the Italian table (it)."""

import re

from language_rules import (compiled, counted, counted_texts, english_exactly_where_listed, kept_names, language_rule, matching,
                            parameters_ordered_as_listed, sides, study_text_counts)

# The straight apostrophe (’ only in update.body); no blank before ? ! : ; and no no-break, narrow
# or thin space; È, never E'; "IA", not "AI"; straight double quotes only in the three texts that
# quote an inserted value, “ ” only in the strategy's name; and the signs below stand in exactly
# the texts whose English text has them. Texts kept as in English are spared.
ITALIAN_PATTERNS = compiled([
    (r"[ \u00a0\u202f\u2009][?!:;]", "a blank before ? ! : or ;: Italian puts none"),
    (r"[\u00a0\u202f\u2009]", "a no-break, narrow or thin space: Italian texts use plain blanks"),
    (r"(^|\s)[AEIOU]'(\s|$)", "an accented capital is one letter (È, À), not a vowel and an apostrophe"),
    (r"\bAI\b", 'AI is "IA" in Italian'),
    (r"[«»„]", "a quotation mark Italian does not use"),
])
ITALIAN_CURLY_QUOTE = re.compile("[“”]")
ITALIAN_TYPOGRAPHIC_APOSTROPHE = {"update.body"}
ITALIAN_STRAIGHT_QUOTES = {"search.noMatch", "chart.indicators.noMatch", "strategyChat.tools.checkOk"}
ITALIAN_CURLY_QUOTES = {"strategy.rules.strategy"}
ITALIAN_BASE_SIGNS = "…·×→›—–≈≥≤↑↓\n"
# How many texts elide with the straight apostrophe ("l'IA", "quest'operazione") and name the
# artificial intelligence "IA" (the assistant is the "Chat IA"), study texts included; how many
# join two parts with a hyphen-minus between blanks (the user-name rules, which name the sign
# itself after a comma, ", - o _", are not among them); how many hold an accented capital; and how
# many keep the product's name, the currency code, the maker's name, an outside service or one of
# the trading loanwords (a trail is the "trailing" throughout). A text that takes or drops one of
# them changes its count here.
ITALIAN_COUNTED = (
    counted("the straight apostrophe", "'", 99, described=100,
            why="the texts the description counts hold it in 100, strategy.rules.cap among them (\"potere d'acquisto\"), which the table words otherwise to say that the cap buys contracts at their prices, as far as the margin pays, without it"),
    counted('"IA"', r"\bIA\b", 18),
    counted('the hyphen-minus between blanks', "(?<!,) - ", 7),
    counted("an accented capital", "[\u00c0\u00c8\u00c9\u00cc\u00d2\u00d9]", 3),
    *kept_names("PloverMint", "plovermint", "ZLD", "KESTRAVON", "OpenRouter", "GitHub", "Apple", "Google"),
    counted('"trailing"', "(?i)trailing", 34),
    counted('"bot"', r"(?i)\bbot\b", 71, described=70,
            why="the texts the description counts hold it in 70, and strategy.rules.capAllMargin, which the table words otherwise to say what the bot buys with its equity (contracts at their prices, as far as the margin pays), in one more"),
    counted('"backtest"', "(?i)backtest", 26),
    counted('"tick"', r"(?i)\btick\b", 24),
    counted('"watchlist"', "(?i)watchlist", 15),
    counted('"trading"', "(?i)trading", 15),
    counted('"P&L"', "P&L", 14),
    counted('"trader"', r"(?i)\btrader\b", 5),
)
# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
IT_ENGLISH_KEPT = {
    # The account, settings and community screens; the chat's online count is quoted with its two forms
    # equal to the English ones though the list leaves it out.
    ("common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
     "username", "landing", "consent", "legal", "signIn", "shell", "chat", "errors"): frozenset({
        "common.ok", "common.zld", "settings.account.title", "settings.chat.title",
        "settings.notifications.strategy", "settings.admin.title", "appearance.textSize.standard",
        "journal.thousands", "journal.millions", "journal.dayTitle", "journal.long", "journal.short",
        "journal.sizeAt", "heatmap.title", "heatmap.below", "heatmap.above", "rivals.iac", "profile.long",
        "profile.short", "profile.thousands", "profile.millions", "profile.dayLabel", "profile.dayTrades",
        "ranks.column.trader", "shell.nav.heatmap", "shell.account", "chat.event.long", "chat.event.short",
        "chat.online",
    }),
    # The trading screens.
    ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders",
     "positions", "category", "listing", "quote", "watchlist", "workspace", "book", "search", "ladder"): frozenset({
        "floor.cancelFailedOne", "floor.orderType.stop", "ticket.kind.stop", "ticket.summary",
        "ticket.quickQty.clear", "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf",
        "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.trailing", "trail.trailingNext",
        "trail.phase.trailing", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes",
        "trail.problemSentence", "alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator",
        "alerts.order", "alerts.orderAt", "alerts.typeStop", "alerts.long", "alerts.short", "alerts.pnlClause",
        "bottomPane.equity", "bottomPane.tabCount", "trades.long", "trades.short", "trades.liquidatedTag",
        "orders.typeStop", "orders.typeStopInline", "orders.symbolCount", "positions.takeProfit",
        "positions.stopLoss", "positions.long", "positions.short", "positions.ticksShort", "positions.atrNow",
        "listing.ticker", "quote.change", "quote.volume", "quote.versus", "watchlist.title",
        "watchlist.titleCount", "workspace.watchlist", "workspace.ticket", "workspace.book", "workspace.chat",
        "search.ctrlKey", "search.shortcut", "ladder.flat", "ladder.long", "ladder.short", "ladder.atPrice",
        "ladder.volume", "ladder.stopMark", "ladder.typeStop", "ladder.takeProfitMark", "ladder.stopLossMark",
        "ladder.hoverOrder", "ladder.stopShort", "ladder.limitShort",
    }),
    # The phone layout, the chart, the notifications and the desktop menus.
    ("phone", "chart", "push", "pushPrompt", "email", "macStatus", "macWindow", "macMenu"): frozenset({
        "phone.takeProfit", "phone.stopLoss", "phone.connection.withReason", "phone.lists.watchlist",
        "phone.home.heatmap", "phone.markets.heatmap", "phone.nav.home", "phone.trade.book", "phone.trade.chat",
        "phone.trade.pnl", "phone.order.stop", "phone.order.stopLower", "phone.order.stopLossLower",
        "phone.order.takeProfitLower", "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice",
        "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.orders.countBySymbol",
        "phone.position.long", "phone.position.short", "phone.position.longWord", "phone.position.shortWord",
        "phone.position.brackets", "phone.portfolio.equity", "phone.trades.dayTime", "chart.types.area",
        "chart.types.volumeFootprint", "chart.types.tpo", "chart.types.heikinAshi", "chart.types.renko",
        "chart.types.lineBreak", "chart.types.kagi", "chart.types.pointAndFigure", "chart.footprint.delta",
        "chart.footprint.cluster", "chart.orderTypes.stop", "chart.extraOrder", "chart.trail", "chart.takeProfit",
        "chart.stopLoss", "chart.ohlc.close", "chart.volume", "chart.crosshairDate", "chart.compactUnits.thousand",
        "chart.compactUnits.million", "chart.compactUnits.billion", "chart.compactUnits.trillion",
        "chart.range.months", "chart.live", "chart.indicators.widthPx", "chart.indicators.plotStyles.area",
        "push.mentionBody", "email.dailyRecapEquity", "email.tradeRow", "email.tradeLong", "email.tradeShort",
        "email.tradeResult", "email.weeklyDigestEquity", "macStatus.equity", "macStatus.watchlist",
        "macWindow.title",
    }),
    # The strategies.
    ("strategy",): frozenset({
        "strategy.title", "strategy.version", "strategy.nextTarget", "strategy.nextStop", "strategy.rules.unknown",
        "strategy.functions.ta_cci", "strategy.functions.ta_mfi", "strategy.functions.ta_obv",
        "strategy.functions.ta_supertrend", "strategy.functions.ta_wpr", "strategy.tabs.backtest",
        "strategy.backtest.run", "strategy.backtest.sweep", "strategy.backtest.range", "strategy.today.pnl",
        "strategy.today.other", "strategy.today.replay.replay", "strategy.today.replay.pnl",
        "strategy.today.replay.slippage", "strategy.phone.backtest", "strategy.phone.chat",
        "strategy.activity.separator", "strategy.activity.listComma", "strategy.activity.stateWhy",
        "strategy.pending.of",
    }),
    # Bot trading, the strategy editor and the assistant.
    ("strategyTrading", "strategyEditor", "strategyChat", "update"): frozenset({
        "strategyTrading.botTag", "strategyTrading.journal.botFilter", "strategyTrading.journal.bot",
        "strategyTrading.fills.stop", "strategyEditor.kinds.input", "strategyEditor.kinds.let",
        "strategyChat.connect.keyHint", "strategyChat.settings.connection",
    }),
}
# The study texts that stay English: the full names of these studies, the short name of every
# study but these, and these labels (study, field and key).
IT_STUDY_NAMES_KEPT = frozenset({
    "ac", "aroon", "atr", "ao", "cmf", "cks", "chopzone", "cci", "crsi", "kst", "macd", "mgd", "mom", "mfi", "obv",
    "pvt", "spread", "supertrend", "trix", "vol", "vwap", "vwma", "willr", "zigzag",
})
IT_STUDY_SHORTS_TRANSLATED = frozenset({
    "hl52", "ad", "avgprice", "bop", "chaikinosc", "chaikinvol", "coppock", "corrlog", "ema_cross", "ma_cross",
    "ma_ema_cross", "massindex", "medprice", "mad", "mam", "mat", "netvol", "pivots", "ratio", "stdev", "stderr",
    "stoch", "stochrsi", "typprice", "volcc", "volindex", "volohlc", "volztcc", "volosc", "fractals",
})
IT_STUDY_LABELS_KEPT = frozenset({
    "alma.inputs.offset", "alma.inputs.sigma", "bb.inputs.offset", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q",
    "chop.inputs.offset", "dc.inputs.offset", "lsma.inputs.offset", "lrc.inputs.offset", "pc.inputs.offset",
    "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD", "vpfr.inputs.volume", "vpvr.inputs.volume",
    "vwap.inputs.offset", "ac.plots.ac", "asi.plots.asi", "alma.plots.ma", "adx.plots.adx", "atr.plots.atr",
    "ao.plots.ao", "cmf.plots.mf", "cmo.plots.cmo", "chop.plots.chop", "cci.plots.cci", "crsi.plots.crsi",
    "dmi.plots.adx", "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma", "eom.plots.eom", "fisher.plots.fisher",
    "fisher.plots.trigger", "hv.plots.hv", "hma.plots.ma", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma",
    "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd", "mr.plots.mr", "mgd.plots.ma",
    "mom.plots.mom", "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1", "mad.plots.ma2",
    "ema.plots.ma", "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3", "mam.plots.ma4",
    "mam.plots.ma5", "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3", "wma.plots.ma",
    "netvol.plots.nv", "obv.plots.obv", "psar.plots.sar", "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci",
    "roc.plots.roc", "rsi.plots.rsi", "rvgi.plots.rvi", "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma",
    "spread.plots.spread", "stoch.plots.k", "stoch.plots.d", "stochrsi.plots.k", "stochrsi.plots.d",
    "tema.plots.ma", "trix.plots.trix", "uo.plots.uo", "vol.plots.vol", "vortex.plots.plus", "vortex.plots.minus",
    "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r", "cmf.bands.zero", "chaikinosc.bands.zero",
    "chaikinvol.bands.zero", "eom.bands.zero", "efi.bands.zero", "kst.bands.zero", "trix.bands.zero",
    "tsi.bands.zero", "volosc.bands.zero", "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0",
    "fisher.bands.m075", "fisher.bands.m150", "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA",
    "atr.choices.smoothing.EMA", "atr.choices.smoothing.WMA", "bb.choices.maType.SMA", "bb.choices.maType.EMA",
    "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA", "bb.choices.maType.VWMA",
    "kc.choices.bandsStyle.Average True Range", "kc.choices.bandsStyle.True Range", "kc.choices.bandsStyle.Range",
    "macd.choices.oscType.SMA", "macd.choices.oscType.EMA", "macd.choices.sigType.SMA", "macd.choices.sigType.EMA",
    "obv.choices.maType.SMA", "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA",
    "obv.choices.maType.VWMA", "pivots.choices.type.Fibonacci", "pivots.choices.type.Woodie",
    "pivots.choices.type.DM", "pivots.choices.type.Camarilla", "pivots.choices.timeframe.Auto",
    "vpfr.choices.volume.Delta", "vpvr.choices.volume.Delta", "sources.hl2", "sources.hlc3", "sources.ohlc4",
    "sources.hlcc4",
})
# The one template whose parameters leave the English order: the order's kind before its symbol.
IT_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price")}


def italian_study_texts_kept(table):
    ids = [k[len("studies."):-len(".name")] for k in table.schema.by_path
           if k.startswith("studies.") and k.endswith(".name") and k.count(".") == 2]
    return ({f"studies.{s}.name" for s in IT_STUDY_NAMES_KEPT}
            | {f"studies.{s}.short" for s in ids if s not in IT_STUDY_SHORTS_TRANSLATED}
            | {f"studies.{k}" for k in IT_STUDY_LABELS_KEPT})


@language_rule("it")
def italian_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, ITALIAN_PATTERNS)
        if "’" in t.text and t.key not in ITALIAN_TYPOGRAPHIC_APOSTROPHE:
            yield t.says("the typographic apostrophe: Italian writes the straight one")
        if '"' in t.text and t.key not in ITALIAN_STRAIGHT_QUOTES:
            yield t.says("a straight double quote outside the texts that quote an inserted value")
        if ITALIAN_CURLY_QUOTE.search(t.text) and t.key not in ITALIAN_CURLY_QUOTES:
            yield t.says("“ ” outside the strategy's name")
        if t.base is not None:
            for sign in ITALIAN_BASE_SIGNS:
                if (sign in t.text) != (sign in t.base):
                    yield t.says(f"{sign!r} stands in a text exactly when the English text has it")
    yield from sides(table, buy="acq|compr", sell="ven", lower="basso", higher="alto", spare_english=True)
    for within, keys in IT_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from english_exactly_where_listed(table, italian_study_texts_kept(table), within=("studies",))
    yield from parameters_ordered_as_listed(table, IT_REORDERED, within=None)
    yield from counted_texts(table, ITALIAN_COUNTED)
    yield from study_text_counts(table, distinct=446, short_as_name=28)
