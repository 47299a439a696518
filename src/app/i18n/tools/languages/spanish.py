"""The rules of the Spanish table (es)."""

from language_rules import (PERCENT_SPACED, compiled, english_exactly_where_listed, english_where_lists_say,
                             language_rule, matching, parameters_ordered_as_listed, sides, study_keys)

# "tú", never "usted"; a question or exclamation opens with ¿ or ¡ (a prompt that the user
# completes may leave it open); "PyG", not "P&L"; "IA", not "AI"; a space before %. Texts kept as
# in English are spared.
SPANISH_PATTERNS = compiled([
    (r"(?i)\bustede?s?\b", 'the formal "usted": the Spanish texts say "tú"'),
    (r"P&L", 'P&L is "PyG" in Spanish'),
    (r"\bAI\b", 'AI is "IA" in Spanish'),
    PERCENT_SPACED,
])


def closed_before_opened(text, opening, closing):
    if closing not in text:
        return False  # most texts: nothing to count
    depth = 0
    for ch in text:
        depth += ch == opening
        if ch == closing:
            depth -= 1
            if depth < 0:
                return True
    return False

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
ES_ENGLISH_KEPT = (
    # Common words, settings, appearance, legal texts and the update screen.
    (("common", "settings", "appearance", "legal", "update"),
     "common.zld settings.chat.title settings.notifications.strategy settings.admin.title"),
    # Entry screens: none.
    (("username", "landing", "consent", "signIn"),
     ""),
    # Shell, menus and windows: the window title, a row of values and the product's name.
    (("shell", "pushPrompt", "macStatus", "macWindow", "macMenu"),
     "macWindow.title"),
    # E-mails and push notifications: three rows of values alone.
    (("push", "email"),
     "push.mentionBody email.tradeRow email.tradeResult"),
    # Strategy page, rules and functions.
    (("strategy:own", "strategy.rules", "strategy.functions"),
     "strategy.title strategy.version strategy.nextTarget strategy.nextStop strategy.rules.unknown "
     "strategy.functions.ta_supertrend strategy.functions.ta_wpr"),
    # Strategy activity.
    (("strategy.activity",),
     "strategy.activity.separator strategy.activity.listComma strategy.activity.stateWhy"),
    # Backtests, today, versions and dialogs; the last three are rows of values and signs.
    (("strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit", "strategy.panel",
      "strategy.sections", "strategy.tabs", "strategy.backtest", "strategy.today", "strategy.trades",
      "strategy.versions", "strategy.phone", "strategy.pending", "strategy.apply"),
     "strategy.tabs.backtest strategy.backtest.run strategy.phone.backtest strategy.phone.chat "
     "strategy.backtest.range strategy.today.other strategy.pending.of"),
    # Bot trading and the strategy editor; the last two are rows of values and words kept in English.
    (("strategyTrading", "strategyEditor"),
     "strategyTrading.botTag strategyTrading.journal.botFilter strategyEditor.kinds.let "
     "strategyTrading.fills.stop strategyTrading.journal.bot chart.interval.ticks"),
    # AI strategy assistant.
    (("strategyChat",),
     "strategyChat.connect.keyHint strategyChat.settings.connection trail.ticks"),
    # Chart, with the templates the area gives as the English ones.
    (("chart",),
     "chart.types.tpo chart.types.heikinAshi chart.types.renko chart.types.kagi chart.footprint.delta "
     "chart.footprint.total chart.orderTypes.stop chart.extraOrder chart.trail chart.takeProfit chart.stopLoss "
     "chart.ohlc.close chart.volume chart.compactUnits.thousand chart.compactUnits.million "
     "chart.compactUnits.billion chart.compactUnits.trillion chart.interval.sections.ticks chart.crosshairDate "
     "chart.range.days chart.range.months chart.interval.ticks"),
    # Order ticket and trailing stop, with the templates of values, signs and units that the rows give.
    (("ticket", "trail"),
     "ticket.kind.stop ticket.source.bid ticket.source.ask ticket.quickQty.clear trail.distanceTicks "
     "trail.distanceAtr trail.suffixTicks trail.suffixAtr trail.suffixTimes ticket.summary trail.ticksShort "
     "trail.atrTimes trail.atrOfBars trail.atrTimesOf trail.description trail.points trail.ticksWorth "
     "trail.pointsWorth trail.problemSentence trail.ticks"),
    # Orders, positions, trades and refusals, with three templates of values and signs.
    (("errors", "trades", "orders", "positions"),
     "trades.liquidatedTag orders.typeStop orders.typeStopInline positions.takeProfit positions.stopLoss "
     "orders.symbolCount positions.ticksShort positions.atrNow"),
    # Floor panels, alerts and voice lines, with the templates that the rows give.
    (("floor", "alerts", "status", "bottomPane", "accountStrip", "voice", "category", "quote", "watchlist",
      "workspace", "book", "search", "ladder"),
     "floor.orderType.stop alerts.listSeparator alerts.typeStop category.runtimes category.frameworks "
     "quote.bidLabel quote.askLabel quote.bid quote.ask workspace.chat book.total search.ctrlKey ladder.bid "
     "ladder.ask ladder.typeStop ladder.stopShort floor.cancelFailedOne alerts.byBot alerts.withPnl "
     "alerts.symbolPosition alerts.order alerts.orderAt alerts.pnlClause bottomPane.tabCount quote.change "
     "book.bidsShare book.asksShare search.shortcut ladder.atPrice ladder.stopMark ladder.takeProfitMark "
     "ladder.stopLossMark ladder.hoverOrder"),
    # Phone layout, with the templates of values that the rows give.
    (("phone",),
     "phone.takeProfit phone.stopLoss phone.trade.chat phone.order.stop phone.order.stopLower "
     "phone.order.stopLossLower phone.order.takeProfitLower phone.position.brackets "
     "phone.connection.withReason phone.order.detail phone.order.detailType phone.order.detailPrice "
     "phone.order.detailTypePrice phone.orders.countBySymbol phone.trades.dayTime"),
    # Community and stats screens, with the templates of values and signs that the rows give.
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks", "chat", "listing"),
     "ranks.column.trader listing.ticker journal.dayTitle journal.sizeAt heatmap.below heatmap.above "
     "profile.dayLabel profile.dayTrades"),
)
ES_STUDIES_ENGLISH = study_keys(
    "ac (short; plots: ac); asi (short; plots: asi); advdec (short); alma (short; inputs: sigma; plots: ma); "
    "aroon (name, short); adx (short; plots: adx); atr (short; plots: atr; "
    "choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); bb (short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short); bbw (short); cmf (short; plots: mf); "
    "cks (name, short; inputs: p, x, q); cmo (short; plots: cmo); chopzone (name, short); chop (short; "
    "plots: chop); cci (short; plots: cci); crsi (short; plots: crsi); cc (short); dpo (short); dmi (short; "
    "plots: adx, plus, minus); dc (short); dema (short; plots: ma); eom (short; inputs: divisor; "
    "plots: eom); efi (short); env (short); fisher (short; plots: fisher; "
    "bands: l150, l075, l0, m075, m150); gmma (short); hv (short; plots: hv); hma (short; plots: ma); "
    "ichimoku (short; inputs: displacement; plots: lagging, leadA, leadB); kc (short); kvo (short); "
    "kst (name, short; plots: kst); lsma (short; plots: ma); lrc (short; plots: ma); lrslope (short); "
    "ma_ema_cross (plots: short, long); macd (name, short; plots: macd; choices.oscType: SMA, EMA; "
    "choices.sigType: SMA, EMA); mr (short; plots: mr); mgd (name, short; plots: ma); mom (short; "
    "plots: mom); mfi (short; plots: mf); sma (short; plots: ma); kama (short; plots: ma); mac (short); "
    "mad (plots: ma1, ma2; choices.method: Simple); ema (short; plots: ma); mah (short; plots: ma); "
    "mam (plots: ma1, ma2, ma3, ma4, ma5, ma6; choices.method: Simple); mat (plots: ma1, ma2, ma3; "
    "choices.method: Simple); wma (short; plots: ma); netvol (plots: nv); obv (short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); psar (short); "
    "pivots (choices.type: Fibonacci, Woodie, DM, Camarilla; choices.timeframe: Auto); pc (short); "
    "ppo (short; plots: po); pvt (short; plots: pvt); rci (short; plots: rci); roc (short; plots: roc); "
    "ratio (name, short; plots: ratio); rsi (short; plots: rsi); rvgi (short; plots: rvi); rvi (short; "
    "plots: rvi); smi (short; plots: smi); smma (short; plots: ma); spread (name, short; plots: spread); "
    "seb (short); stoch (plots: k, d); stochrsi (inputs: smoothK, smoothD; plots: k, d); "
    "supertrend (name, short; inputs: factor); trendstrength (short); tema (short; plots: ma); "
    "trix (name, short; plots: trix); tsi (short); uo (short; plots: uo); vpfr (short; "
    "choices.volume: Total, Delta); vpvr (short; choices.volume: Total, Delta); vortex (short; "
    "plots: plus, minus); vwap (name, short; plots: vwap); vwma (name, short; plots: ma); willr (short; "
    "plots: r); alligator (short); zigzag (name, short); sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
ES_PARAMETER_ORDERS = {
    "orders.cancelOrderTooltip": ("type", "symbol", "price"),
    "phone.sheets.moveOrderTitle": ("side", "type", "quantity", "symbol"),
    "phone.sheets.moveLegTitle": ("leg", "symbol", "side", "quantity"),
    "phone.orders.legTitle": ("leg", "symbol"), "settings.admin.changedBy": ("handle", "date", "time"),
    "appearance.theme.hint": ("dark", "light"), "ticket.trailRunning": ("symbol", "phase"),
    "orders.symbolCount": ("symbol", "count"), "bottomPane.tabCount": ("label", "count"),
    "strategy.activity.listAnd": ("rest", "last"), "strategyEditor.at": ("line", "col"),
    "strategyChat.settings.limitDaily": ("remaining", "limit"),
    "strategyChat.settings.spendValues": ("today", "week", "month", "total"),
    "phone.orders.countBySymbol": ("symbol", "count"), "phone.connection.withReason": ("status", "reason"),
    "phone.trades.tally": ("trades", "wins", "losses"), "email.tradeResult": ("symbol", "pnl"),
}


@language_rule("es")
def spanish_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, SPANISH_PATTERNS)
        for closing, opening in (("?", "¿"), ("!", "¡")):
            if closed_before_opened(t.text, opening, closing):
                yield t.says(f'"{closing}" without its opening "{opening}"')
    yield from sides(table, buy="compr", sell="vent|vend", lower="abajo", higher="arriba", spare_english=True)
    yield from english_where_lists_say(table, ES_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, ES_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, ES_PARAMETER_ORDERS)
