"""The French terms that every text of an area whose English text holds the English term uses (the
glossary of the whole table, with its counts, is in terms/fr.json)."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("latent", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"(?-i:\bAI\b)", r"\bIA\b", within=EVERY),
    # The areas' glossaries.
    Term("held back", "réservé", within=("strategy.backtest.",)),
    Term(r"\bpicks?\b", "choix|choisi", within=("strategy.activity.",)),
    Term("review", "analys", within=("strategyChat.",)),
    Term("search markets", "Chercher un marché", keys=("phone.nav.searchMarkets",)),
    Term(r"\breset\b", "Réinitialiser", within=("chart.",)),
    Term("the bot page|bot page", "la page du bot", within=("strategyTrading.",)),
)
