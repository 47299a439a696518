"""The rules of the Traditional Chinese table (zh-Hant)."""

from language_rules import (UNDESCRIBED_KEYS, compiled, counted, counted_texts, counts_apart, english_exactly_where_listed,
                            kept_names, language_rule, matching, parameters_ordered_as_listed, shared_texts, sides)
from languages.simplified_chinese import CONTRACT_COUNTS, HAN

# Full-width punctuation with no space beside it and no exclamation mark, no half-width question
# mark or semicolon, 「」 as the only quotation marks, a final 。 or ？ exactly where the English
# text ends with . or ? (but in the study texts), one space between Han characters and Latin
# letters or digits, a spaced middle dot and 你 as the address (您 in one row only).
ZH_HANT_FULL_WIDTH = "，。：；？（）「」、"
ZH_HANT_POLITE_KEYS = {"listing.dailyLimit"}
# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
ZH_HANT_ENGLISH_KEPT = {
    # Settings, appearance, common and update.
    ("common", "settings", "appearance", "update"): frozenset({
        "common.zld",
    }),
    # The entry screens, the account and the desktop menus.
    ("username", "landing", "consent", "legal", "signIn", "shell", "pushPrompt", "macStatus", "macWindow",
     "macMenu"): frozenset({
        "macWindow.title",
    }),
    # The refusal and error messages.
    ("errors",): frozenset(),
    # The order ticket.
    ("ticket",): frozenset({
        "ticket.quickQty.clear", "ticket.summary",
    }),
    # Trailing stops.
    ("trail",): frozenset({
        "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.ticksWorth",
        "trail.pointsWorth", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes",
    }),
    # The floor and the account panels.
    ("floor", "status", "bottomPane", "accountStrip", "trades", "orders", "positions"): frozenset({
        "bottomPane.tabCount", "positions.ticksShort",
    }),
    # The market panels and listings.
    ("listing", "quote", "watchlist", "workspace", "book", "search", "ladder", "category"): frozenset({
        "search.ctrlKey", "category.ai", "search.shortcut", "quote.spread", "ladder.atPrice",
        "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder",
    }),
    # The floor chat.
    ("chat",): frozenset(),
    # The stats screens.
    ("journal", "heatmap", "rivalsPage", "profile", "ranks", "rivals"): frozenset({
        "journal.thousands", "journal.millions", "profile.thousands", "profile.millions", "journal.sizeAt",
        "heatmap.below", "heatmap.above", "profile.dayTrades",
    }),
    # The phone layout.
    ("phone",): frozenset({
        "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice",
        "phone.orders.legTitle", "phone.trades.dayTime",
    }),
    # Alerts and voice lines.
    ("alerts", "voice"): frozenset({
        "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt",
    }),
    # Push notifications and e-mails.
    ("push", "email"): frozenset({
        "push.mentionBody", "email.tradeRow", "email.tradeResult",
    }),
    # The chart.
    ("chart",): frozenset({
        "chart.takeProfit", "chart.stopLoss", "chart.compactUnits.thousand", "chart.compactUnits.million",
        "chart.compactUnits.billion", "chart.compactUnits.trillion", "chart.indicators.widthPx",
    }),
    # The AI strategy assistant.
    ("strategyChat",): frozenset({
        "strategyChat.settings.connection", "strategyChat.connect.keyHint",
    }),
    # Strategy rules and functions, backtests, versions, pending changes and the editor,
    # bot activity and the daily report, the bot pages and bot trading.
    ("strategy", "strategyTrading", "strategyEditor"): frozenset({
        "strategy.rules.unknown", "strategy.backtest.range", "strategy.pending.of", "strategyEditor.kinds.input",
        "strategyEditor.kinds.let", "strategy.activity.separator", "strategy.today.other", "strategy.version",
        "strategyTrading.botTag",
    }),
}
# The study texts that stay English: the names of these studies, the short names of these, these
# input labels and the fisher levels, every plot and choice whose English label is one of these, and
# the four combined price sources.
ZH_HANT_STUDY_NAMES_KEPT = frozenset({
    "aroon", "crsi", "macd", "trix", "vwap", "vwma",
})
ZH_HANT_STUDY_SHORTS_KEPT = frozenset({
    "ac", "asi", "advdec", "alma", "aroon", "adx", "atr", "ao", "bb", "bbpb", "bbw", "cmf", "cmo", "chop", "cci",
    "crsi", "cc", "dpo", "dmi", "dc", "dema", "eom", "efi", "fisher", "gmma", "hv", "hma", "kc", "kvo", "kst",
    "lsma", "lrc", "lrslope", "macd", "mr", "mfi", "sma", "kama", "mac", "ema", "mah", "wma", "obv", "psar", "pc",
    "ppo", "pvt", "rci", "roc", "rsi", "rvgi", "rvi", "smi", "smma", "seb", "trendstrength", "tema", "trix", "tsi",
    "uo", "vpfr", "vpvr", "vortex", "vwap", "vwma", "willr",
})
ZH_HANT_STUDY_LABELS_KEPT = frozenset({
    "alma.inputs.sigma", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q", "stochrsi.inputs.smoothK",
    "stochrsi.inputs.smoothD", "coppock.inputs.wma", "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0",
    "fisher.bands.m075", "fisher.bands.m150", "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4",
})
ZH_HANT_PLOT_LABELS_KEPT = frozenset({
    "AC", "ASI", "ALMA", "ADX", "ATR", "AO", "MF", "Chande MO", "CHOP", "CCI", "CRSI", "+DI", "-DI", "DEMA", "EOM",
    "Fisher", "HV", "HMA", "KST", "LSMA", "LRC", "MA", "EMA", "MACD", "MR", "MOM", "MAA", "MA 1", "MA 2", "MA 3",
    "MA 4", "MA 5", "MA 6", "MAH", "WMA", "NV", "OSC", "PVT", "RCI", "ROC", "RSI", "RVGI", "RVI", "SMI", "SMMA",
    "%K", "%D", "K", "D", "TEMA", "TRIX", "UO", "VI +", "VI -", "VWAP", "VWMA", "%R",
})
ZH_HANT_CHOICE_LABELS_KEPT = frozenset({
    "RMA", "SMA", "EMA", "WMA", "SMMA (RMA)", "VWMA", "Woodie", "DM", "Camarilla",
})
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
ZH_HANT_REORDERED = {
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
    "orders.cancelOrderTooltip": ("symbol", "price", "type"),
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


def traditional_chinese_study_texts_kept(table):
    kept = ({f"studies.{s}.name" for s in ZH_HANT_STUDY_NAMES_KEPT}
            | {f"studies.{s}.short" for s in ZH_HANT_STUDY_SHORTS_KEPT}
            | {f"studies.{k}" for k in ZH_HANT_STUDY_LABELS_KEPT})
    by_field = {"plots": ZH_HANT_PLOT_LABELS_KEPT, "choices": ZH_HANT_CHOICE_LABELS_KEPT}
    for key, entry in table.english.items():
        parts = key.split(".")
        if parts[0] == "studies" and len(parts) > 3 and entry.forms:
            if entry.forms.get("other") in by_field.get(parts[2], ()):
                kept.add(key)
    return kept
# One text for several keys.
ZH_HANT_SHARED = (("ticket.units", "ticket.quickQty.quantity"), ("floor.extraStop", "orders.extraStopWarning"),
                  ("floor.extraTarget", "orders.extraTargetWarning"),
                  ("chart.interval.count", "chart.interval.tooltip"),
                  ("settings.notifications.saveFailed", "settings.emails.saveFailed",
                   "settings.admin.saveFailed"))
ZH_HANT_PATTERNS = compiled([
    ('["\u201c\u201d\u300e\u300f]', "a double quotation mark; quote with \u300c \u300d"),
    ("[!\uff01?;]", "an exclamation mark or a half-width question mark or semicolon"),
    (f" [{ZH_HANT_FULL_WIDTH}]|[{ZH_HANT_FULL_WIDTH}] ", "a space beside full-width punctuation"),
    (f"[{HAN}][A-Za-z0-9]|[A-Za-z0-9][{HAN}]",
     "Han characters touch Latin letters or digits; put a space between them"),
    ("[^ ]\u00b7|\u00b7[^ ]", "the middle dot needs one space on each side"),
])
# A position is 持倉; the notification settings and the prompt that asks for notifications say 倉位,
# three texts in all. A text that changes between the two changes its count here.
ZH_HANT_NOTIFICATION_KEYS = ("settings.notifications.", "pushPrompt.")
# The counts below are over the texts the description holds, as its own are: the texts of
# UNDESCRIBED_KEYS do not count. How many texts hold the enumeration comma, the full stop, the
# question mark, the ellipsis (and the doubled one of a gap the user fills), the separator " · ",
# the arrows, the en dash and the one em dash of the symbol window's title; address the user as 你
# (您 once), speak as 我們 (the analytics and consent texts only), ask to "請再試一次。"; or say 市價,
# 限價, 保本 and 建倉; and, over every text, keep the Latin names. A text that takes or drops one of
# them changes its count here.
DESCRIBED = {"besides": UNDESCRIBED_KEYS}
ZH_HANT_COUNTED = (
    counted("the enumeration comma", "\u3001", 28, **DESCRIBED),
    counted("the full stop", "\u3002", 265, **DESCRIBED),
    counted("the question mark", "\uff1f", 26, **DESCRIBED),
    counted("the ellipsis", "\u2026", 39, **DESCRIBED),
    counted("the doubled ellipsis", "\u2026\u2026", 2, **DESCRIBED),
    counted('the separator " \u00b7 "', " \u00b7 ", 25, **DESCRIBED),
    counted("the arrow \u2192", "\u2192", 8, **DESCRIBED),
    counted("the angle \u203a", "\u203a", 2, **DESCRIBED),
    counted("the en dash", "\u2013", 4, **DESCRIBED),
    counted("the em dash", "\u2014", 1, **DESCRIBED),
    counted("an exclamation mark", "[!\uff01]", 0),
    counted("你", "你", 126, **DESCRIBED),
    counted("您", "您", 1, **DESCRIBED),
    counted("我們", "我們", 4, **DESCRIBED),
    counted('"請再試一次。"', "請再試一次。", 22, **DESCRIBED),
    *kept_names("PloverMint", "plovermint", "ZLD", "KESTRAVON"),
    counted("市價", "市價", 20, **DESCRIBED),
    counted("限價", "限價", 22, **DESCRIBED),
    counted("保本", "保本", 4, **DESCRIBED),
    counted("建倉", "建倉", 4, **DESCRIBED),
)
ZH_HANT_POSITION_COUNTED = (
    counted("持倉", "持倉", 43, studies=False, **DESCRIBED),
    counted("倉位", "倉位", 3, studies=False, **DESCRIBED),
)
# How many texts part clauses with the comma or join two with the semicolon (a request to do
# something after a refusal follows the comma: "，請再試一次。"), quote with the corner brackets,
# introduce a detail with the colon, hold full-width parentheses or ask with 請, and how many begin
# a failure with 無法, end a clause in 失敗 or end an action under way in 中…. Where the description
# gives another figure, the count says why the table keeps its own.
ZH_HANT_MARKS_COUNTED = (
    counted("the comma", "\uff0c", 188, **DESCRIBED, described=198,
            why="the texts the description quotes hold it in 91, as it quotes them; the table's other 97 part "
                "their clauses with it where the rule asks, and no rule or quoted text accounts for 10 more"),
    counted("the semicolon", "\uff1b", 14, **DESCRIBED),
    counted("the corner brackets", "\u300c", 23, **DESCRIBED, described=20,
            why="each quotes the name of a place in the interface or a text the user typed, as the rule asks: "
                "the texts the description quotes hold them in 12, and the settings paths, the 「系統」 choice, "
                "the 「停損」 switch and a strategy's name in 11 more; no rule says which 3 of those go unquoted"),
    counted("the colon", "\uff1a", 127, **DESCRIBED, described=126,
            why="the texts the description quotes hold it in 104; each of the other 23 introduces a detail, a "
                "reason or a value where its English text has a colon, and no rule or quoted text accounts for "
                "one fewer"),
    counted("full-width parentheses", "\uff08", 78, **DESCRIBED, described=79,
            why="the texts the description quotes hold them in 41; the other 37 hold them where their English "
                "texts have parentheses, and no rule or quoted text accounts for one more"),
    counted('"請"', "請", 58, **DESCRIBED, described=59,
            why="the refusal of a backtest of a text with errors reads as the description quotes it, "
                "\"文字有錯誤。修正後才能回測。\", which asks without 請; the count holds only with that text "
                "reworded"),
    counted('a text beginning "無法"', "^無法", 31, **DESCRIBED, described=39,
            why="every text whose English text says that something could not be done begins with 無法 (31) or "
                "ends a clause in 失敗 (7, as the description counts them); the other texts that hold 無法 say "
                "later in the sentence what cannot be done, and no rule or quoted text accounts for 8 more"),
    counted('a clause ending in "失敗"', "失敗(?=[，。：]|$)", 7, **DESCRIBED),
    counted('a text ending in "中…"', "中…$", 17, **DESCRIBED),
)


@language_rule("zh-Hant", every_plural_form=True)
def traditional_chinese_rules(table):
    for t in table.texts():
        yield from matching(t, ZH_HANT_PATTERNS)
        if "您" in t.text and t.key not in ZH_HANT_POLITE_KEYS:
            yield t.says("您; the user is addressed as 你")
        if t.base is not None and not t.key.startswith("studies."):
            if t.text.endswith("。") != t.base.rstrip().endswith("."):
                yield t.says("ends with 。 exactly where the English text ends with a full stop")
            if t.text.endswith("？") != t.base.rstrip().endswith("?"):
                yield t.says("ends with ？ exactly where the English text ends with a question mark")
        if t.key in CONTRACT_COUNTS and not t.text.endswith(" 口合約"):
            yield t.says('a count of contracts ends " 口合約"')
        if "倉位" in t.text and not t.key.startswith(ZH_HANT_NOTIFICATION_KEYS):
            yield t.says("倉位 outside the notification texts; a position is 持倉")
    yield from sides(table, buy="買", sell="賣", lower="降低", higher="提高")
    for within, keys in ZH_HANT_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from english_exactly_where_listed(table, traditional_chinese_study_texts_kept(table), within=("studies",))
    yield from parameters_ordered_as_listed(table, ZH_HANT_REORDERED, within=None)
    yield from shared_texts(table, ZH_HANT_SHARED)
    yield from counted_texts(table, ZH_HANT_POSITION_COUNTED)
    yield from counted_texts(table, ZH_HANT_COUNTED)
    yield from counted_texts(table, ZH_HANT_MARKS_COUNTED)


counts_apart("zh-Hant", ZH_HANT_MARKS_COUNTED)
