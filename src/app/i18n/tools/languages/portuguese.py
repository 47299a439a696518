"""The rules of the Portuguese, Brazil table (pt)."""

import re

from language_rules import (UNDESCRIBED_KEYS, compiled, counted, counted_texts, english_exactly_where_listed,
                             keys_under, language_rule, matching, parameters_ordered_as_listed, plain_text_figures,
                             shared_texts, sides)

# "você" and Brazilian words (no "tu", "teu", "utilizador", "ecrã", "telemóvel", "registo").
PT_PATTERNS = compiled([
    (r"(?i)\b(?:tu|teu|tua|teus|tuas|contigo)\b", "the address is você, never tu"),
    (r"(?i)\b(?:utilizador\w*|ecr\u00e3|telem\u00f3ve\w*|registo\w*)",
     "a European Portuguese word where Brazilian Portuguese is written"),
])


# Keys that give one Portuguese text.
PT_SHARED = (("floor.extraStop", "orders.extraStopWarning"), ("floor.extraTarget", "orders.extraTargetWarning"),
             ("ticket.oneFewer", "ticket.quickQty.oneLess"), ("trail.distance", "trail.trailBy"),
             ("settings.admin.saveFailed", "settings.chat.saveFailed", "settings.emails.saveFailed",
              "settings.notifications.saveFailed"),
             ("settings.language.system", "appearance.mode.system"),
             ("strategyChat.title", "strategyChat.settings.title"),
             ("strategyChat.connect.connect", "strategyChat.settings.connect"))
# A study's input, plot and band labels: one written wholly in capitals, digits and signs (an
# abbreviation) stays the English text, with "MA" written "MM"; labels of one English text read alike.
STUDY_LABEL = re.compile(r"studies\.[^.]+\.(?:inputs|plots|bands)\.")


def portuguese_study_labels(table):
    labels = {}
    for t in table.texts():
        if t.base is None or not STUDY_LABEL.match(t.key):
            continue
        if not re.search(r"[a-z]", t.base):
            wanted = re.sub(r"\bMA\b", "MM", t.base)
            if t.text != wanted:
                yield t.says(f'an abbreviation stays as in English: "{wanted}"')
        labels.setdefault(t.base, []).append(t)
    for base, ts in labels.items():
        most = max(sorted({t.text for t in ts}), key=[t.text for t in ts].count)
        for t in ts:
            if t.text != most:
                yield t.says(f'every label "{base}" reads alike, here "{most}"')


# The texts that stay English, list by list with the namespaces each list covers: a text of those
# namespaces reads as in English exactly when its list names it.
PT_PANEL_NAMESPACES = ("common", "landing", "consent", "legal", "signIn", "username", "update", "shell", "status",
                       "bottomPane", "accountStrip", "quote", "watchlist", "workspace", "book", "search", "macStatus",
                       "macWindow", "macMenu")
PT_PANEL_ENGLISH = {
    "common.ok", "common.zld", "bottomPane.tabCount", "quote.change", "quote.spread", "quote.volume",
    "workspace.chat", "book.total", "search.ctrlKey", "search.shortcut", "macWindow.title",
}
# The strategy namespace has three lists, of the bot page, of the rules and function descriptions and
# of the backtest, today and activity texts; together they cover the namespace.
PT_BOT_PAGE_ENGLISH = {
    "strategy.version", "strategy.nextTarget", "strategy.nextStop", "strategy.pending.of", "strategy.tabs.backtest",
    "strategy.phone.backtest", "strategy.phone.chat",
}
PT_RULES_ENGLISH = {"strategy.rules.unknown", "strategy.functions.ta_supertrend", "strategy.functions.ta_wpr"}
PT_BACKTEST_ENGLISH = {
    "strategy.backtest.run", "strategy.backtest.range", "strategy.today.other", "strategy.today.replay.replay",
    "strategy.today.replay.slippage", "strategy.activity.separator", "strategy.activity.stateWhy",
    "strategy.activity.listComma",
}
PT_ASSISTANT_NAMESPACES = ("strategyChat", "strategyTrading", "strategyEditor")
PT_ASSISTANT_ENGLISH = {
    "strategyTrading.fills.stop", "strategyEditor.kinds.let", "strategyChat.connect.keyHint",
    "strategyChat.settings.connection",
}
PT_SETTINGS_ENGLISH = {"settings.chat.title", "settings.admin.title"}
PT_CHART_ENGLISH = {
    "chart.types.candles", "chart.types.tpo", "chart.types.heikinAshi", "chart.types.renko", "chart.types.lineBreak",
    "chart.types.kagi", "chart.footprint.delta", "chart.footprint.total", "chart.footprint.cluster",
    "chart.orderTypes.stop", "chart.extraOrder", "chart.trail", "chart.takeProfit", "chart.stopLoss", "chart.volume",
    "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
    "chart.compactUnits.trillion", "chart.interval.sections.ticks", "chart.interval.sections.ranges",
    "chart.indicators.ok", "chart.range.days", "chart.range.months", "chart.indicators.widthPx",
    "chart.interval.ticks", "chart.interval.ranges",
}
PT_PHONE_ENGLISH = {
    "phone.takeProfit", "phone.stopLoss", "phone.trade.chat", "phone.order.stop", "phone.order.stopLower",
    "phone.order.stopLossLower", "phone.order.takeProfitLower", "phone.position.brackets", "phone.order.detailPrice",
    "phone.order.detailTypePrice", "phone.connection.withReason", "phone.order.detail", "phone.order.detailType",
    "phone.orders.countBySymbol", "phone.trades.dayTime",
}
PT_MESSAGE_NAMESPACES = ("pushPrompt", "email", "push", "voice")
PT_MESSAGE_ENGLISH = {"push.mentionBody", "email.tradeRow", "email.tradeResult"}
PT_TRADING_NAMESPACES = ("floor", "ticket", "trail", "alerts", "trades", "orders", "positions")
PT_TRADING_ENGLISH = {
    "floor.cancelFailedOne", "floor.orderType.stop", "ticket.kind.stop", "ticket.summary", "ticket.quickQty.clear",
    "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description", "trail.ticks",
    "trail.points", "trail.ticksWorth", "trail.pointsWorth", "trail.distanceTicks", "trail.distanceAtr",
    "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes", "trail.problemSentence", "alerts.withPnl",
    "alerts.symbolPosition", "alerts.listSeparator", "alerts.order", "alerts.orderAt", "alerts.typeStop",
    "alerts.pnlClause", "trades.liquidatedTag", "orders.status", "orders.typeStop", "orders.typeStopInline",
    "orders.symbolCount", "positions.takeProfit", "positions.stopLoss", "positions.ticksShort", "positions.atrNow",
}
PT_COMMUNITY_NAMESPACES = ("chat", "listing", "errors", "journal", "profile", "ranks", "rivalsPage", "heatmap",
                           "rivals", "ladder", "category")
PT_COMMUNITY_ENGLISH = {
    "listing.ticker", "ranks.column.trader", "rivals.caches", "category.runtimes", "category.frameworks",
    "ladder.volume", "ladder.typeStop", "ladder.stopShort", "ladder.limitShort", "journal.sizeAt",
    "profile.dayTrades", "heatmap.below", "heatmap.above", "ladder.atPrice", "ladder.stopMark",
    "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder", "chat.online",
}
PT_ENGLISH_LISTS = (
    (PT_PANEL_ENGLISH, PT_PANEL_NAMESPACES),
    (PT_BOT_PAGE_ENGLISH | PT_RULES_ENGLISH | PT_BACKTEST_ENGLISH, ("strategy",)),
    (PT_ASSISTANT_ENGLISH, PT_ASSISTANT_NAMESPACES), (PT_SETTINGS_ENGLISH, ("settings", "appearance")),
    (PT_CHART_ENGLISH, ("chart",)), (PT_PHONE_ENGLISH, ("phone",)), (PT_MESSAGE_ENGLISH, PT_MESSAGE_NAMESPACES),
    (PT_TRADING_ENGLISH, PT_TRADING_NAMESPACES), (PT_COMMUNITY_ENGLISH, PT_COMMUNITY_NAMESPACES),
)
# The study texts that stay English (238): the names and short labels of these studies, the labels of
# these choice values and of these input, plot and band texts wherever they stand, these items, and
# the four composite price sources.
PT_STUDY_NAMES_ENGLISH = (
    "aroon", "atr", "ao", "cks", "chopzone", "crsi", "env", "kst", "macd", "mgd", "obv", "spread", "supertrend",
    "trix", "vol", "vwap", "vwma", "willr", "zigzag",
)
PT_STUDY_SHORTS_ENGLISH = (
    "ac", "asi", "advdec", "alma", "aroon", "adx", "atr", "ao", "bb", "bbpb", "bbw", "cmf", "cks", "cmo",
    "chopzone", "chop", "cci", "crsi", "cc", "dpo", "dmi", "dc", "dema", "eom", "efi", "env", "fisher", "gmma",
    "hv", "hma", "ichimoku", "kc", "kvo", "kst", "lsma", "lrc", "lrslope", "macd", "mr", "mgd", "mom", "mfi",
    "kama", "mac", "ema", "mah", "wma", "obv", "psar", "pc", "ppo", "pvt", "rci", "roc", "rsi", "rvgi", "rvi",
    "smi", "smma", "spread", "seb", "supertrend", "trendstrength", "tema", "trix", "tsi", "uo", "vol", "vpfr",
    "vpvr", "vortex", "vwap", "vwma", "willr", "alligator", "zigzag",
)
PT_STUDY_CHOICES_ENGLISH = {
    "RMA", "SMA", "EMA", "WMA", "SMMA (RMA)", "VWMA", "Average True Range", "True Range", "Range", "Fibonacci",
    "Woodie", "DM", "Camarilla", "Auto", "Total", "Delta",
}
PT_STUDY_LABELS_ENGLISH = {
    "Zero", "Volume", "ADX", "D", "EMA", "K", "Lagging Span", "MF", *(f"Long EMA {i}" for i in range(1, 7)),
    *(f"Short EMA {i}" for i in range(1, 7)),
}
PT_STUDY_ITEMS_ENGLISH = (
    "ac.plots.ac", "asi.plots.asi", "alma.inputs.sigma", "alma.plots.ma", "atr.plots.atr", "ao.plots.ao",
    "cks.inputs.p", "cks.inputs.x", "cks.inputs.q", "cmo.plots.cmo", "chop.plots.chop", "cci.plots.cci",
    "crsi.plots.crsi", "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma", "eom.inputs.divisor",
    "eom.plots.eom", "fisher.plots.fisher", "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0",
    "fisher.bands.m075", "fisher.bands.m150", "hv.plots.hv", "hma.plots.ma", "ichimoku.plots.leadA",
    "ichimoku.plots.leadB", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma", "macd.plots.macd", "mr.plots.mr",
    "mgd.plots.ma", "mom.plots.mom", "kama.plots.ma", "mah.plots.ma", "wma.plots.ma", "netvol.plots.nv",
    "obv.plots.obv", "psar.plots.sar", "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci", "roc.plots.roc",
    "rsi.plots.rsi", "rvgi.plots.rvi", "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma", "spread.plots.spread",
    "stoch.plots.k", "stoch.plots.d", "tema.plots.ma", "trix.plots.trix", "uo.plots.uo", "vortex.plots.plus",
    "vortex.plots.minus", "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r",
    "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4",
)
# One text puts its parameters in another order than English; the texts whose values go by role keep
# the English order.
PT_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price")}
PT_ENGLISH_ORDER = (
    "phone.connection.withReason", "phone.order.detail", "phone.order.detailType", "phone.orders.legTitle",
    "phone.orders.countBySymbol", "phone.position.long", "phone.position.short", "phone.trades.dayTime",
    "email.tradeResult", "email.weeklyDigestSubject", "email.weeklyDigestHeading", "email.listingDelistedSubject",
    "email.listingDelistedHeading", "push.stopLossHitBody", "push.takeProfitHitBody", "push.strategyTargetHitBody",
    "push.strategyStopHitBody", "push.mentionBody",
)


def portuguese_study_english(table):
    keys = keys_under(table.schema, [f"studies.{study}.name" for study in PT_STUDY_NAMES_ENGLISH]
                      + [f"studies.{study}.short" for study in PT_STUDY_SHORTS_ENGLISH]
                      + [f"studies.{item}" for item in PT_STUDY_ITEMS_ENGLISH])
    for key, entry in table.english.items():
        parts = key.split(".", 4)
        if parts[0] != "studies" or not entry.forms:
            continue
        if len(parts) == 5 and parts[2] == "choices" and parts[4] in PT_STUDY_CHOICES_ENGLISH:
            keys.add(key)
        elif parts[2] in ("inputs", "plots", "bands") and entry.forms.get("other") in PT_STUDY_LABELS_ENGLISH:
            keys.add(key)
    return keys

# How many texts ask to "tente de novo" (every one whose English text says "try again"), hold the
# ellipsis, the em dash, the separator " · ", the apostrophe of the year mark or a line break. A
# text that takes or drops one of them changes its count here.
PT_COUNTED = (
    counted('"tente de novo"', "(?i)tente de novo", 30),
    counted("the ellipsis", "\u2026", 39),
    counted("the em dash", "\u2014", 5),
    counted('the separator " \u00b7 "', " \u00b7 ", 25),
    counted("the apostrophe", "'", 1),
    counted("a line break", "\n", 3),
)


# The plain texts outside the texts the description does not hold: 1,520 different texts, 872 keys
# sharing one of 273 texts with another key. A text that comes to read as another, or apart from the
# others of its group, changes these figures.
PT_PLAIN_FIGURES = {"distinct": 1520, "sharing": 872, "shared": 273}


@language_rule("pt", every_plural_form=True)
def portuguese_rules(table):
    for t in table.texts():
        yield from matching(t, PT_PATTERNS)
    yield from sides(table, buy="compr", sell="vend", lower="abaixo", higher="acima")
    yield from shared_texts(table, PT_SHARED)
    yield from plain_text_figures(table, **PT_PLAIN_FIGURES, besides=UNDESCRIBED_KEYS)
    yield from portuguese_study_labels(table)
    for keys, namespaces in PT_ENGLISH_LISTS:
        yield from english_exactly_where_listed(table, keys, within=namespaces)
    yield from english_exactly_where_listed(table, portuguese_study_english(table), within=("studies",))
    yield from parameters_ordered_as_listed(table, PT_REORDERED, within=PT_ENGLISH_ORDER)
    yield from counted_texts(table, PT_COUNTED)
