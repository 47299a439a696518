"""The Finnish words that the description fixes in its conventions and quoted texts: the trading
terms kept in English with Finnish endings, the take profit, the floor and the open profit and loss,
each with the texts that use it."""

from glossaries import Term, open_pnl

TRADING = ("ticket.", "trail.", "positions.", "orders.", "alerts.", "phone.", "ladder.", "chart.")
TERMS = (
    open_pnl("avoin", "accountStrip.openPnl"),
    Term("take profit|take-profit", "voitonott|voitonoto", within=TRADING),
    Term("stop loss|stop-loss", r"stop loss|stop-loss", within=TRADING),
    Term(r"\bfloor\b", r"pörssisal|\bsali", within=("settings.", "username.", "landing.")),
    Term("GitHub", "GitHub", within=("settings.", "username.", "signIn.", "shell.")),
)
