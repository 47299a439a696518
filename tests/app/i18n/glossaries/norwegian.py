"""The English trading and code-hosting words that Norwegian texts keep, as the description lists
them, and the open profit and loss, each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
TRADING = ("ticket.", "trail.", "positions.", "orders.", "alerts.", "phone.", "ladder.", "chart.", "push.", "chat.")
TERMS = (
    open_pnl("åpent", "accountStrip.openPnl"),
    Term(r"take[ -]profit", "take profit", within=TRADING),
    Term(r"stop[ -]loss", "stop loss", within=TRADING),
    Term(r"\bbrackets?\b", "bracket", within=TRADING),
    Term(r"\bspread\b", "spread", within=EVERY),
    Term(r"\bticker\b", "ticker", within=("listing.", "errors.", "email.")),
    Term(r"\brepos?\b", r"\brepo", within=("listing.", "errors.", "chat.", "email.")),
)
