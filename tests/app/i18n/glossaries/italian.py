"""The Italian loanwords, which the description counts, and the word for artificial intelligence,
each held to the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)


def loanword(english, theirs, texts):
    """A trading word that Italian uses as it is, in the texts whose English text has it, and in
    as many texts as the description counts."""
    return Term(english, theirs, within=EVERY, texts=texts)


TERMS = (
    open_pnl("aperto", "accountStrip.openPnl"),
    # The description counts 38 texts with each; the table names a stop loss in 35 and a take profit in
    # 27, every text whose English text names one, and a stop and a target as "stop" and "target".
    Term(r"stop[ -]loss", r"stop loss", within=EVERY, texts=35),
    Term(r"take[ -]profit", r"take profit", within=EVERY, texts=27),
    loanword(r"\bbots?\b", r"\bbot\b", 70),
    loanword(r"\bbacktest", r"\bbacktest", 26),
    loanword(r"\bticks?\b", r"\btick\b", 24),
    loanword(r"\bwatchlist", r"\bwatchlist\b", 15),
    loanword(r"(?-i:\bP&L\b)", r"(?-i:\bP&L\b)", 14),
    Term(r"(?-i:\bAI\b)", r"(?-i:\bIA\b)", within=EVERY, texts=18),
)
