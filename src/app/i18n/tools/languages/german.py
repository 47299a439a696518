"""The rules of the German table (de)."""

from language_rules import (PERCENT_SPACED, compiled, counted, counted_texts, english_exactly_where_listed,
                             language_rule, matching, parameters_ordered_as_listed, shared_texts, sides, study_texts)

# du, never Sie; „…“ quotes; " › " and " → " with spaces; en dash ranges; a space before %;
# hyphenated mixed compounds; the apostrophe only before a two-digit year. Texts kept as in
# English are spared.
GERMAN_PATTERNS = compiled([
    (r'"', 'a straight double quote: German quotes are „…“'),
    (r'[«»]', 'a guillemet: German quotes are „…“'),
    (r"'(?!\{)", "an apostrophe: German uses none, but before a two-digit year ('{year})"),
    (r"[a-zäöüß,] (Sie|Ihr|Ihre|Ihren|Ihrem|Ihrer)\b|\bIhnen\b", 'the formal address: German texts say du'),
    (r'\S›|›\S', 'a settings path separates its steps with " › "'),
    (r'\S→|→\S', 'an arrow stands between spaces: " → "'),
    (r'\d-\d', 'a hyphen between numbers: a range takes the en dash ("3–20")'),
    (r'\d – \d|\d–\s|\s–\d', 'an en dash between numbers takes no spaces ("3–20")'),
    PERCENT_SPACED,
    (r'(?i)\b(stop|take|kill|market|limit|auto|break) (loss|profit|switch|order|trail|even)\b',
     'an English compound is hyphenated (Stop-Loss, Take-Profit, Kill-Switch, Market-Order)'),
])


# How many texts say "Bitte" (the sign-in flow and the assistant only), hold the ellipsis (an
# action in progress, or a command that opens a further step; a phone card's state "Schließe"
# does not), quote with „ “, hold an apostrophe (the study "Elder's Force Index" and a two-digit
# year), separate a line's items with " · ", hold a spaced hyphen where the base text does (the
# user-name rules, which name the sign itself after a comma, ", - oder _", are not among them), or
# keep the currency code. A text that takes or drops one of them changes its count here.
DE_COUNTED = (
    counted('"Bitte"', r"\bBitte\b", 14),
    counted("the ellipsis", "\u2026", 39),
    counted("German quotation marks", "[\u201e\u201c]", 4),
    counted("the apostrophe", "'", 2),
    counted('the separator " \u00b7 "', " \u00b7 ", 25),
    counted("the spaced hyphen", "(?<!,) - ", 7),
    counted('"ZLD"', "ZLD", 4),
)


# German writes a noun with a capital wherever it stands: where English gives a label and a
# lower-case form for inside a sentence, the two read alike.
DE_SHARED = tuple((f"phone.order.{w}", f"phone.order.{w}Lower")
                  for w in ("buy", "sell", "market", "limit", "stop")) + (
    ("phone.stopLoss", "phone.order.stopLossLower"), ("phone.takeProfit", "phone.order.takeProfitLower"),
    ("alerts.orderBuy", "alerts.buyInline", "phone.order.buy"),
    ("alerts.orderSell", "alerts.sellInline", "phone.order.sell"))

# The texts that equal their English text, each list with the namespaces it covers: trading
# words that German keeps, codes, signs and templates without a German word, and the study texts
# (display names, short names and labels).
DE_ENGLISH_KEPT = (
    (("common", "settings", "appearance"),
     {"common.ok", "common.zld", "settings.language.system", "settings.chat.title",
      "settings.notifications.liquidation", "settings.notifications.strategy", "settings.admin.title",
      "appearance.mode.system", "appearance.textSize.standard", "appearance.theme.label"}),
    (("username", "landing", "consent", "legal", "signIn", "shell", "update"),
     {"shell.nav.heatmap", "shell.nav.journal"}),
    (("push", "pushPrompt", "email", "macStatus", "macWindow", "macMenu"),
     {"push.mentionBody", "email.dailyRecapTrades", "email.tradeRow", "email.tradeLong", "email.tradeShort",
      "email.tradeResult", "macStatus.watchlist", "macWindow.title"}),
    (("ticket",),
     {"ticket.kind.market", "ticket.kind.limit", "ticket.kind.stop", "ticket.summary", "ticket.quickQty.clear"}),
    (("trail",),
     {"trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description",
      "trail.ticksWorth", "trail.pointsWorth", "trail.distanceTicks", "trail.distanceAtr", "trail.suffixTicks",
      "trail.suffixAtr", "trail.suffixTimes", "trail.problemSentence"}),
    (("alerts", "status", "errors"),
     {"alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator", "alerts.order",
      "alerts.orderAt", "alerts.pnlClause"}),
    (("floor", "bottomPane", "accountStrip", "trades", "orders", "positions", "voice"),
     {"floor.cancelFailedOne", "bottomPane.orders", "bottomPane.trades", "bottomPane.tabCount",
      "accountStrip.cash", "trades.symbol", "trades.long", "trades.short", "trades.liquidatedTag",
      "orders.symbol", "orders.order", "orders.status", "orders.typeMarket", "orders.typeLimit",
      "orders.typeStop", "orders.symbolCount", "positions.symbol", "positions.long", "positions.short",
      "positions.ticksShort", "positions.atrNow"}),
    (("quote", "watchlist", "workspace", "book", "search", "category", "ladder"),
     {"category.runtimes", "category.frameworks", "quote.change", "watchlist.symbol", "watchlist.title",
      "watchlist.titleCount", "workspace.watchlist", "workspace.chart", "workspace.ticket", "workspace.chat",
      "search.shortcut", "ladder.flat", "ladder.long", "ladder.short", "ladder.atPrice", "ladder.takeProfitMark",
      "ladder.stopLossMark", "ladder.hoverOrder"}),
    (("chat", "listing"), {"chat.online", "listing.ticker"}),
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"),
     {"journal.title", "journal.trades", "journal.long", "journal.short", "journal.sizeAt",
      "journal.columns.symbol", "heatmap.title", "heatmap.below", "heatmap.above", "rivals.caches",
      "profile.exposure", "profile.long", "profile.short", "profile.stat.trades", "profile.dayTrades",
      "ranks.column.trader", "ranks.column.trades"}),
    (("chart",),
     {"chart.types.heikinAshi", "chart.types.renko", "chart.types.kagi", "chart.footprint.delta",
      "chart.footprint.cluster", "chart.orderTypes.market", "chart.orderTypes.limit", "chart.orderTypes.stop",
      "chart.extraOrder", "chart.trail", "chart.takeProfit", "chart.stopLoss", "chart.ohlc.high", "chart.live",
      "chart.interval.sections.ticks", "chart.interval.sections.ranges", "chart.range.months",
      "chart.indicators.widthPx", "chart.indicators.symbolHint"}),
    (("phone",),
     {"phone.connection.withReason", "phone.lists.watchlist", "phone.lists.orders", "phone.lists.trades",
      "phone.lists.journal", "phone.home.heatmap", "phone.home.portfolio", "phone.home.journal",
      "phone.markets.heatmap", "phone.nav.portfolio", "phone.trade.chart", "phone.trade.chat",
      "phone.order.market", "phone.order.limit", "phone.order.stop", "phone.order.detail",
      "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle",
      "phone.orders.countBySymbol", "phone.position.long", "phone.position.short", "phone.position.longWord",
      "phone.position.shortWord", "phone.position.brackets", "phone.position.trail", "phone.trades.dayTime"}),
    (("studies",), study_texts(
        names=(
            "asi advdec alma aroon adx atr bop cmf cks chopzone chop cci crsi dmi eom efi gmma hma kst lsma macd "
            "massindex mgd mom mfi obv psar pvt rci rsi rvgi rvi spread supertrend trendstrength trix vwap vwma "
            "willr alligator"),
        shorts=(
            "ac asi advdec alma aroon adx atr ao bop bb bbpb bbw cmf cks cmo chopzone chop cci crsi cc dpo dmi dc "
            "dema eom efi fisher gmma hv hma ichimoku kc kvo kst lsma lrc lrslope macd mr massindex mgd mom mfi "
            "sma kama mac ema mah wma obv psar pivots pc ppo pvt rci roc rsi rvgi rvi smi smma spread seb stoch "
            "stochrsi supertrend trendstrength tema trix tsi uo vpfr vpvr vortex vwap vwma willr alligator zigzag"),
        labels=(
            "ac.plots.ac", "asi.plots.asi", "advdec.plots.ad", "alma.inputs.sigma", "alma.plots.ma", "adx.plots.adx",
            "atr.plots.atr", "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA", "atr.choices.smoothing.EMA",
            "atr.choices.smoothing.WMA", "ao.plots.ao", "bop.plots.bop", "bb.plots.basis", "bb.choices.maType.SMA",
            "bb.choices.maType.EMA", "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA",
            "bb.choices.maType.VWMA", "cmf.plots.mf", "chaikinvol.plots.chv", "cks.inputs.p", "cks.inputs.x",
            "cks.inputs.q", "cks.plots.short", "cks.plots.long", "cmo.plots.cmo", "chopzone.plots.zone",
            "chop.plots.chop", "cci.plots.cci", "crsi.plots.crsi", "corrlog.inputs.symbol", "cc.inputs.symbol",
            "dmi.plots.adx", "dmi.plots.plus", "dmi.plots.minus", "dc.plots.basis", "dema.plots.ma",
            "eom.inputs.divisor", "eom.plots.eom", "efi.plots.efi", "env.plots.basis", "fisher.plots.fisher",
            "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0", "fisher.bands.m075", "fisher.bands.m150",
            "hv.plots.hv", "hma.plots.ma", "ichimoku.inputs.displacement", "ichimoku.plots.lagging",
            "ichimoku.plots.leadA", "ichimoku.plots.leadB", "kc.plots.basis",
            "kc.choices.bandsStyle.Average True Range", "kc.choices.bandsStyle.True Range",
            "kc.choices.bandsStyle.Range", "kvo.plots.signal", "kst.plots.kst", "kst.plots.signal", "lsma.plots.ma",
            "lrc.plots.ma", "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd",
            "macd.plots.signal", "macd.choices.oscType.SMA", "macd.choices.oscType.EMA", "macd.choices.sigType.SMA",
            "macd.choices.sigType.EMA", "mr.plots.mr", "massindex.plots.mi", "mgd.plots.ma", "mom.plots.mom",
            "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1", "mad.plots.ma2", "ema.plots.ma",
            "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3", "mam.plots.ma4", "mam.plots.ma5",
            "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3", "wma.plots.ma", "netvol.plots.nv",
            "obv.plots.obv", "obv.choices.maType.SMA", "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)",
            "obv.choices.maType.WMA", "obv.choices.maType.VWMA", "psar.inputs.start", "psar.plots.sar",
            "pivots.choices.type.Fibonacci", "pivots.choices.type.Woodie", "pivots.choices.type.DM",
            "pivots.choices.type.Camarilla", "pivots.choices.timeframe.Auto", "ppo.plots.po", "pvt.plots.pvt",
            "rci.plots.rci", "roc.plots.roc", "ratio.inputs.symbol", "rsi.plots.rsi", "rvgi.plots.rvi",
            "rvgi.plots.signal", "rvi.plots.rvi", "smi.plots.smi", "smi.plots.signal", "smma.plots.ma",
            "spread.inputs.symbol", "spread.plots.spread", "stdev.plots.stdev", "stderr.plots.stderr",
            "stoch.plots.k", "stoch.plots.d", "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD",
            "stochrsi.plots.k", "stochrsi.plots.d", "trendstrength.plots.tsi", "tema.plots.ma", "trix.plots.trix",
            "tsi.plots.tsi", "tsi.plots.signal", "uo.plots.uo", "volcc.plots.vol", "volindex.plots.vi",
            "volohlc.plots.vol", "volztcc.plots.vol", "vpfr.choices.volume.Delta", "vpvr.choices.volume.Delta",
            "vortex.plots.plus", "vortex.plots.minus", "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r",
            "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4"))),
    # The bot pages, then the rule sentences and the activity lines.
    (("strategy",),
     {"strategy.title", "strategy.version", "strategy.panel.text", "strategy.panel.inputs",
      "strategy.functions.ta_supertrend", "strategy.functions.ta_wpr", "strategy.tabs.backtest",
      "strategy.tabs.trades", "strategy.backtest.run", "strategy.backtest.trades", "strategy.backtest.range",
      "strategy.backtest.sweep", "strategy.backtest.sweepInputs", "strategy.today.other",
      "strategy.today.replay.live", "strategy.today.replay.replay", "strategy.today.replay.trades",
      "strategy.today.replay.slippage", "strategy.nextTarget", "strategy.nextStop", "strategy.phone.backtest",
      "strategy.phone.chat", "strategy.pending.of"}
     | {"strategy.rules.unknown", "strategy.activity.separator", "strategy.activity.stateWhy",
        "strategy.activity.listComma"}),
    (("strategyTrading", "strategyEditor"),
     {"strategyTrading.botTag", "strategyTrading.journal.botFilter", "strategyTrading.journal.bot",
      "strategyTrading.explain.version", "strategyTrading.explain.columns.score", "strategyEditor.kinds.let"}),
    (("strategyChat",), {"strategyChat.connect.keyHint", "strategyChat.settings.connection"}),
)
# The namespaces whose templates all keep the parameters in the order of the English text.
DE_ENGLISH_ORDER = ("ticket", "trail", "alerts", "status", "errors", "floor", "bottomPane", "accountStrip", "trades",
                    "orders", "positions", "voice", "quote", "watchlist", "workspace", "book", "search", "category",
                    "ladder", "chat", "listing", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
                    "strategy", "strategyTrading", "strategyEditor", "strategyChat")


@language_rule("de")
def german_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, GERMAN_PATTERNS)
        if t.key.startswith("email.") and "Tagesrückblick" in t.text:
            yield t.says('the e-mails call the daily recap "tägliche Zusammenfassung" ("Tagesrückblick" is the '
                         "settings screen's name)")
    yield from shared_texts(table, DE_SHARED, spare_english=True)
    yield from sides(table, buy="(?<!ver)kauf", sell="verk", lower="tiefer", higher="höher", spare_english=True)
    for within, keys in DE_ENGLISH_KEPT:
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from parameters_ordered_as_listed(table, {}, within=DE_ENGLISH_ORDER)
    yield from counted_texts(table, DE_COUNTED)
