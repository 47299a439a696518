"""The rules of the Korean table (ko)."""

import re

from language_rules import (CHIPS_COMPLETED, counted, counted_texts, english_exactly_where_listed, language_rule,
                             parameters_ordered_as_listed, shared_texts, sides)

# A particle after a placeholder is written as its pair (을(를), 이(가), 은(는), 와(과)), since the
# value's last sound is not known.
KO_BARE_PARTICLE = re.compile(r"\}(?:(을|를|은|는|와|과)(?!\()|(이|가)(?=[\s,.:]|$))")


# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there. The second description of the Korean texts, by
# screen, lists the same keys.
KO_ENGLISH_KEPT = {
    # Texts read by key only: rival groups, voice lines, categories, the ladder, push and e-mail.
    ("rivals", "voice", "category", "ladder", "push", "email"): frozenset({
        "category.ai", "ladder.atPrice", "email.tradeRow", "email.tradeResult", "push.mentionBody",
    }),
    # The bot pages, bot trading and the strategy editor.
    ("strategy", "strategyTrading", "strategyEditor"): frozenset({
        "strategy.activity.separator", "strategy.activity.listComma", "strategyEditor.kinds.input",
        "strategyEditor.kinds.let", "strategy.version", "strategy.backtest.range", "strategy.pending.of",
        "strategy.rules.unknown", "strategy.today.other",
    }),
    # The chart and the assistant.
    ("chart", "strategyChat"): frozenset({
        "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
        "chart.compactUnits.trillion", "chart.indicators.widthPx", "strategyChat.settings.connection",
        "strategyChat.connect.keyHint",
    }),
    # The phone layout and the community screens.
    ("phone", "journal", "heatmap", "rivalsPage", "profile", "ranks", "chat"): frozenset({
        "journal.thousands", "journal.millions", "profile.thousands", "profile.millions", "journal.sizeAt",
        "heatmap.below", "heatmap.above", "profile.dayTrades", "phone.connection.withReason",
        "phone.orders.legTitle", "phone.orders.countBySymbol", "phone.trades.dayTime",
    }),
    # The floor and the trading screens.
    ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip", "trades", "orders", "positions",
     "quote", "watchlist", "workspace", "book", "search", "listing", "errors"): frozenset({
        "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "alerts.listSeparator",
        "trail.suffixTimes", "search.ctrlKey", "floor.cancelFailedOne", "trail.atrTimes", "trail.atrOfBars",
        "trail.atrTimesOf", "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.problemSentence",
        "alerts.withPnl", "alerts.symbolPosition", "alerts.orderAt", "alerts.pnlClause", "bottomPane.tabCount",
        "orders.symbolCount", "positions.atrNow", "quote.change", "search.shortcut",
    }),
    # Settings, sign-in and the shell.
    ("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell",
     "pushPrompt", "macStatus", "macWindow", "macMenu", "update"): frozenset({
        "common.zld", "macWindow.title",
    }),
}
# The study texts that stay English, by study.
KO_STUDIES_KEPT = {
    "ac": ("short", "plots.ac"), "asi": ("short", "plots.asi"), "advdec": ("short",),
    "alma": ("short", "plots.ma"), "adx": ("short", "plots.adx"),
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
    "fisher": ("bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"), "gmma": ("short",),
    "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"), "kc": ("short",), "kvo": ("short",),
    "kst": ("short", "plots.kst"), "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"),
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
    "psar": ("short",), "pivots": ("choices.type.DM",), "pc": ("short",), "ppo": ("short", "plots.po"),
    "pvt": ("short", "plots.pvt"), "rci": ("short", "plots.rci"), "roc": ("short", "plots.roc"),
    "rsi": ("short", "plots.rsi"), "rvgi": ("short", "plots.rvi"), "rvi": ("short", "plots.rvi"),
    "smi": ("short", "plots.smi"), "smma": ("short", "plots.ma"), "seb": ("short",),
    "stoch": ("plots.k", "plots.d"), "stochrsi": ("inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"),
    "trendstrength": ("short",), "tema": ("short", "plots.ma"), "trix": ("name", "short", "plots.trix"),
    "tsi": ("short",), "uo": ("short", "plots.uo"), "vpfr": ("short",), "vpvr": ("short",),
    "vortex": ("short", "plots.plus", "plots.minus"), "vwap": ("name", "short", "plots.vwap"),
    "vwma": ("name", "short", "plots.ma"), "willr": ("short", "plots.r"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
KO_REORDERED = {
    "ladder.orderTooltip": ("price", "qty", "type", "side"),
    "ladder.hoverOrder": ("qty", "type", "side"),
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    **{f"strategy.rules.{k}": ("expr", "percent", "times", "tf") for k in ("add", "addOtherwise")},
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    **{f"strategy.rules.{k}": ("expr", "percent", "tf") for k in ("targetSell", "targetSellOtherwise")},
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    **{f"strategy.rules.{k}": ("after", "by", "tf") for k in ("trailAtr", "trailAtrBreakeven")},
    **{f"strategy.rules.{k}": ("after", "by") for k in ("trailTicks", "trailTicksBreakeven")},
    **{f"strategy.activity.{k}": ("left", "value", "target", "op") for k in ("needs", "exitsAt", "isNow")},
    "strategy.versions.results": ("trades", "pnl"),
    "strategy.pending.from": ("time", "version"),
    "strategyTrading.fills.bought": ("symbol", "qty", "price"),
    "strategyTrading.fills.sold": ("symbol", "qty", "price"),
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    "strategyChat.consent.toWhom": ("model", "provider"),
    **{f"strategyChat.settings.{k}": ("limit", "remaining")
       for k in ("limitValue", "limitDaily", "limitWeekly", "limitMonthly")},
    "journal.greenOf": ("total", "green"),
    "profile.greenOf": ("total", "green"),
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "profile.legendLine": ("share", "price", "value"),
    "phone.home.changeSince": ("time", "change"),
    "chat.event.bought": ("handle", "symbol", "qty", "price"),
    "chat.event.sold": ("handle", "symbol", "qty", "price"),
    "chat.event.boughtClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "phone.order.detail": ("quantity", "side"),
    "phone.order.detailType": ("quantity", "type", "side"),
    "phone.order.detailPrice": ("quantity", "side", "price"),
    "phone.order.detailTypePrice": ("quantity", "type", "side", "price"),
    "phone.sheets.moveOrderTitle": ("symbol", "quantity", "type", "side"),
    "phone.sheets.moveLegTitle": ("symbol", "leg", "quantity", "side"),
    "errors.order.positionLimit": ("symbol", "limit"),
    "ticket.sizeOfMax": ("max", "pct"),
    "ticket.summary": ("symbol", "qty", "price", "kind"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "trail.startsOnBar": ("extreme", "price", "bars"),
    "alerts.bought": ("symbol", "qty"),
    "alerts.sold": ("symbol", "qty"),
    "alerts.order": ("symbol", "qty", "type", "side"),
    "orders.aStopFor": ("size", "quantity"),
    "orders.aTargetFor": ("size", "quantity"),
    "orders.cancelOrderTooltip": ("symbol", "price", "type"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "orders.stopsFor": ("size", "count"),
    "orders.targetsFor": ("size", "count"),
}
# The chip texts that the user completes end in a colon or a question mark and one blank.
KO_CHIP_ENDINGS = {**{f"strategyChat.chips.{k}Text": ": " for k in CHIPS_COMPLETED},
                   "strategyChat.chips.whySkipText": "? ", "strategyChat.chips.whatIfText": "? "}
# A rule sentence names its timeframe last and apart: "({tf} 봉)", its Otherwise form
# "(그 외 부분은 {tf} 봉)"; its OwnBars form names none.
KO_RULE_FORMS = re.compile(r"strategy\.rules\.(skip|score|scoreAscending|weight|enter|exitIf|add|stop|target|"
                           r"targetSell)(Otherwise|OwnBars)?")
KO_RULE_ENDINGS = {None: " ({tf} 봉)", "Otherwise": " (그 외 부분은 {tf} 봉)"}
# Letter case alone tells these English keys apart; Korean gives them one text.
KO_SHARED = (("chart.buy", "chart.buyChip"), ("chart.sell", "chart.sellChip"),
             ("phone.order.buy", "phone.order.buyLower"), ("phone.order.sell", "phone.order.sellLower"))

# The study texts that hold Latin letters: the English ones that do (161 of the 166 that stay
# English) and the 98 Korean labels that keep an abbreviation or a code ("RSI 길이", "EMA 교차");
# the oscillators are written out ("차이킨 오실레이터", "거래량 오실레이터", "업다운 길이"). A label
# that takes or drops Latin letters changes the count here.
KO_COUNTED = (counted("study texts with Latin letters", "[A-Za-z]", 259, within=("studies.",)),)


@language_rule("ko", every_plural_form=True)
def korean_rules(table):
    for t in table.texts():
        m = KO_BARE_PARTICLE.search(t.text)
        if m:
            yield t.says(f"the particle '{m.group(1) or m.group(2)}' after a placeholder is written as a pair,"
                         " such as 을(를)")
        if t.key in KO_CHIP_ENDINGS and not t.text.endswith(KO_CHIP_ENDINGS[t.key]):
            yield t.says(f"a chip text that the user completes ends in \"{KO_CHIP_ENDINGS[t.key]}\"")
        rule = KO_RULE_FORMS.fullmatch(t.key)
        if rule and rule.group(2) == "OwnBars" and "(" in t.text:
            yield t.says("an OwnBars rule sentence names no timeframe")
        elif rule and rule.group(2) != "OwnBars":
            ending = KO_RULE_ENDINGS[rule.group(2)]
            if not re.search(re.escape(ending) + r"(,|$)", t.text):
                yield t.says(f'a rule sentence names its timeframe last, as "{ending.strip()}"')
    yield from sides(table, buy="매수", sell="매도", lower="내리", higher="올리")
    for within, keys in KO_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    studies = {f"studies.{s}.{item}" for s, items in KO_STUDIES_KEPT.items() for item in items}
    yield from english_exactly_where_listed(table, studies, within=("studies",))
    yield from parameters_ordered_as_listed(table, KO_REORDERED, within=None)
    yield from shared_texts(table, KO_SHARED)
    yield from counted_texts(table, KO_COUNTED)
