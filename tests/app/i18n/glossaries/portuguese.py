"""The Portuguese glossary of the whole table and those of the strategy namespaces, each term with
the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
STRATEGY = ("strategy.",)
TERMS = (
    open_pnl("aberto", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"\borders?\b", "ordem|ordens", within=EVERY, kept={"book.orderBook": "the order book is Livro de ofertas"}),
    Term(r"\bpositions?\b", "posição|posições", within=EVERY),
    Term(r"\bflatten\b", "zerar", within=EVERY),
    Term(r"\breverse\b", "invert", within=EVERY),
    Term(r"stop[ -]loss", "stop loss", within=EVERY),
    Term(r"take[ -]profit", "take profit", within=EVERY),
    Term(r"\bfloor\b", "pregão", within=EVERY),
    Term(r"\bexchange\b", "bolsa", within=EVERY,
         kept={"settings.notifications.liquidationHint": "the settings hint names the broker, corretora"}),
    Term(r"\bbots?\b", "robô|\\bbot\\b|ROBÔ", within=EVERY),
    Term(r"\baccount\b", "conta", within=EVERY),
    Term(r"\bcontracts?\b", "contrato", within=EVERY),
    Term(r"\busername\b", "nome de usuário", within=EVERY),
    Term(r"\bloading\b", "Carregando", within=EVERY),
    Term(r"\bequity\b", "patrimônio", within=EVERY),
    Term(r"\bmargin\b", "margem", within=EVERY),
    Term(r"\bwatchlist\b", "lista de observação|Observação", within=EVERY),
    Term(r"\bbacktest", "backtest", within=EVERY),
    Term(r"\brebalanc", "rebalance", within=EVERY),
    Term(r"\bheatmap\b", "mapa de calor", within=EVERY),
    # The strategy namespaces.
    Term(r"\binputs\b", "parâmetros", within=STRATEGY),
    Term("by hand", "à mão", within=STRATEGY),
    Term(r"\bstarters?\b", "modelo", within=STRATEGY),
    Term("open \\(unrealised\\)", "em aberto", keys=("strategyTrading.openPnl",)),
)
