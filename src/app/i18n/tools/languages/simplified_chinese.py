"""The rules of the Simplified Chinese table (zh-Hans)."""

from language_rules import (compiled, counted, counted_texts, english_exactly_where_listed, kept_names, language_rule, matching,
                            parameter_order, parameters_ordered_as_listed, shared_texts, sides)

# Full-width punctuation with no space beside it, curly double quotes, no exclamation mark, a space
# between Han characters and Latin letters, 你 as the address (您 in one row only) and dates in
# Chinese order (year, month, day).
HAN = "\u4e00-\u9fff"
ZH_HANS_FULL_WIDTH = "，。：；？（）“”、"
ZH_HANS_POLITE_KEYS = {"listing.dailyLimit"}
ZH_HANS_PATTERNS = compiled([
    ('["\u300c\u300d]', "a straight double quote or a corner bracket; quote with \u201c \u201d"),
    ("[!\uff01]", "an exclamation mark"),
    (f" [{ZH_HANS_FULL_WIDTH}]|[{ZH_HANS_FULL_WIDTH}] ", "a space beside full-width punctuation"),
    (f"[{HAN}][A-Za-z]|[A-Za-z][{HAN}]", "Han characters touch Latin letters; put a space between them"),
    (f"[{HAN}][,.:;?]|[,:;?][{HAN}]", "half-width punctuation in Chinese text"),
])
DATE_ORDER = ("year", "month", "day")
# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
ZH_HANS_ENGLISH_KEPT = {
    # Strategies and the assistant.
    ("strategy", "strategyTrading", "strategyEditor", "strategyChat"): frozenset({
        "strategy.version", "strategy.rules.unknown", "strategy.backtest.range", "strategy.today.other",
        "strategy.activity.separator", "strategy.pending.of", "strategyEditor.kinds.let",
        "strategyChat.connect.keyHint", "strategyChat.settings.connection",
    }),
    # The chart, order entry, alerts and errors.
    ("chart", "ticket", "trail", "alerts", "errors"): frozenset({
        "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "trail.suffixTimes",
        "chart.footprint.delta", "chart.takeProfit", "chart.stopLoss", "chart.compactUnits.thousand",
        "chart.compactUnits.million", "chart.compactUnits.billion", "chart.compactUnits.trillion",
        "ticket.summary", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.ticksWorth",
        "trail.pointsWorth", "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt",
        "chart.indicators.widthPx",
    }),
    # The phone layout, the panels, the floor, listing and chat.
    ("phone", "orders", "positions", "trades", "book", "quote", "watchlist", "search", "floor", "status",
     "bottomPane", "accountStrip", "workspace", "listing", "chat"): frozenset({
        "bottomPane.tabCount", "search.ctrlKey", "search.shortcut", "phone.order.detail", "phone.order.detailType",
        "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.trades.dayTime",
    }),
    # App screens, desktop, e-mail and push (four ladder texts, where the count by namespace says two).
    ("common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "profile", "ranks", "username",
     "landing", "consent", "legal", "signIn", "shell", "pushPrompt", "macStatus", "macWindow", "macMenu", "update",
     "rivals", "voice", "category", "ladder", "push", "email"): frozenset({
        "common.zld", "journal.thousands", "journal.millions", "journal.sizeAt", "heatmap.below", "heatmap.above",
        "profile.thousands", "profile.millions", "profile.dayTrades", "category.ai", "ladder.atPrice",
        "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder", "push.mentionBody", "email.tradeRow",
        "email.tradeResult", "macWindow.title",
    }),
}
# The study texts that stay English, by study.
ZH_HANS_STUDIES_KEPT = {
    "ac": ("short", "plots.ac"), "asi": ("short", "plots.asi"), "advdec": ("short",),
    "alma": ("short", "inputs.sigma", "plots.ma"), "aroon": ("short",), "adx": ("short", "plots.adx"),
    "atr": (
        "short", "plots.atr", "choices.smoothing.RMA", "choices.smoothing.SMA", "choices.smoothing.EMA",
        "choices.smoothing.WMA",
    ),
    "ao": ("short", "plots.ao"),
    "bb": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("short", "plots.mf"),
    "cks": ("inputs.p", "inputs.x", "inputs.q"), "cmo": ("short", "plots.cmo"), "chop": ("short", "plots.chop"),
    "cci": ("short", "plots.cci"), "crsi": ("short", "plots.crsi"), "cc": ("short",), "dpo": ("short",),
    "dmi": ("short", "plots.adx", "plots.plus", "plots.minus"), "dc": ("short",), "dema": ("short", "plots.ma"),
    "eom": ("short", "plots.eom"), "efi": ("short",),
    "fisher": ("short", "plots.fisher", "bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"),
    "gmma": ("short",), "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"), "kc": ("short",),
    "kvo": ("short",), "kst": ("short", "plots.kst"), "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"),
    "lrslope": ("short",), "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": (
        "name", "short", "plots.macd", "choices.oscType.SMA", "choices.oscType.EMA", "choices.sigType.SMA",
        "choices.sigType.EMA",
    ),
    "mr": ("short", "plots.mr"), "mom": ("plots.mom",), "mfi": ("short", "plots.mf"), "sma": ("short", "plots.ma"),
    "kama": ("short", "plots.ma"), "mac": ("short",), "mad": ("plots.ma1", "plots.ma2"),
    "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "psar": ("short",), "pivots": ("choices.type.Woodie", "choices.type.DM", "choices.type.Camarilla"),
    "pc": ("short",), "ppo": ("short", "plots.po"), "pvt": ("short", "plots.pvt"), "rci": ("short", "plots.rci"),
    "roc": ("short", "plots.roc"), "rsi": ("short", "plots.rsi"), "rvgi": ("short", "plots.rvi"),
    "rvi": ("short", "plots.rvi"), "smi": ("short", "plots.smi"), "smma": ("short", "plots.ma"), "seb": ("short",),
    "stoch": ("short", "plots.k", "plots.d"),
    "stochrsi": ("short", "inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"), "trendstrength": ("short",),
    "tema": ("short", "plots.ma"), "trix": ("name", "short", "plots.trix"), "tsi": ("short",),
    "uo": ("short", "plots.uo"), "vpfr": ("short", "choices.volume.Delta"),
    "vpvr": ("short", "choices.volume.Delta"), "vortex": ("short", "plots.plus", "plots.minus"),
    "vwap": ("name", "short", "plots.vwap"), "vwma": ("name", "short", "plots.ma"), "willr": ("short", "plots.r"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
ZH_HANS_REORDERED = {
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "chat.event.bought": ("handle", "price", "qty", "symbol"),
    "chat.event.sold": ("handle", "price", "qty", "symbol"),
    "chat.event.boughtClosing": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl"),
    "chat.event.listed": ("handle", "price", "symbol", "repo"),
    "chat.event.listedByScout": ("price", "symbol", "repo", "count"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "trail.nextBar": ("extreme", "price", "bars"),
    "orders.aStopFor": ("size", "quantity"),
    "orders.aTargetFor": ("size", "quantity"),
    "orders.cancelOrderTooltip": ("symbol", "price", "type"),
    "phone.home.changeSince": ("time", "change"),
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    "push.orderBoughtBody": ("price", "qty"),
    "push.orderSoldBody": ("price", "qty"),
    "push.strategyTargetHitBody": ("price", "symbol"),
    "push.strategyStopHitBody": ("price", "symbol"),
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    "strategy.rules.add": ("expr", "percent", "tf", "times"),
    "strategy.rules.addOtherwise": ("expr", "percent", "tf", "times"),
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    "strategy.rules.targetSell": ("expr", "percent", "tf"),
    "strategy.rules.targetSellOtherwise": ("expr", "percent", "tf"),
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    "strategy.rules.trailAtr": ("after", "by", "tf"),
    "strategy.rules.trailAtrBreakeven": ("after", "by", "tf"),
    "strategy.rules.trailTicks": ("after", "by"),
    "strategy.rules.trailTicksBreakeven": ("after", "by"),
    "strategy.versions.results": ("trades", "pnl"),
    "strategyTrading.fills.bought": ("price", "qty", "symbol"),
    "strategyTrading.fills.sold": ("price", "qty", "symbol"),
    "strategyChat.settings.limitValue": ("limit", "remaining"),
    "strategyChat.settings.limitDaily": ("limit", "remaining"),
    "strategyChat.settings.limitWeekly": ("limit", "remaining"),
    "strategyChat.settings.limitMonthly": ("limit", "remaining"),
}
# The plain texts of the chart, order entry, alerts and errors that read alike: Chinese drops the
# English distinctions of case and wording within each group, and no other two of them read alike
# (the stop order's price, "触发价", is not the stop loss's, "止损价").
ZH_HANS_SHARED_WITHIN = ("chart", "ticket", "trail", "alerts", "errors")
ZH_HANS_SHARED = (
    ("errors.trailRefused", "trail.pausedDefault"),
    ("ticket.buy", "alerts.orderBuy", "alerts.buyInline", "chart.buy", "chart.buyChip"),
    ("ticket.sell", "alerts.orderSell", "alerts.sellInline", "chart.sell", "chart.sellChip"),
    ("ticket.kind.market", "alerts.typeMarket", "chart.orderTypes.market"),
    ("ticket.kind.limit", "ticket.limitPrice", "alerts.typeLimit", "chart.orderTypes.limit"),
    ("ticket.kind.stop", "alerts.typeStop", "chart.orderTypes.stop"),
    ("ticket.source.bid", "ticket.atBid"),
    ("ticket.source.ask", "ticket.atAsk"),
    ("ticket.units", "ticket.quickQty.quantity"),
    ("ticket.oneFewer", "ticket.quickQty.oneLess"),
    ("ticket.oneMore", "ticket.quickQty.oneMore"),
    ("trail.everyTickLower", "trail.everyTick"),
    ("trail.armed", "trail.phase.armed"),
    ("trail.trailing", "trail.phase.trailing"),
    ("trail.distanceTicks", "trail.suffixTicks", "chart.interval.sections.ticks"),
    ("trail.ok", "chart.trail"),
    ("chart.types.stepLine", "chart.indicators.plotStyles.stepLine"),
    ("chart.types.columns", "chart.indicators.plotStyles.histogram"),
    ("chart.interval.tooltip", "chart.interval.count"),
    ("chart.interval.remove", "chart.indicators.remove"),
    ("chart.interval.typeMinutes", "chart.interval.sections.minutes"),
    ("chart.interval.typeHours", "chart.interval.sections.hours"),
    ("chart.indicators.button", "chart.indicators.title"),
    ("chart.indicators.onChart", "chart.indicators.onTheChart"),
)
# A count of contracts names them with their measure word: "{count} 张合约".
CONTRACT_COUNTS = ("ticket.contractCount", "orders.contracts")

# How many texts hold the full-width question mark, the ellipsis, the doubled em dash that joins
# two clauses (a tip that only goes on, as the ATR distances do, takes the comma), the clock
# time's ASCII colon, or the product word, the currency code or the maker's name in Latin letters.
# A text that takes or drops one of them changes its count here.
ZH_HANS_COUNTED = (
    counted("the full-width question mark", "\uff1f", 26),
    counted("the ellipsis", "\u2026", 39),
    counted("the doubled em dash", "\u2014\u2014", 8),
    counted("a clock time", "[0-9]:[0-9]", 10),
    *kept_names("PloverMint", "plovermint", "ZLD", "KESTRAVON"),
)


@language_rule("zh-Hans", every_plural_form=True)
def simplified_chinese_rules(table):
    for t in table.texts():
        order = [n for n in parameter_order(t.text) if n in DATE_ORDER]
        if order != sorted(order, key=DATE_ORDER.index):
            yield t.says(f"the date runs {', '.join(order)}; Chinese dates run year, month, day")
        yield from matching(t, ZH_HANS_PATTERNS)
        if "您" in t.text and t.key not in ZH_HANS_POLITE_KEYS:
            yield t.says("您; the user is addressed as 你")
        if t.key in CONTRACT_COUNTS and not t.text.endswith(" 张合约"):
            yield t.says('a count of contracts ends " 张合约"')
    yield from sides(table, buy="买", sell="卖", lower="降低", higher="提高")
    yield from shared_texts(table, ZH_HANS_SHARED, only_within=ZH_HANS_SHARED_WITHIN)
    for within, keys in ZH_HANS_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    studies = {f"studies.{s}.{item}" for s, items in ZH_HANS_STUDIES_KEPT.items() for item in items}
    yield from english_exactly_where_listed(table, studies, within=("studies",))
    yield from parameters_ordered_as_listed(table, ZH_HANS_REORDERED, within=None)
    yield from counted_texts(table, ZH_HANS_COUNTED)
