"""The rules of the Finnish table (fi)."""

from language_rules import (compiled, counted, counted_texts, english_exactly_where_listed, english_where_lists_say,
                             language_rule, matching, parameters_ordered_as_listed, shared_texts, sides, study_keys,
                             study_text_counts)

# A case ending on a numeral or an abbreviation after a colon ("10:een", "UTC:sta", never "10een").
FI_PATTERNS = compiled([
    (r"\d[a-z\u00e4\u00f6]|(?<![A-Za-z])[A-Z]{2,}[a-z\u00e4\u00f6]",
     "a case ending glued to a numeral or an abbreviation (Finnish puts a colon before it)"),
])


# Keys that give one Finnish text.
FI_SHARED = (("ticket.units", "ticket.quickQty.quantity"), ("ticket.oneFewer", "ticket.quickQty.oneLess"),
             ("ticket.oneMore", "ticket.quickQty.oneMore"), ("trail.trailing", "trail.ok"),
             ("trail.distance", "trail.trailBy"), ("errors.trailRefused", "trail.pausedDefault"))

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
FI_ENGLISH_KEPT = (
    # Settings, account, journal, ranks, profile, sign-in and shell: the rows noted as in English and four
    # templates of values and signs.
    (("common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
      "username", "landing", "consent", "legal", "signIn", "shell"),
     "common.ok common.zld settings.chat.title journal.sizeAt heatmap.below heatmap.above profile.dayTrades"),
    # Chat, refusals, floor, order ticket and trailing stop: the rows noted as in English and the templates
    # of values, signs and units.
    (("chat", "errors", "floor", "ticket", "trail"),
     "floor.orderType.stop ticket.kind.stop ticket.quickQty.clear trail.distanceAtr trail.suffixTicks "
     "trail.suffixAtr trail.suffixTimes trail.description floor.cancelFailedOne trail.ticksShort "
     "ticket.summary trail.atrTimes trail.atrOfBars trail.atrTimesOf trail.ticksWorth trail.pointsWorth "
     "trail.problemSentence"),
    # Alerts, account tables, listings and market panels: the list of the area, two rows that keep an English
    # term or abbreviation, and the templates of values and signs.
    (("alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders", "positions", "category",
      "listing", "quote", "watchlist", "workspace", "book", "search", "ladder"),
     "alerts.listSeparator alerts.typeStop orders.typeStopInline ladder.typeStop orders.typeStop category.ai "
     "workspace.chat search.ctrlKey positions.stopLoss ladder.stopShort alerts.withPnl alerts.symbolPosition "
     "alerts.order alerts.orderAt alerts.pnlClause bottomPane.tabCount orders.symbolCount positions.ticksShort "
     "positions.atrNow quote.change search.shortcut ladder.atPrice ladder.stopMark ladder.takeProfitMark "
     "ladder.stopLossMark ladder.hoverOrder"),
    # Phone layout.
    (("phone",),
     "phone.stopLoss phone.order.stop phone.order.stopLower phone.order.stopLossLower phone.position.brackets "
     "phone.trade.chat phone.connection.withReason phone.order.detail phone.order.detailType "
     "phone.order.detailPrice phone.order.detailTypePrice phone.orders.legTitle phone.orders.countBySymbol "
     "phone.trades.dayTime"),
    # Strategy page, rules and functions.
    (("strategy:own", "strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit",
      "strategy.panel", "strategy.sections", "strategy.rules", "strategy.functions"),
     "strategy.version strategy.nextTarget strategy.nextStop strategy.rules.unknown "
     "strategy.functions.ta_supertrend strategy.functions.ta_wpr"),
    # Backtests, bot activity, bot trading and strategy editor.
    (("strategy.tabs", "strategy.backtest", "strategy.today", "strategy.trades", "strategy.versions",
      "strategy.phone", "strategy.activity", "strategy.pending", "strategy.apply", "strategyTrading",
      "strategyEditor"),
     "strategyEditor.kinds.let strategy.phone.chat strategy.activity.separator strategy.activity.listComma "
     "strategy.today.other strategy.activity.stateWhy strategy.pending.of strategy.backtest.range "
     "strategyTrading.fills.stop"),
    # AI strategy assistant.
    (("strategyChat",),
     "strategyChat.settings.connection strategyChat.connect.keyHint"),
    # Push, e-mail, desktop status item, windows, menus and update.
    (("push", "pushPrompt", "email", "macStatus", "macWindow", "macMenu", "update"),
     "push.mentionBody email.tradeResult macWindow.title email.tradeRow"),
    # Chart.
    (("chart",),
     "chart.types.tpo chart.types.heikinAshi chart.types.renko chart.types.lineBreak chart.types.kagi "
     "chart.types.pointAndFigure chart.takeProfit chart.stopLoss chart.orderTypes.stop chart.footprint.delta "
     "chart.live chart.compactUnits.million"),
)
FI_STUDIES_ENGLISH = study_keys(
    "ac (name, short; plots: ac); asi (name, short; plots: asi); advdec (short); alma (short; inputs: sigma; "
    "plots: ma); aroon (name, short); adx (name, short; plots: adx); atr (name, short; plots: atr; "
    "choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); bop (name, short); bb (short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short); bbw (short); cmf (name, short; "
    "plots: mf); cks (name, short; inputs: p, x, q); cmo (name, short; plots: cmo); chopzone (name, short); "
    "chop (name, short; plots: chop); cci (name, short; plots: cci); crsi (name, short; plots: crsi); "
    "cc (short); dpo (name, short; plots: dpo); dmi (name, short; plots: adx, plus, minus); dc (short); "
    "dema (short; plots: ma); eom (name, short; plots: eom); efi (short); fisher (short; plots: fisher; "
    "bands: l150, l075, l0, m075, m150); gmma (short); hv (short; plots: hv); hma (short; plots: ma); "
    "ichimoku (short); kc (short; choices.bandsStyle: `Average True Range`, `True Range`); kvo (short); "
    "kst (name, short; plots: kst); lsma (short; plots: ma); lrc (short; plots: ma); lrslope (short); "
    "ma_ema_cross (plots: short, long); macd (name, short; plots: macd; choices.oscType: SMA, EMA; "
    "choices.sigType: SMA, EMA); mr (short; plots: mr); massindex (name, short; plots: mi); "
    "mgd (name, short; plots: ma); mom (name, short; plots: mom); mfi (name, short; plots: mf); sma (short; "
    "plots: ma); kama (short; plots: ma); mac (short); mad (plots: ma1, ma2); ema (short; plots: ma); "
    "mah (short; plots: ma); mam (plots: ma1, ma2, ma3, ma4, ma5, ma6); mat (plots: ma1, ma2, ma3); "
    "wma (short; plots: ma); netvol (plots: nv); obv (name, short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); psar (name, short; plots: sar); "
    "pivots (choices.type: Fibonacci, Woodie, DM, Camarilla); pc (short); ppo (short; plots: po); "
    "pvt (name, short; plots: pvt); rci (name, short; plots: rci); roc (short; plots: roc); rsi (short; "
    "plots: rsi); rvgi (name, short; plots: rvi); rvi (name, short; plots: rvi); smi (short; plots: smi); "
    "smma (short; plots: ma); seb (short); stoch (short; plots: k, d); stochrsi (short; "
    "inputs: smoothK, smoothD; plots: k, d); supertrend (name, short); trendstrength (short); tema (short; "
    "plots: ma); trix (name, short; plots: trix); tsi (name, short; plots: tsi); uo (name, short; "
    "plots: uo); vpfr (short; choices.volume: Delta); vpvr (short; choices.volume: Delta); vortex (short; "
    "plots: plus, minus); vwap (name, short; plots: vwap); vwma (name, short; plots: ma); "
    "willr (name, short; plots: r); alligator (name, short); zigzag (name, short); "
    "sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
FI_PARAMETER_ORDERS = {
    "errors.order.positionLimit": ("symbol", "limit"),
}
FI_ENGLISH_ORDER = (
    "common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
    "username", "landing", "consent", "legal", "signIn", "shell", "chat", "errors", "floor", "ticket", "trail",
    "alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders", "positions", "category",
    "listing", "quote", "watchlist", "workspace", "book", "search", "ladder", "phone", "strategy",
    "strategyTrading", "strategyEditor", "strategyChat", "push", "pushPrompt", "email", "macStatus",
    "macWindow", "macMenu", "update", "chart",
)

# The alerts, account tables, listings and market panels end seven waiting texts in the ellipsis,
# and six e-mail texts name the settings path "Asetukset → Sähköpostit". A text that takes or drops
# one of them changes its count here.
FI_PANELS = ("alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders", "positions", "category",
             "listing", "quote", "watchlist", "workspace", "book", "search", "ladder")
FI_COUNTED = (
    counted("the ellipsis of the account and market panels", "\u2026", 7,
            within=tuple(namespace + "." for namespace in FI_PANELS)),
    counted('the settings path "Asetukset \u2192 S\u00e4hk\u00f6postit"', "Asetukset \u2192 S\u00e4hk\u00f6postit", 6),
)


@language_rule("fi", every_plural_form=True)
def finnish_rules(table):
    for t in table.texts():
        yield from matching(t, FI_PATTERNS)
    yield from sides(table, buy="osta|osto", sell="myy|myynti", lower="alemmas", higher="ylemmäs")
    yield from shared_texts(table, FI_SHARED)
    yield from english_where_lists_say(table, FI_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, FI_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, FI_PARAMETER_ORDERS, within=FI_ENGLISH_ORDER)
    yield from counted_texts(table, FI_COUNTED)
    # One English study text has one Finnish text; seven Finnish texts serve two spellings of one
    # English label ("StdDev" and "Standard Deviation"), and different English words read apart
    # ("Ylin" for High, "Korkein" for Highest).
    yield from study_text_counts(table, serving_several=7)
