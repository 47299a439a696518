"""The Arabic words the description fixes through its quoted texts (the stop loss and take profit,
the liquidated position, the unrealised profit and loss), each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("غير محقق", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"stop[ -]loss", "وقف الخسارة|وقف خسارة", within=EVERY),
    Term(r"take[ -]profit", "جني الأرباح|جني أرباح|جني ربح", within=EVERY),
    Term(r"\bliquidat", "تصفية|صفّ|صُفّ", within=EVERY),
)
