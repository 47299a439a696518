"""The rules of the Arabic table (ar)."""

import re
from dataclasses import replace

from language_rules import (BIDI_CONTROLS, by_key, characters, counted, counted_texts, counts_apart,
                            english_exactly_where_listed, kept_names, language_rule, parameters_ordered_as_listed,
                            shared_texts, sides, study_text_counts)

# Western digits only; no bidirectional control, joiner or no-break space (mixed runs are left to
# the renderer); Arabic comma, semicolon and question mark; guillemets, never quotation marks; a
# one-letter preposition joins Latin text, a symbol or a parameter with a tatweel ("لـ {symbol}").
AR_FORBIDDEN = {
    **{chr(c): "an Arabic-Indic digit" for c in range(0x0660, 0x066A)},
    **{chr(c): "an Extended Arabic-Indic digit" for c in range(0x06F0, 0x06FA)},
    **{c: "a bidirectional control character" for c in "\u061c\u200e\u200f" + BIDI_CONTROLS},
    "\u200c": "a zero-width non-joiner", "\u200d": "a zero-width joiner",
    "\u00a0": "a no-break space", "\u202f": "a no-break space",
    ";": "a Latin semicolon (Arabic: \u061b)", "?": "a Latin question mark (Arabic: \u061f)",
    '"': "a quotation mark (Arabic texts quote with guillemets)",
    "\u201c": "a quotation mark (Arabic texts quote with guillemets)",
    "\u201d": "a quotation mark (Arabic texts quote with guillemets)",
}
# A Latin comma stands only inside a number ("5,000") or a sample of the strategy language.
AR_LATIN_COMMA_KEYS = {"strategyEditor.hint"}
# The plain texts outside the studies that equal their English text: codes, signs, Latin names
# and the keyword let; and the phone's templates without an Arabic word.
AR_PLAIN_KEPT = {
    "common.zld", "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "trail.suffixTimes", "category.ai",
    "search.ctrlKey", "chart.types.heikinAshi", "chart.types.renko", "chart.types.kagi", "strategy.functions.ta_wpr",
    "strategy.activity.separator", "strategyEditor.kinds.let", "strategyChat.connect.keyHint",
    "strategyChat.settings.connection",
}
AR_PHONE_KEPT = {
    "phone.connection.withReason", "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice",
    "phone.order.detailTypePrice", "phone.orders.countBySymbol", "phone.trades.dayTime",
}
# A study text is its English text exactly when it holds no Arabic letter; 164 of them are. The
# studies whose short name is their name (eight more than in English).
AR_LETTER = re.compile("[\u0621-\u064a]")
AR_STUDY_TEXTS_KEPT = 164
AR_SHORT_IS_NAME = set(
    "hl52 aroon avgprice bop chaikinosc chaikinvol cks chopzone coppock corrlog ema_cross ma_cross ma_ema_cross macd "
    "massindex mgd medprice netvol ratio spread stdev stderr stoch stochrsi supertrend trix typprice volcc volindex "
    "volohlc volztcc vol volosc vwap vwma zigzag".split())
# The templates in the Arabic order.
AR_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price"), "phone.orders.legTitle": ("leg", "symbol")}
# One text for two keys.
AR_SHARED = (("strategyChat.title", "strategyChat.settings.title"),
             ("strategyChat.connect.connect", "strategyChat.settings.connect"))
# How many texts hold the Arabic comma, the colon, guillemets, the tatweel and the diacritics
# (tanween, shadda and the short vowels), study texts included: guillemets cite only a quoted word,
# query or name, the tatweel joins only a one-letter preposition before Latin text, a symbol or a
# parameter, and a diacritic stands only where reading needs it. A text that takes or drops one of
# them changes its count here. So do the Western digits, Latin letters, the other marks and signs,
# the line breaks, and the product, currency, service and abbreviation names kept in Latin letters.
AR_COUNTED = (
    counted("the Arabic comma", "\u060c", 148, described=145,
            why="the texts the description counts hold it in 145, and the three reasons of the activity card's lines of a pick below its share or beyond one contract (strategy.activity.marginShare, belowContract and riskBelowContract), which the description does not have, in 3 more"),
    counted("the colon", ":", 138, described=137,
            why="the texts the description counts hold it in 137, and strategy.activity.offShareWhy, the line of a holding a rebalance kept off its share, which the description does not have, in one more"),
    counted("guillemets", "[\u00ab\u00bb]", 7),
    counted("the tatweel", "\u0640", 30),
    counted("diacritics", "[\u064b-\u0652]", 409),
    counted("Western digits", "[0-9]", 131),
    counted("Latin letters", "[A-Za-z]", 403),
    counted("the Arabic semicolon", "\u061b", 28),
    counted("the Arabic question mark", "\u061f", 26),
    counted("the full stop", r"\.", 277, described=276,
            why="the texts the description counts hold it in 276, and settings.account.floorNameNotHandle, the account line that names a GitHub handle other than the floor name, which the description does not have, in one more"),
    counted("the ellipsis", "\u2026", 39),
    counted("the middle dot", "\u00b7", 25),
    counted("the arrow \u2192", "\u2192", 8),
    counted("the angle \u203a", "\u203a", 3),
    counted("the arrow keys \u2191\u2193", "[\u2191\u2193]", 1),
    counted("the em dash", "\u2014", 5),
    counted("the en dash", "\u2013", 2),
    counted('the spaced hyphen " - "', " - ", 8),
    counted("a line break", "\n", 3),
    *kept_names("PloverMint", "plovermint", "ZLD", "OpenRouter", "GitHub", "Apple", "Google", "Sentry"),
    counted('"ATR"', "ATR", 23),
    counted('"UTC"', "UTC", 15),
)
AR_LATIN_COMMA = re.compile(r"(?<!\d),|,(?!\d)")
AR_UNJOINED_PREPOSITION = re.compile(r"(?<![\u0621-\u064a])[\u0628\u0644](?=[A-Za-z{@#])")



@language_rule("ar", every_plural_form=True)
def arabic_rules(table):
    for t in table.texts():
        yield from characters(t, AR_FORBIDDEN)
        if t.key not in AR_LATIN_COMMA_KEYS and AR_LATIN_COMMA.search(t.text):
            yield t.says("a Latin comma outside a number (Arabic: \u060c)")
        if AR_UNJOINED_PREPOSITION.search(t.text):
            yield t.says("a one-letter preposition before Latin text or a parameter needs the tatweel")
    yield from sides(table, buy="شراء", sell="بيع", lower="أقل", higher="أعلى")
    plain = replace(table, entries=[e for e in table.entries if table.schema.by_path[e.path].kind == "fixed"
                                    and not e.path.startswith("studies.")])
    yield from english_exactly_where_listed(plain, AR_PLAIN_KEPT)
    yield from english_exactly_where_listed(table, AR_PHONE_KEPT, within=("phone",))
    yield from arabic_studies(table)
    yield from parameters_ordered_as_listed(table, AR_REORDERED)
    yield from shared_texts(table, AR_SHARED)
    yield from counted_texts(table, AR_COUNTED)
    yield from study_text_counts(table, distinct=431, short_as_name=36)


def arabic_studies(table):
    """The study texts kept in English (those without an Arabic letter, AR_STUDY_TEXTS_KEPT in all),
    and the short names that are the study's name."""
    texts, kept = by_key(table), 0
    for t in table.texts():
        if not t.key.startswith("studies.") or t.base is None:
            continue
        kept += t.text == t.base
        if t.text != t.base and not AR_LETTER.search(t.text):
            yield t.says(f'a study text without an Arabic letter stays the English text "{t.base}"')
        study, _, field = t.key[len("studies."):].partition(".")
        name = texts.get(f"studies.{study}.name", {}).get("other")
        if field == "short" and name is not None and (t.text == name.text) != (study in AR_SHORT_IS_NAME):
            yield t.says("the short name is the study's name" if study in AR_SHORT_IS_NAME
                         else "the short name differs from the study's name")
    if kept != AR_STUDY_TEXTS_KEPT:
        yield f"0: studies: {kept} texts equal their English text, where Arabic keeps {AR_STUDY_TEXTS_KEPT}"


counts_apart("ar", AR_COUNTED)
