"""The rules of the Russian table (ru)."""

import re

from language_rules import (compiled, counted, counted_texts, english_exactly_where_listed, language_rule, matching,
                             parameters_ordered_as_listed, sides)

# Guillemets, the spaced em dash, the letter ё in its common words, plain spaces, the polite plural
# address and the parameters in the order of the English text.
# Words whose ё is never in doubt (a word that takes ё in only some of its forms is not listed).
RU_YO_WORDS = re.compile(r"(?<![а-яё])(еще|объем\w*|темн(?:ый|ая|ое|ые|ой|ого|ую|ом|ых|ым)|отчет\w*|учет\w*|"
                         r"ждет|счет|отменен|перенесен|включен)(?![а-яё])", re.IGNORECASE)
RU_FAMILIAR = re.compile(r"(?<![а-яё])(ты|тебя|тебе|тобой|твой|твоя|твоё|твои|твоего|твоей|твоих)(?![а-яё])",
                         re.IGNORECASE)
# The texts outside the studies that read as in English: these plain texts and these texts with
# parameters, and no others.
RU_PLAIN_ENGLISH = {
    "common.ok", "common.zld", "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "trail.suffixTimes",
    "alerts.listSeparator", "category.ai", "search.ctrlKey", "phone.position.brackets", "chart.takeProfit",
    "chart.stopLoss", "chart.live", "strategy.functions.ta_wpr", "strategy.activity.separator",
    "strategy.activity.listComma", "strategyEditor.kinds.input", "strategyEditor.kinds.let",
    "strategyChat.connect.keyHint", "strategyChat.settings.connection",
}
RU_PARAMETER_TEXTS_ENGLISH = {
    "journal.sizeAt", "heatmap.below", "heatmap.above", "profile.dayTrades", "floor.cancelFailedOne",
    "ticket.summary", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description",
    "trail.ticksWorth", "trail.pointsWorth", "trail.problemSentence", "alerts.withPnl", "alerts.symbolPosition",
    "alerts.order", "alerts.orderAt", "alerts.pnlClause", "bottomPane.tabCount", "orders.symbolCount",
    "positions.atrNow", "quote.change", "search.shortcut", "ladder.atPrice", "ladder.takeProfitMark",
    "ladder.stopLossMark", "ladder.hoverOrder", "phone.connection.withReason", "phone.order.detail",
    "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.countBySymbol",
    "phone.trades.dayTime", "push.mentionBody", "email.tradeRow", "email.tradeResult", "macWindow.title",
    "strategy.version", "strategy.rules.unknown", "strategy.backtest.range", "strategy.today.other",
    "strategy.activity.stateWhy", "strategy.pending.of",
}
# A study text reads as in English exactly when its English text holds no lower-case Latin letter
# (abbreviations, single capitals, numbers), and in these seven rows besides.
RU_STUDY_ENGLISH = {
    "studies.cks.inputs.p", "studies.cks.inputs.x", "studies.cks.inputs.q", "studies.cmo.short",
    "studies.cmo.plots.cmo", "studies.kst.name", "studies.mom.short",
}


def russian_study_english(table):
    return RU_STUDY_ENGLISH | {key for key, entry in table.english.items() if key.startswith("studies.")
                               and entry.forms and not re.search("[a-z]", entry.forms.get("other", ""))}


RU_PATTERNS = compiled([
    ("[\u00a0\u202f\u2009\u2007]", "a non-breaking or thin space; Russian texts use plain spaces"),
    ('["\u201c\u201d\u201e]', "a straight or curly double quote; Russian texts quote with « »"),
    ("[^ ]\u2014|\u2014[^ ]", "the em dash needs a space on each side"),
    (RU_FAMILIAR, "the familiar singular; address the user with the polite plural"),
])

# How many study texts write the letter ё, and how many hold no Cyrillic letter (exactly those
# that stay English); and how many texts keep a spaced hyphen (none: the em dash takes its place;
# the user-name rules name the sign itself after a comma). A text that takes or drops one of them
# changes its count here.
RU_COUNTED = (
    counted("study texts with the letter \u0451", "[\u0451\u0401]", 21, within=("studies.",)),
    counted("study texts without a Cyrillic letter", "^[^\u0400-\u04ff]*$", 168, within=("studies.",)),
    counted("the spaced hyphen", "(?<!,) - ", 0),
)


@language_rule("ru", every_plural_form=True)
def russian_rules(table):
    yield from parameters_ordered_as_listed(table, {}, within=None)
    for t in table.texts():
        yield from matching(t, RU_PATTERNS)
        m = RU_YO_WORDS.search(t.text)
        if m and "ё" not in m.group(0).lower():
            yield t.says(f"'{m.group(0)}' is written with ё")
    yield from sides(table, buy="куп", sell="прода", lower="ниже", higher="выше")
    outside_studies = tuple(sorted({key.split(".")[0] for key in table.schema.by_path} - {"studies"}))
    yield from english_exactly_where_listed(table, RU_PLAIN_ENGLISH | RU_PARAMETER_TEXTS_ENGLISH,
                                            within=outside_studies)
    yield from english_exactly_where_listed(table, russian_study_english(table), within=("studies",))
    yield from counted_texts(table, RU_COUNTED)
