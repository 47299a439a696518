"""The glossaries of the languages, as terms their tables must use: one module a language.

A Term is an English term (a pattern, matched without regard to case) and the language's word for
it (a pattern, likewise, that matches each inflected form the glossary allows), with the texts that
must use the word: the keys it names, and, within the key prefixes of `within`, every text whose
English text holds the English term (outside the study texts, unless `within` names them). `kept`
gives, by key, why a text of those words it otherwise; the test holds such a text to that. `texts`
is how many texts outside the study texts hold the word, where the glossary counts them; `rows`, where
the glossary counts of the texts whose English text holds the term those that use its word, is
those two figures, the texts that word it otherwise being listed without a reason each. Both leave
out the keys of `besides`, by default those the descriptions do not hold (a glossary counts the texts
its description holds).
"""

from dataclasses import dataclass, field

# The keys whose texts a glossary's counts leave out (the check's own list; its folder is on the path).
from language_rules import UNDESCRIBED_KEYS as UNDESCRIBED


@dataclass(frozen=True)
class Term:
    english: str
    theirs: str
    keys: tuple = ()
    within: tuple = ()
    kept: dict = field(default_factory=dict)
    texts: object = None
    rows: object = None
    besides: frozenset = UNDESCRIBED


def open_pnl(theirs, *more_keys, kept=None):
    """The open profit and loss, which the bot pages show beside the day's figure and the Today tab
    names as its figure: every language names it with its glossary's word, never with a verb."""
    return Term("open (profit and loss)", theirs, keys=("strategyTrading.open", "strategyTrading.openPnl", *more_keys),
                kept=kept or {})


from glossaries import (arabic, danish, finnish, french, german, hebrew, hindi, icelandic, italian,  # noqa: E402
                        japanese, korean, norwegian, portuguese, russian, simplified_chinese, spanish, swedish,
                        traditional_chinese)

GLOSSARIES = {
    "ar": arabic.TERMS, "da": danish.TERMS, "de": german.TERMS, "es": spanish.TERMS, "fi": finnish.TERMS,
    "fr": french.TERMS, "he": hebrew.TERMS, "hi": hindi.TERMS, "is": icelandic.TERMS, "it": italian.TERMS,
    "ja": japanese.TERMS, "ko": korean.TERMS, "nb": norwegian.TERMS, "pt": portuguese.TERMS, "ru": russian.TERMS,
    "sv": swedish.TERMS, "zh-Hans": simplified_chinese.TERMS, "zh-Hant": traditional_chinese.TERMS,
}
