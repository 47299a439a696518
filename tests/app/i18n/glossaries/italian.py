"""The Italian loanwords, which the description counts, and the word for artificial intelligence,
each held to the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)


def loanword(english, theirs, texts):
    """A trading word that Italian uses as it is, in the texts whose English text has it, and in
    as many texts as the description counts."""
    return Term(english, theirs, within=EVERY, texts=texts)


# strategy.rules.cap and strategy.rules.capAllMargin, which the table words otherwise than the
# description to say what the bot's budget buys (contracts at their prices, as far as the
# account's margin pays), count in these figures as the table words them: one text more with
# bot.
TERMS = (
    open_pnl("aperto", "accountStrip.openPnl"),
    # The description counts 38 texts with each; the table names a stop loss in 35 and a take profit in
    # 27, every text whose English text names one, and a stop and a target as "stop" and "target".
    Term(r"stop[ -]loss", r"stop loss", within=EVERY, texts=35),
    Term(r"take[ -]profit", r"take profit", within=EVERY, texts=27),
    loanword(r"\bbots?\b", r"\bbot\b", 71),
    loanword(r"\bbacktest", r"\bbacktest", 26),
    loanword(r"\bticks?\b", r"\btick\b", 24),
    loanword(r"\bwatchlist", r"\bwatchlist\b", 15),
    loanword(r"(?-i:\bP&L\b)", r"(?-i:\bP&L\b)", 14),
    Term(r"(?-i:\bAI\b)", r"(?-i:\bIA\b)", within=EVERY, texts=18),
)
