"""The rules of the Danish table (da)."""

from language_rules import (compiled, counted, counted_texts, english_exactly_where_listed, english_where_lists_say,
                             language_rule, matching, parameters_ordered_as_listed, shared_texts, sides, study_keys)

# The genitive without an apostrophe and informal address (du, not De).
DA_PATTERNS = compiled([
    (r"\w['\u2019]s\b", "a genitive with an apostrophe (Danish adds s directly)"),
    (r"(?<=[a-z\u00e6\u00f8\u00e5,;:] )(?:De|Dem|Deres)\b", "formal address (De, Dem, Deres): the user is addressed as du"),
])


# A rival group's name joins a technology name or an abbreviation to the rest with a hyphen
# ("BEAM-sprog", "SQL-databaser"); the other names are closed compounds ("Enterprisesprog") or
# phrases. A name that takes or drops the hyphen changes the count here.
DA_COUNTED = (counted("rival group names with a hyphen", "-", 7, within=("rivals.",)),)

# Keys that give one Danish text.
DA_SHARED = (("bottomPane.waitingForAccount", "accountStrip.waiting"), ("trail.distance", "trail.trailBy"),
             ("ticket.oneMore", "ticket.quickQty.oneMore"), ("ticket.buy", "ticket.source.bid"))

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
DA_ENGLISH_KEPT = (
    # Shell, entry screens, refusals and common words.
    (("common", "username", "landing", "consent", "legal", "signIn", "shell", "errors", "status",
      "workspace", "pushPrompt", "macStatus", "macWindow", "macMenu", "update"),
     "common.ok common.zld shell.nav.journal workspace.chat macWindow.title"),
    # Settings and appearance.
    (("settings", "appearance"),
     "settings.language.system appearance.mode.system appearance.textSize.standard settings.chat.title "
     "settings.notifications.strategy settings.admin.title"),
    # E-mails, push notifications and voice lines: three rows of values alone.
    (("email", "push", "voice"),
     "push.mentionBody email.tradeRow email.tradeResult"),
    # Phone layout.
    (("phone",),
     "phone.takeProfit phone.stopLoss phone.lists.journal phone.home.journal phone.trade.chat "
     "phone.order.limit phone.order.stop phone.order.limitLower phone.order.stopLower "
     "phone.order.stopLossLower phone.order.takeProfitLower phone.orders.type phone.position.brackets "
     "phone.connection.withReason phone.order.detail phone.order.detailType phone.order.detailPrice "
     "phone.order.detailTypePrice phone.orders.legTitle phone.orders.countBySymbol phone.trades.dayTime"),
    # Market panels.
    (("floor", "book", "quote", "watchlist", "search", "accountStrip", "bottomPane", "ladder", "category"),
     "floor.orderType.limit ladder.typeLimit floor.orderType.stop ladder.typeStop ladder.stopShort "
     "ladder.limitShort watchlist.symbol book.total search.ctrlKey category.runtimes category.frameworks "
     "category.ai floor.cancelFailedOne quote.change quote.dataCredit search.shortcut bottomPane.tabCount "
     "ladder.atPrice ladder.stopMark ladder.takeProfitMark ladder.stopLossMark ladder.hoverOrder"),
    # Alerts.
    (("alerts",),
     "alerts.listSeparator alerts.typeLimit alerts.typeStop alerts.withPnl alerts.pnlClause alerts.byBot "
     "alerts.symbolPosition alerts.order alerts.orderAt"),
    # Orders, positions and trades.
    (("orders", "positions", "trades"),
     "orders.symbol positions.symbol trades.symbol orders.side positions.side trades.side orders.type "
     "orders.status orders.typeLimit orders.typeStop orders.typeLimitInline orders.typeStopInline "
     "positions.takeProfit positions.stopLoss orders.stopsFor orders.symbolCount positions.ticksShort "
     "positions.atrNow"),
    # Order ticket and trailing stop.
    (("ticket", "trail"),
     "ticket.kind.limit ticket.kind.stop ticket.exits ticket.quickQty.clear trail.distanceTicks "
     "trail.distanceAtr trail.suffixTicks trail.suffixAtr trail.suffixTimes trail.suffixBars ticket.summary "
     "trail.ticksShort trail.atrTimes trail.atrOfBars trail.atrTimesOf trail.description trail.ticksWorth "
     "trail.pointsWorth trail.problemSentence trail.ticks"),
    # Chart.
    (("chart",),
     "chart.types.bars chart.types.tpo chart.types.heikinAshi chart.types.renko chart.types.lineBreak "
     "chart.types.kagi chart.types.pointAndFigure chart.footprint.delta chart.footprint.total "
     "chart.orderTypes.limit chart.orderTypes.stop chart.ohlc.high chart.ohlc.low chart.volume "
     "chart.compactUnits.thousand chart.compactUnits.million chart.compactUnits.billion "
     "chart.compactUnits.trillion chart.interval.sections.ticks chart.interval.sections.ranges "
     "chart.indicators.plotStyles.histogram chart.trail chart.takeProfit chart.stopLoss chart.live "
     "chart.interval.tooltip chart.interval.count chart.interval.type chart.indicators.symbolHint "
     "chart.range.days chart.range.months chart.indicators.widthPx chart.interval.ticks chart.interval.ranges"),
    # Rule sentences and function descriptions.
    (("strategy.rules", "strategy.functions"),
     "strategy.functions.ta_cci strategy.functions.ta_mfi strategy.functions.ta_obv "
     "strategy.functions.ta_supertrend strategy.functions.ta_wpr strategy.functions.ta_dmi "
     "strategy.rules.unknown"),
    # Bot activity and the bot's day.
    (("strategy.activity", "strategy.today"),
     "strategy.activity.separator strategy.activity.listComma strategy.today.replay.live "
     "strategy.today.replay.slippage strategy.today.other strategy.activity.stateWhy"),
    # Journal and heatmap.
    (("journal", "heatmap"),
     "journal.title journal.columns.symbol journal.columns.side journal.thousands journal.lot journal.sizeAt "
     "heatmap.below heatmap.above"),
    # Strategy pages.
    (("strategy:own", "strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit",
      "strategy.panel", "strategy.sections", "strategy.tabs", "strategy.backtest", "strategy.trades",
      "strategy.versions", "strategy.phone", "strategy.pending", "strategy.apply"),
     "strategy.title strategy.start strategy.pause strategy.stop strategy.tabs.backtest strategy.backtest.run "
     "strategy.phone.backtest strategy.backtest.sweep strategy.phone.chat strategy.version strategy.nextTarget "
     "strategy.nextStop strategy.backtest.range strategy.pending.of"),
    # Strategy editor and bot trading.
    (("strategyEditor", "strategyTrading"),
     "strategyTrading.botTag strategyTrading.journal.botFilter strategyTrading.explain.columns.score "
     "strategyEditor.kinds.input strategyEditor.kinds.let strategyTrading.fills.stop "
     "strategyTrading.journal.bot strategyTrading.explain.version"),
    # Ranks, profiles and the rivals page.
    (("ranks", "profile", "rivalsPage"),
     "ranks.column.trader profile.dayTrades profile.thousands"),
    # AI assistant.
    (("strategyChat",),
     "strategyChat.send strategyChat.stop strategyChat.proposal.start strategyChat.settings.connection "
     "strategyChat.settings.model strategyChat.connect.keyHint"),
    # Floor chat, listings and rival groups.
    (("chat", "listing", "rivals"),
     "chat.send listing.ticker rivals.metaFrameworks rivals.caches chat.online"),
)
DA_STUDIES_ENGLISH = study_keys(
    "ac (name, short; plots: ac); asi (short; plots: asi); advdec (name, short; plots: ad); "
    "alma (name, short; inputs: sigma; plots: ma); aroon (name, short); adx (short; plots: adx); "
    "atr (name, short; plots: atr; choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); "
    "bop (name, short; plots: bop); bb (short; inputs: mult; plots: basis; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short; inputs: mult); bbw (short; "
    "inputs: mult); cmf (name, short; plots: mf); chaikinvol (plots: chv); cks (name, short; "
    "inputs: p, x, q); cmo (short; plots: cmo); chopzone (name, short; plots: zone); chop (short; "
    "plots: chop); cci (name, short; plots: cci); crsi (name, short; plots: crsi); corrlog (inputs: symbol); "
    "cc (short; inputs: symbol); dpo (name, short; plots: dpo); dmi (short; plots: adx, plus, minus); "
    "dc (short; plots: basis); dema (short; plots: ma); eom (name, short; inputs: divisor; plots: eom); "
    "efi (short; plots: efi); env (name, short; plots: basis); fisher (name, short; plots: fisher, trigger; "
    "bands: l150, l075, l0, m075, m150); gmma (name, short); hv (short; plots: hv); hma (short; plots: ma); "
    "ichimoku (short; inputs: displacement; plots: lagging, leadA, leadB); kc (short; plots: basis; "
    "choices.bandsStyle: `Average True Range`, `True Range`); kvo (short; plots: signal); kst (name, short; "
    "plots: kst, signal); lsma (short; plots: ma); lrc (short; plots: ma); lrslope (short); "
    "ma_ema_cross (plots: short, long); macd (name, short; plots: hist, macd, signal; "
    "choices.oscType: SMA, EMA; choices.sigType: SMA, EMA); mr (short; plots: mr); mgd (name, short; "
    "plots: ma); mom (name, short; plots: mom); mfi (name, short; plots: mf); sma (short; plots: ma); "
    "kama (short; plots: ma); mac (short); mad (plots: ma1, ma2); ema (short; plots: ma); mah (short; "
    "plots: ma); mam (plots: ma1, ma2, ma3, ma4, ma5, ma6); mat (plots: ma1, ma2, ma3); wma (short; "
    "plots: ma); netvol (plots: nv); obv (name, short; inputs: bbMult; plots: obv; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); psar (short; inputs: start); pivots (short; "
    "inputs: type; choices.type: Fibonacci, Woodie, DM, Camarilla; choices.timeframe: Auto); pc (short); "
    "ppo (short; plots: po); pvt (name, short; plots: pvt); rci (short; plots: rci); roc (short; "
    "plots: roc); ratio (inputs: symbol); rsi (short; plots: rsi); rvgi (name, short; plots: rvi, signal); "
    "rvi (short; plots: rvi); smi (short; plots: smi, signal); smma (short; plots: ma); spread (name, short; "
    "inputs: symbol; plots: spread); stdev (plots: stdev); stderr (plots: stderr); seb (short); "
    "stoch (short; plots: k, d); stochrsi (short; inputs: smoothK, smoothD; plots: k, d); "
    "supertrend (name, short); trendstrength (short); tema (short; plots: ma); trix (name, short; "
    "plots: trix); tsi (name, short; plots: tsi, signal); uo (name, short; plots: uo); volcc (plots: vol); "
    "volindex (plots: vi); volohlc (plots: vol); volztcc (plots: vol); vol (short); vpfr (short; "
    "choices.volume: Total, Delta); vpvr (short; choices.volume: Total, Delta); vortex (short; "
    "plots: plus, minus); vwap (name, short; plots: vwap; choices.anchor: Session); vwma (name, short; "
    "plots: ma); willr (name, short; plots: r); alligator (name, short); zigzag (name, short); "
    "sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
DA_PARAMETER_ORDERS = {
    "errors.order.positionLimit": ("limit", "symbol"),
    "strategy.activity.needs": ("left", "value", "op", "target"),
    "strategy.activity.exitsAt": ("left", "value", "op", "target"),
    "strategy.activity.isNow": ("left", "value", "op", "target"),
    "profile.rankLine": ("rank", "when", "trades", "won"), "profile.legendLine": ("share", "value", "price"),
    "ranks.span.yourDayTime": ("span", "weekday", "time"), "strategyEditor.at": ("line", "col"),
    "ladder.hoverInfo": ("price", "traded", "exit"), "trail.summary": ("start", "trail", "step", "when"),
}


@language_rule("da", every_plural_form=True)
def danish_rules(table):
    for t in table.texts():
        yield from matching(t, DA_PATTERNS)
    yield from sides(table, buy="køb", sell="sælg", lower="lavere", higher="højere")
    yield from shared_texts(table, DA_SHARED)
    yield from english_where_lists_say(table, DA_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, DA_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, DA_PARAMETER_ORDERS)
    yield from counted_texts(table, DA_COUNTED)
