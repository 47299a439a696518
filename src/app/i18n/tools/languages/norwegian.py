"""The rules of the Norwegian Bokmål table (nb)."""

import re

from language_rules import (english_exactly_where_listed, keys_under, language_rule,
                             parameters_ordered_as_listed, sides)

# A blank before a trailing ellipsis ("Laster inn …"; the menu item "Innstillinger…" and the key
# prefix "sk-or-…" are written without one).
NORWEGIAN_TIGHT_ELLIPSIS = {"macMenu.settings", "strategyChat.connect.keyHint"}
# The texts that stay English, list by list with the namespaces each list covers: a text of those
# namespaces reads as in English exactly when its list names it.
NB_SHELL_NAMESPACES = ("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn",
                       "shell", "pushPrompt", "macStatus", "macWindow", "macMenu", "update")
NB_SHELL_ENGLISH = {
    "common.ok", "common.zld", "settings.language.system", "settings.chat.title", "settings.notifications.strategy",
    "settings.admin.title", "appearance.mode.system", "appearance.textSize.standard", "shell.nav.journal",
    "macWindow.title",
}
NB_FLOOR_NAMESPACES = ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip")
NB_FLOOR_ENGLISH = {
    "floor.cancelFailedOne", "floor.orderType.limit", "ticket.kind.limit", "ticket.summary", "ticket.quickQty.clear",
    "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description", "trail.ticks",
    "trail.ticksWorth", "trail.pointsWorth", "trail.trailing", "trail.phase.trailing", "trail.distanceTicks",
    "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes", "trail.problemSentence",
    "alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator", "alerts.order",
    "alerts.orderAt", "alerts.typeLimit", "alerts.pnlClause", "bottomPane.tabCount",
}
NB_PANEL_NAMESPACES = ("errors", "trades", "orders", "positions", "quote", "watchlist", "workspace", "book", "search",
                       "heatmap")
NB_PANEL_ENGLISH = {
    "heatmap.below", "heatmap.above", "trades.symbol", "trades.side", "orders.symbol", "orders.side", "orders.type",
    "orders.status", "orders.typeLimit", "orders.typeLimitInline", "orders.symbolCount", "positions.symbol",
    "positions.side", "positions.takeProfit", "positions.stopLoss", "positions.ticksShort", "positions.atrNow",
    "quote.change", "quote.dataCredit", "watchlist.symbol", "workspace.chat", "search.ctrlKey", "search.shortcut",
}
NB_BY_KEY_NAMESPACES = ("email", "push", "voice", "ladder", "category", "rivals")
NB_BY_KEY_ENGLISH = {
    "category.ai", "ladder.flat", "ladder.atPrice", "ladder.stopMark", "ladder.typeLimit", "ladder.takeProfitMark",
    "ladder.stopLossMark", "ladder.hoverOrder", "ladder.stopShort", "ladder.limitShort", "push.mentionBody",
    "email.tradeRow", "email.tradeResult",
}
NB_CHART_ENGLISH = {
    "chart.types.heikinAshi", "chart.types.renko", "chart.types.lineBreak", "chart.types.kagi",
    "chart.types.pointAndFigure", "chart.footprint.delta", "chart.orderTypes.limit", "chart.trail", "chart.takeProfit",
    "chart.stopLoss", "chart.ohlc.high", "chart.ohlc.low", "chart.volume", "chart.compactUnits.million",
    "chart.range.days", "chart.range.months", "chart.interval.type", "chart.interval.sections.ticks",
    "chart.interval.ticks", "chart.indicators.widthPx", "chart.indicators.plotStyles.histogram",
    "chart.indicators.symbolHint",
}
NB_PHONE_ENGLISH = {
    "phone.takeProfit", "phone.stopLoss", "phone.connection.withReason", "phone.lists.journal", "phone.home.journal",
    "phone.trade.chat", "phone.order.limit", "phone.order.limitLower", "phone.order.stopLossLower",
    "phone.order.takeProfitLower", "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice",
    "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.orders.countBySymbol", "phone.orders.type",
    "phone.position.brackets", "phone.trades.dayTime",
}
NB_COMMUNITY_NAMESPACES = ("chat", "listing", "journal", "profile", "ranks", "rivalsPage")
NB_COMMUNITY_ENGLISH = {
    "journal.title", "journal.columns.symbol", "journal.columns.side", "ranks.column.trader", "chat.send",
    "listing.ticker", "journal.thousands", "journal.millions", "profile.thousands", "profile.millions", "journal.lot",
    "journal.sizeAt", "profile.dayTrades",
}
# The strategy namespace has two lists: one of its rules, activity, today and backtest texts, one of
# the rest (the pages and the function descriptions); together they cover the namespace.
NB_STRATEGY_RULES_ENGLISH = {
    "strategy.rules.unknown", "strategy.backtest.run", "strategy.backtest.range", "strategy.today.other",
    "strategy.today.replay.live", "strategy.today.replay.replay", "strategy.today.replay.gap",
    "strategy.today.replay.slippage", "strategy.activity.separator", "strategy.activity.stateWhy",
    "strategy.activity.listComma",
}
NB_STRATEGY_PAGES_ENGLISH = {
    "strategy.title", "strategy.version", "strategy.start", "strategy.pause", "strategy.functions.ta_cci",
    "strategy.functions.ta_mfi", "strategy.functions.ta_obv", "strategy.functions.ta_supertrend",
    "strategy.functions.ta_wpr", "strategy.tabs.backtest", "strategy.nextTarget", "strategy.nextStop",
    "strategy.phone.backtest", "strategy.phone.chat", "strategy.pending.of",
}
NB_ASSISTANT_NAMESPACES = ("strategyChat", "strategyTrading", "strategyEditor")
NB_ASSISTANT_ENGLISH = {
    "strategyTrading.botTag", "strategyTrading.journal.botFilter", "strategyTrading.journal.bot",
    "strategyEditor.kinds.let", "strategyChat.send", "strategyChat.connect.keyHint", "strategyChat.settings.connection",
}
# The study texts that stay English (259), by study; an item that names a choice input names each of
# its values.
NB_STUDIES_ENGLISH = {
    "ac": ("name", "short", "plots.ac"), "asi": ("name", "short", "plots.asi"), "advdec": ("short",),
    "alma": ("name", "short", "inputs.sigma", "plots.ma"), "aroon": ("name", "short"),
    "adx": ("name", "short", "plots.adx"), "atr": ("name", "short", "plots.atr", "choices.smoothing"),
    "ao": ("name", "short", "plots.ao"), "bop": ("name", "short"), "bb": ("short", "plots.basis", "choices.maType"),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("name", "short", "plots.mf"),
    "cks": ("name", "short", "inputs.p", "inputs.x", "inputs.q"), "cmo": ("short", "plots.cmo"),
    "chopzone": ("name", "short"), "chop": ("name", "short", "plots.chop"), "cci": ("name", "short", "plots.cci"),
    "crsi": ("name", "short", "plots.crsi"), "corrlog": ("inputs.symbol",), "cc": ("short", "inputs.symbol"),
    "dpo": ("name", "short", "plots.dpo"), "dmi": ("name", "short", "plots.adx", "plots.plus", "plots.minus"),
    "dc": ("short", "plots.basis"), "dema": ("short", "plots.ma"),
    "eom": ("name", "short", "inputs.divisor", "plots.eom"), "efi": ("name", "short", "plots.efi"),
    "env": ("plots.basis",),
    "fisher": ("name", "short", "plots.fisher", "bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"),
    "gmma": ("name", "short"), "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"),
    "ichimoku": ("short", "inputs.spanB", "inputs.displacement", "plots.lagging", "plots.leadA", "plots.leadB"),
    "kc": ("short", "plots.basis", "choices.bandsStyle.Average True Range", "choices.bandsStyle.True Range"),
    "kvo": ("short", "plots.signal"), "kst": ("name", "short", "plots.kst", "plots.signal"),
    "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"), "lrslope": ("short",),
    "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": ("name", "short", "plots.hist", "plots.macd", "plots.signal", "choices.oscType", "choices.sigType"),
    "mr": ("short", "plots.mr"), "mgd": ("name", "short", "plots.ma"), "mom": ("name", "short", "plots.mom"),
    "mfi": ("name", "short", "plots.mf"), "sma": ("short", "plots.ma"), "kama": ("short", "plots.ma"),
    "mac": ("short",), "mad": ("plots.ma1", "plots.ma2"), "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": ("name", "short", "plots.obv", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)",
            "choices.maType.WMA", "choices.maType.VWMA"),
    "psar": ("name", "short", "inputs.start", "plots.sar"),
    "pivots": ("inputs.type", "choices.type.Fibonacci", "choices.type.Woodie", "choices.type.DM",
               "choices.type.Camarilla", "choices.timeframe.Auto"),
    "pc": ("short",), "ppo": ("short", "plots.po"), "pvt": ("name", "short", "plots.pvt"),
    "rci": ("name", "short", "plots.rci"), "roc": ("short", "plots.roc"), "ratio": ("inputs.symbol",),
    "rsi": ("name", "short", "plots.rsi"), "rvgi": ("name", "short", "plots.rvi", "plots.signal"),
    "rvi": ("name", "short", "plots.rvi"), "smi": ("name", "short", "plots.osc", "plots.smi", "plots.signal"),
    "smma": ("short", "plots.ma"), "spread": ("name", "short", "inputs.symbol", "plots.spread"), "seb": ("short",),
    "stoch": ("plots.k", "plots.d"), "stochrsi": ("inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"),
    "supertrend": ("name", "short"), "trendstrength": ("short",), "tema": ("short", "plots.ma"),
    "trix": ("name", "short", "plots.trix"), "tsi": ("name", "short", "plots.tsi", "plots.signal"),
    "uo": ("name", "short", "plots.uo"), "vol": ("short",), "vpfr": ("short", "choices.volume.Delta"),
    "vpvr": ("short", "choices.volume.Delta"), "vortex": ("short", "plots.plus", "plots.minus"),
    "vwap": ("name", "short", "plots.vwap"), "vwma": ("name", "short", "plots.ma"),
    "willr": ("name", "short", "plots.r"), "alligator": ("name", "short"), "zigzag": ("name", "short"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
NB_ENGLISH_LISTS = (
    (NB_SHELL_ENGLISH, NB_SHELL_NAMESPACES), (NB_FLOOR_ENGLISH, NB_FLOOR_NAMESPACES),
    (NB_PANEL_ENGLISH, NB_PANEL_NAMESPACES), (NB_BY_KEY_ENGLISH, NB_BY_KEY_NAMESPACES),
    (NB_CHART_ENGLISH, ("chart",)), (NB_PHONE_ENGLISH, ("phone",)), (NB_COMMUNITY_ENGLISH, NB_COMMUNITY_NAMESPACES),
    (NB_STRATEGY_RULES_ENGLISH | NB_STRATEGY_PAGES_ENGLISH, ("strategy",)),
    (NB_ASSISTANT_ENGLISH, NB_ASSISTANT_NAMESPACES),
)
# One text alone puts its parameters in another order than English; the other texts keep the English
# order (the chart texts are free in this).
NB_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price")}
NB_ENGLISH_ORDER = (NB_SHELL_NAMESPACES + NB_FLOOR_NAMESPACES + NB_PANEL_NAMESPACES + NB_BY_KEY_NAMESPACES
                    + ("phone", "strategy") + NB_COMMUNITY_NAMESPACES + NB_ASSISTANT_NAMESPACES)


def norwegian_study_english(schema):
    return keys_under(schema, [f"studies.{study}.{item}" for study, items in NB_STUDIES_ENGLISH.items()
                               for item in items])


TIGHT_TRAILING_ELLIPSIS = re.compile(r"[^\s]\u2026$")


@language_rule("nb", every_plural_form=True)
def norwegian_rules(table):
    for t in table.texts():
        if t.key not in NORWEGIAN_TIGHT_ELLIPSIS and TIGHT_TRAILING_ELLIPSIS.search(t.text):
            yield t.says("a trailing ellipsis without a blank before it")
    yield from sides(table, buy="kjøp", sell="selg", lower="lavere", higher="høyere")
    for keys, namespaces in NB_ENGLISH_LISTS:
        yield from english_exactly_where_listed(table, keys, within=namespaces)
    yield from english_exactly_where_listed(table, norwegian_study_english(table.schema), within=("studies",))
    yield from parameters_ordered_as_listed(table, NB_REORDERED, within=NB_ENGLISH_ORDER)
