"""The Danish glossary: the shared trading words, the market and account panels, the ticket and the
trail, the chart, the strategy rules and bot trading, each term with the texts that use it."""

from glossaries import Term, open_pnl

PANELS = ("orders.", "positions.", "trades.", "bottomPane.", "accountStrip.", "floor.")
TERMS = (
    open_pnl(r"urealiseret|\bURE\.", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    # The shell, the settings and the e-mails.
    Term("settings", "Indstillinger", within=("settings.", "shell.")),
    Term(r"\baccount\b", "Konto", within=("settings.account.", "shell.")),
    Term("daily recap", "opsummering", within=("settings.emails.", "email.")),
    Term("weekly digest", "overblik|oversigt", within=("settings.emails.", "email.")),
    Term("play money", "spillepenge", within=("email.",)),
    Term("kill switch", "nødstop", within=("push.", "email.", "settings.", "strategy.")),
    Term("value traded today", "omsætning i dag", within=("heatmap.",)),
    Term(r"\bequity\b", "egenkapital", within=("alerts.", "push.", "email.") + PANELS),
    # The panels, the ticket and the trail.
    Term(r"\borders?\b", "ordre", within=PANELS + ("alerts.", "ticket.")),
    Term(r"\bworking\b", "aktiv", within=PANELS + ("phone.orders.",)),
    Term("take profit", "take profit", within=PANELS + ("ticket.", "alerts.")),
    Term("stop loss", "stop loss", within=PANELS + ("ticket.", "alerts.")),
    Term("auto trail", "Automatisk trailing", within=PANELS + ("ticket.", "trail.", "alerts.")),
    Term(r"\bcontracts?\b", "kontrakt", within=PANELS + ("ticket.",)),
    Term("position limit", "positionsgrænse", within=PANELS + ("ticket.",)),
    Term(r"\bbars?\b", r"\bbars?\b|-bar", within=("ticket.", "trail.")),
    # The strategy rules and activity, bot trading.
    Term(r"\bbars?\b", "bjælke", within=("strategy.rules.", "strategy.functions.")),
    Term("rebalanc", "rebalancer|rebalancér", within=("strategy.", "strategyTrading.")),
    Term("open \\(unrealised\\)", "urealiseret", keys=("strategyTrading.openPnl",)),
)
