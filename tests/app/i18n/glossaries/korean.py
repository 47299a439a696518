"""The Korean words the description fixes through its quoted texts: the take profit and stop loss,
the automatic trailing stop, the bot, rebalancing and backtests, each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("평가", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"take[ -]profit", "익절", within=EVERY),
    Term(r"stop[ -]loss", "손절", within=EVERY),
    Term("auto trail", "자동 트레일링", within=EVERY),
    Term(r"\bbots?\b", "봇|BOT", within=EVERY),
    Term(r"\brebalanc", "리밸런싱", within=EVERY),
    Term(r"\bbacktest", "백테스트", within=EVERY),
)
