"""The Swedish core terms and the English trading words Swedish keeps, as the description lists
them, each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("orealiserat", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"stop[ -]loss", "stop loss", within=EVERY),
    Term(r"take[ -]profit", "take profit", within=EVERY),
    Term("auto trail", "Automatisk trailing", within=EVERY),
    Term(r"\bbrackets?\b", "bracket", within=EVERY),
    Term(r"\bbots?\b", r"\bbot", within=EVERY),
    Term(r"\bbacktest", "backtest", within=EVERY),
    Term(r"(?-i:\bP&L\b)", r"resultat|\bres\.", within=EVERY),
)
