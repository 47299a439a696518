"""The rules of the French table (fr)."""

import re

from language_rules import (PERCENT_SPACED, compiled, counted, counted_texts, counts_apart, english_exactly_where_listed,
                            english_where_lists_say, kept_names, language_rule, matching, parameters_ordered_as_listed,
                            sides, study_keys)

# U+202F before ":", ";" and "?" (but the rows that keep a plain space) and inside « »; the
# apostrophe U+2019 (the straight one only as the year mark '{year}); no "!"; "vous", "tu" only in
# the two prompts that the user sends to the AI; "IA", never "AI"; a space before %. Texts kept as
# in English are spared.
FRENCH_PLAIN_SPACE = {
    "chat.event.delistedArchived", "chat.event.delistedDeleted", "errors.chat.objectionable",
    "listing.lastActivity", "listing.why.stars", "listing.why.active", "quote.dataCredit",
    "email.dailyRecapSubject", "email.dailyRecapHeading", "email.weeklyDigestSubject",
    "email.weeklyDigestHeading", "email.listingDelistedBody1", "email.accountDeletedBody1",
    "errors.listing.tickerTaken", "errors.listing.tickerObjectionable", "errors.listing.dailyLimit",
    "errors.listing.githubUnavailable", "listing.why.notFork", "listing.why.age", "listing.failed",
    "listing.delistTitle",
}
FRENCH_TU = {"strategyChat.chips.reviewTodayText", "strategyChat.chips.reviewWeekText"}
# The push titles that name a contract begin with it, then U+202F and a colon, where the English
# titles have a blank alone after the symbol.
FRENCH_SYMBOL_TITLES = tuple(f"push.{kind}Title" for kind in (
    "stopLossHit", "takeProfitHit", "liquidated", "orderBought", "orderSold", "strategyTargetHit",
    "strategyStopHit"))
FRENCH_SYMBOL_TITLE_START = "{symbol}\u202f: "
FRENCH_PLAIN_SPACE_BEFORE = re.compile(r" [:;?]")
FRENCH_FAMILIAR = re.compile(r"(?i)\b(tu|toi|ton|tes|ta|te)\b(?!\.)")
FRENCH_PATTERNS = compiled([
    (r"'(?!\{)", "a straight apostrophe: French writes ’ (U+2019)"),
    (r"!", "an exclamation mark: the French texts have none"),
    (r'"|“|”|„', "a quotation mark: French quotes are « » with U+202F inside"),
    (r"«(?!\u202f)|(?<!\u202f)»", "a guillemet takes U+202F on its inner side"),
    (r"[^\s\u202f\d][:;?](?!//)", 'no space before ":", ";" or "?": French puts U+202F there'),
    (r"\bAI\b", 'AI is "IA" in French'),
    PERCENT_SPACED,
])

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
FR_ENGLISH_KEPT = (
    # Common words, settings, appearance and the entry screens.
    (("common", "settings", "appearance", "update", "legal", "consent", "landing", "signIn", "username"),
     "common.ok common.zld settings.chat.title settings.appearance.mode settings.notifications.title "
     "settings.notifications.liquidation settings.notifications.mentions settings.notifications.strategy "
     "settings.admin.title appearance.textSize.standard"),
    # Shell, desktop menus, push notifications and e-mails.
    (("shell", "macStatus", "macWindow", "macMenu", "push", "pushPrompt", "email"),
     "shell.nav.journal macStatus.positions macWindow.title push.mentionBody email.tradeRow email.tradeLong "
     "email.tradeShort email.tradeResult"),
    # Order ticket and trailing stop.
    (("ticket", "trail"),
     "ticket.kind.stop ticket.summary ticket.quickQty.clear trail.ticksShort trail.atrTimes trail.atrOfBars "
     "trail.atrTimesOf trail.description trail.points trail.ticksWorth trail.pointsWorth trail.distance "
     "trail.distanceTicks trail.distanceAtr trail.multiple trail.suffixTicks trail.suffixAtr trail.suffixTimes "
     "trail.problemSentence trail.ticks"),
    # Orders, positions, trades, refusals and voice lines.
    (("orders", "positions", "trades", "errors", "voice"),
     "trades.net trades.long trades.short trades.liquidatedTag orders.type orders.actions orders.typeStop "
     "orders.typeStopInline positions.takeProfit positions.stopLoss positions.actions positions.long "
     "positions.short positions.ticksShort"),
    # Floor, market panels and alerts.
    (("floor", "alerts", "status", "bottomPane", "accountStrip", "category", "quote", "watchlist",
      "workspace", "book", "search", "ladder"),
     "floor.cancelFailedOne floor.orderType.stop alerts.typeStop ladder.typeStop alerts.withPnl "
     "alerts.symbolPosition alerts.listSeparator alerts.order alerts.orderAt alerts.long alerts.short "
     "alerts.pnlClause bottomPane.positions bottomPane.tabCount category.runtimes category.indices "
     "category.frameworks quote.change quote.volume ladder.volume workspace.chat book.total search.ctrlKey "
     "search.shortcut ladder.long ladder.short ladder.atPrice ladder.stopMark ladder.takeProfitMark "
     "ladder.stopLossMark ladder.hoverOrder ladder.stopShort ladder.limitShort"),
    # Phone layout.
    (("phone",),
     "phone.takeProfit phone.stopLoss phone.lists.positions phone.lists.journal phone.home.journal "
     "phone.trade.chat phone.trade.pnl phone.order.stop phone.order.stopLower phone.order.stopLossLower "
     "phone.order.takeProfitLower phone.order.detail phone.order.detailType phone.order.detailPrice "
     "phone.order.detailTypePrice phone.orders.legTitle phone.orders.type phone.position.long "
     "phone.position.short phone.position.longWord phone.position.shortWord phone.position.brackets "
     "phone.trades.dayTime"),
    # Floor chat and listings.
    (("chat", "listing"),
     "chat.event.long chat.event.short listing.ticker"),
    # Chart, with the crosshair's date, whose row the area gives as the English text.
    (("chart",),
     "chart.types.heikinAshi chart.types.renko chart.types.lineBreak chart.types.kagi "
     "chart.types.pointAndFigure chart.footprint.delta chart.footprint.total chart.footprint.cluster "
     "chart.orderTypes.stop chart.takeProfit chart.stopLoss chart.ohlc.open chart.ohlc.high chart.ohlc.close "
     "chart.volume chart.compactUnits.million chart.range.months chart.interval.type "
     "chart.interval.typeMinutes chart.interval.sections.ticks chart.interval.sections.minutes "
     "chart.interval.sections.ranges chart.indicators.styleTab chart.interval.ticks chart.interval.minutes "
     "chart.interval.ranges chart.crosshairDate"),
    # AI strategy assistant.
    (("strategyChat",),
     "strategyChat.settings.connection strategyChat.connect.keyHint"),
    # Strategy page, rules, functions and the strategy editor.
    (("strategy:own", "strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit",
      "strategy.panel", "strategy.sections", "strategy.rules", "strategy.functions", "strategy.tabs",
      "strategyEditor"),
     "strategy.title strategy.version strategy.rules.unknown strategy.functions.ta_cci "
     "strategy.functions.ta_mfi strategy.functions.ta_obv strategy.functions.ta_supertrend "
     "strategy.functions.ta_wpr strategy.tabs.backtest strategy.nextTarget strategy.nextStop "
     "strategyEditor.kinds.let"),
    # Backtests, activity, versions and bot trading; the last five are rows that the area gives as the English
    # texts.
    (("strategy.backtest", "strategy.today", "strategy.trades", "strategy.versions", "strategy.phone",
      "strategy.activity", "strategy.pending", "strategy.apply", "strategyTrading"),
     "strategy.today.pnl strategy.today.replay.pnl strategy.today.replay.slippage strategy.versions.title "
     "strategy.phone.backtest strategy.phone.chat strategy.activity.separator strategy.activity.listComma "
     "strategyTrading.botTag strategyTrading.journal.botFilter strategyTrading.explain.columns.score "
     "strategy.backtest.range strategy.today.other strategy.activity.stateWhy strategy.pending.of "
     "strategyTrading.fills.stop"),
    # Stats screens.
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"),
     "journal.title journal.dayTitle journal.net journal.long journal.short journal.lot journal.sizeAt "
     "journal.columns.net heatmap.below heatmap.above rivals.caches rivals.iac profile.net profile.long "
     "profile.short profile.stat.net profile.dayLabel profile.dayTrades ranks.column.trader ranks.column.net"),
)
FR_STUDIES_ENGLISH = study_keys(
    "ac (short; plots: ac); ad (name; plots: ad); asi (short; plots: asi); advdec (short); alma (short; "
    "inputs: sigma, source; plots: ma); aroon (name, short); adx (short; plots: adx); atr (name, short; "
    "plots: atr; choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); bop (name, short); "
    "bb (short; inputs: source; choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short; "
    "inputs: source); bbw (short; inputs: source); cmf (name, short; plots: mf); cks (name, short; "
    "inputs: p, x, q); cmo (short; inputs: source; plots: cmo); chopzone (name, short); chop (short; "
    "plots: chop); cci (name, short; inputs: source; plots: cci); crsi (name, short; plots: crsi); "
    "corrlog (inputs: source); cc (short; inputs: source); dpo (short); dmi (short; "
    "plots: adx, plus, minus); dc (short); dema (short; inputs: source; plots: ma); eom (short; plots: eom); "
    "efi (short); env (short; inputs: source); fisher (short; plots: fisher; "
    "bands: l150, l075, l0, m075, m150); gmma (short; inputs: source); hv (short; plots: hv); hma (short; "
    "inputs: source; plots: ma); ichimoku (short; inputs: displacement; plots: lagging, leadA, leadB); "
    "kc (short; inputs: source; choices.bandsStyle: `Average True Range`, `True Range`, Range); kvo (short; "
    "plots: signal); kst (name, short; plots: kst, signal); lsma (short; inputs: source; plots: ma); "
    "lrc (short; inputs: source; plots: ma); lrslope (short; inputs: source); ma_ema_cross (inputs: source; "
    "plots: long); macd (name, short; inputs: source; plots: macd, signal; choices.oscType: SMA, EMA; "
    "choices.sigType: SMA, EMA); mr (short; inputs: source; plots: mr); massindex (name, short; plots: mi); "
    "mgd (name, short; inputs: source; plots: ma); mom (name, short; inputs: source; plots: mom); "
    "mfi (name, short; plots: mf); sma (inputs: source); kama (short; inputs: source; plots: ma); "
    "mac (short); mad (inputs: source; choices.method: Simple); ema (short; inputs: source; plots: ma); "
    "mah (short; inputs: source; plots: ma); mam (inputs: source; choices.method: Simple); "
    "mat (inputs: source; choices.method: Simple); wma (short; inputs: source; plots: ma); "
    "netvol (plots: nv); obv (name, short; plots: obv; choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); "
    "psar (short; plots: sar); pivots (short; inputs: type; choices.type: Fibonacci, Woodie, DM, Camarilla; "
    "choices.timeframe: Auto); pc (short); ppo (short; inputs: source; plots: po); pvt (name, short; "
    "plots: pvt); rci (short; inputs: source; plots: rci); roc (short; inputs: source; plots: roc); "
    "ratio (name, short; inputs: source; plots: ratio); rsi (short; inputs: source; plots: rsi); "
    "rvgi (short; plots: rvi, signal); rvi (short; plots: rvi); smi (short; plots: smi, signal); "
    "smma (short; inputs: source; plots: ma); spread (name, short; inputs: source; plots: spread); "
    "seb (short; inputs: source); stoch (short; plots: k, d); stochrsi (short; inputs: smoothK, smoothD; "
    "plots: k, d); supertrend (name, short); trendstrength (short); tema (short; inputs: source; plots: ma); "
    "trix (name, short; plots: trix); tsi (name, short; plots: tsi, signal); uo (short; plots: uo); "
    "vol (name, short; plots: vol); vpfr (short; inputs: volume; choices.volume: Total, Delta); vpvr (short; "
    "inputs: volume; choices.volume: Total, Delta); vortex (short; plots: plus, minus); vwap (name, short; "
    "inputs: source; plots: vwap; choices.anchor: Session); vwma (name, short; inputs: source; plots: ma); "
    "willr (name, short; inputs: source; plots: r); alligator (short); zigzag (name, short); "
    "sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
FR_PARAMETER_ORDERS = {
    "orders.cancelOrderTooltip": ("type", "symbol", "price"), "strategyEditor.at": ("line", "col"),
    "strategy.activity.listAnd": ("rest", "last"), "chart.crosshairDate": ("weekday", "day", "month", "year"),
    "push.strategyTargetHitBody": ("symbol", "price"), "email.tradeResult": ("symbol", "pnl"),
}
# How many texts hold the narrow no-break space, the straight apostrophe (the year mark), the
# guillemets, the ellipsis, the separator " · " (outside the studies), the arrows, the dashes, the
# spaced hyphen of three position tooltips and one order warning (outside the studies; the
# user-name rules name the sign itself after a comma), a percentage written "{percent} %", the
# signs, the rank "n°", the one no-break space, "UTC", line breaks, the familiar "tu" of the two
# prompts the user sends, the terms kept in English, the product's name and the currency code. A
# text that takes or drops one of them changes its count here.
FR_COUNTED = (
    counted("the narrow no-break space", "\u202f", 180, described=179,
            why="the texts the description counts hold it in 179, and strategy.activity.offShareWhy, the line of a holding a rebalance kept off its share, which the description does not have, in one more"),
    counted("the straight apostrophe", "'", 1),
    counted("guillemets", "[\u00ab\u00bb]", 4),
    counted("the ellipsis", "\u2026", 39),
    counted('the separator " \u00b7 "', " \u00b7 ", 25, studies=False),
    counted("the arrow \u2192", "\u2192", 8),
    counted("the angle \u203a", "\u203a", 3),
    counted("the arrow keys \u2191\u2193", "\u2191\u2193", 1),
    counted("the em dash", "\u2014", 5),
    counted("the en dash", "\u2013", 1),
    counted("the spaced hyphen", "(?<!,) - ", 4, studies=False),
    counted('a percentage "{percent} %"', r"\{percent\} %", 9, placed=True),
    counted("the multiplication sign", "\u00d7", 9),
    counted("the sign \u2248", "\u2248", 3),
    counted("the signs \u2265 and \u2264", "[\u2265\u2264]", 2),
    counted('the rank "n\u00b0"', "n\u00b0", 27),
    counted("the no-break space", "\u00a0", 1),
    counted('"UTC"', "UTC", 15),
    counted("a line break", "\n", 3),
    counted('"tu"', r"\btu\b", 2),
    counted('"take profit"', "(?i)take profit", 35),
    counted('"stop loss"', "(?i)stop loss", 32),
    counted('"bot"', r"(?i)\bbots?\b", 71, described=70,
            why="the texts the description counts hold it in 70, and strategy.rules.capAllMargin, which the table words otherwise to say what the bot buys with its equity (contracts at their prices, as far as the margin pays), in one more"),
    counted('"trader" and its forms', r"(?i)\btrad(?!ition)", 33),
    counted('"tick"', r"(?i)\bticks?\b", 24),
    counted('"ticker"', r"(?i)\btickers?\b", 7),
    counted('"bracket"', r"(?i)\bbrackets?\b", 10),
    counted('"spread"', r"(?i)\bspread", 3, studies=False),
    counted('"P&L"', "P&L", 14),
    counted('"chat"', r"(?i)\bchat", 18),
    counted('"e-mail"', "(?i)e-mail", 13),
    counted('"top 10"', "(?i)top 10", 7),
    *kept_names("plovermint", "PloverMint", "ZLD"),
)
FR_ENGLISH_ORDER = (
    "ticket", "trail", "orders", "positions", "trades", "errors", "voice", "floor", "alerts", "status",
    "bottomPane", "accountStrip", "category", "quote", "watchlist", "workspace", "book", "search", "ladder",
    "phone", "chart", "strategyChat", "strategy.rules", "journal", "heatmap", "rivalsPage", "rivals",
    "profile", "ranks",
)


@language_rule("fr")
def french_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, FRENCH_PATTERNS)
        if t.key not in FRENCH_PLAIN_SPACE and FRENCH_PLAIN_SPACE_BEFORE.search(t.text):
            yield t.says('a plain space before ":", ";" or "?": French puts U+202F there')
        if t.key not in FRENCH_TU and FRENCH_FAMILIAR.search(t.text):
            yield t.says('"tu": the French texts say "vous"')
    for t in table.texts():
        if t.key.startswith("strategyChat.chips.") and t.text == t.base:
            yield t.says("a suggestion chip speaks French, never the English text")
    for key in FRENCH_SYMBOL_TITLES:
        for t in table.by_key.get(key, {}).values():
            if not t.text.startswith(FRENCH_SYMBOL_TITLE_START):
                yield t.says('a push title that names a contract begins "{symbol}\u202f: "')
    yield from sides(table, buy="achat|achet", sell="vente|vend", lower="bas", higher="haut", spare_english=True)
    yield from english_where_lists_say(table, FR_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, FR_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, FR_PARAMETER_ORDERS, within=FR_ENGLISH_ORDER)
    yield from counted_texts(table, FR_COUNTED)


counts_apart("fr", FR_COUNTED)
