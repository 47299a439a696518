"""The Japanese words the description fixes through its quoted texts: the take profit and stop loss,
the bot, rebalancing, backtests and the trail, each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("評価", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"take[ -]profit", "利確", within=EVERY),
    Term(r"stop[ -]loss", "損切", within=EVERY),
    Term(r"\bbots?\b", "ボット|BOT", within=EVERY),
    Term(r"\brebalanc", "リバランス", within=EVERY),
    Term(r"\bbacktest", "バックテスト", within=EVERY),
    Term("auto trail", "自動トレール", within=EVERY),
)
