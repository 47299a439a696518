"""The Hebrew words the description fixes in its conventions: the trading terms written in Hebrew
letters and the open profit and loss, each with the texts that use it."""

from glossaries import Term, open_pnl

TRADING = ("ticket.", "trail.", "positions.", "orders.", "alerts.", "phone.", "ladder.", "floor.", "errors.")
TERMS = (
    open_pnl("לא ממומש", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term("stop loss|stop-loss", "סטופ לוס", within=TRADING),
    Term("take profit|take-profit", "טייק פרופיט", within=TRADING),
    Term(r"\bbot\b", "בוט", within=("strategy.", "strategyTrading.", "strategyChat.")),
    Term(r"\bbacktest", "בקטסט", within=("strategy.", "strategyChat.")),
    Term("auto trail", "טריילינג", within=("ticket.", "trail.", "positions.", "alerts.")),
    Term(r"\bmargin\b", "מרג׳ין|מרג'ין", within=TRADING),
    Term(r"\brepo\b", "ריפו", within=("settings.",)),
    Term(r"\brepo\b", "מאגר", within=("listing.", "chat.", "email.", "errors.")),
)
