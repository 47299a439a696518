"""The French glossary of the whole table, which counts of the texts whose English text holds a term
those that use its French word, and the glossaries of the areas, each term with its texts."""

from glossaries import Term, open_pnl

EVERY = ("",)


def counted(english, theirs, used, of):
    return Term(rf"\b{english}s?\b", theirs, within=EVERY, rows=(used, of))


# strategy.rules.cap and strategy.rules.capAllMargin, which the table words otherwise than the
# description to say what the bot's budget buys (contracts at their prices, as far as the
# account's margin pays), count in these figures as the table words them: one text more each
# with bot, equity, margin and account, two more with price and contract.
TERMS = (
    open_pnl("latent", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    counted("exchange", "la bourse|joindre la bourse", 18, 20),
    counted("order", "ordre", 56, 56),
    counted("limit", "limite", 26, 26),
    counted("position", "position", 49, 49),
    counted("bot", "bot", 71, 71),
    counted("strategy", "stratégie", 19, 19),
    counted("auto trail", "suivi auto", 16, 16),
    counted("flatten", "solder", 5, 5),
    counted("reverse", "invers", 5, 5),
    counted("price", "prix", 49, 52),
    counted("quantity|qty", "quantité|qté", 14, 14),
    counted("symbol", "symbole", 22, 22),
    counted("contract", "contrat", 41, 41),
    counted("watchlist", "liste de suivi", 14, 15),
    counted("chart", "graphique", 15, 15),
    counted("indicator", "indicateur", 6, 6),
    counted("interval", "intervalle", 9, 9),
    counted("entry", "entrée", 22, 22),
    counted("equity", "capitaux propres", 12, 12),
    counted("margin", "marge", 20, 20),
    counted("fees", "frais", 16, 16),
    counted("heatmap", "carte", 4, 4),
    counted("profile", "profil", 6, 6),
    counted("star", "étoile", 5, 6),
    counted("scout", "éclaireur", 2, 2),
    counted("version", "version|v ", 11, 11),
    counted("account", "compte", 41, 41),
    counted("username", "nom d’utilisateur", 7, 7),
    Term(r"(?-i:\bAI\b)", r"\bIA\b", within=EVERY),
    counted("play money", "argent fictif", 4, 4),
    counted("window", "fenêtre", 4, 4),
    # The areas' glossaries.
    Term("held back", "réservé", within=("strategy.backtest.",)),
    Term(r"\bpicks?\b", "choix|choisi", within=("strategy.activity.",)),
    Term("review", "analys", within=("strategyChat.",)),
    Term("search markets", "Chercher un marché", keys=("phone.nav.searchMarkets",)),
    Term(r"\breset\b", "Réinitialiser", within=("chart.",)),
    Term("the bot page|bot page", "la page du bot", within=("strategyTrading.",)),
)
