"""The Icelandic words the description fixes through its quoted texts (the stop loss and take profit,
the bot, equity, margin, the floor and play money), each with the texts that use it."""

from glossaries import Term, open_pnl

TRADING = ("ticket.", "positions.", "orders.", "alerts.", "push.", "voice.", "settings.notifications.")
TERMS = (
    open_pnl("óinnl", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"stop[ -]loss", "tapsstöðv", within=TRADING),
    Term(r"take[ -]profit", "hagnaðart", within=TRADING),
    Term(r"\bbot\b", "vélmenn|VÉLM", within=("push.", "settings.", "strategyTrading.")),
    Term(r"\bequity\b", "eigið fé|eigin fjár", within=("push.", "alerts.", "email.")),
    Term(r"\bfloor\b", "gólf", within=("settings.account.", "email.", "username.")),
    Term("play money", "leikpening", within=("legal.", "email.")),
)
