"""The Simplified Chinese core terms, each fixed by the texts the description names and used by the
other texts whose English text holds the term."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("浮动", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"take[ -]profit", "止盈", within=EVERY),
    Term(r"stop[ -]loss", "止损", within=EVERY),
    Term("auto trail", "自动追踪止损", within=EVERY),
    Term(r"\bbrackets?\b", "括号单", within=EVERY),
    Term(r"\bmargin\b", "保证金", within=EVERY),
    Term(r"\bliquidat", "强平", within=EVERY),
    Term(r"\bfees\b", "手续费", within=EVERY),
    Term("win rate", "胜率", within=EVERY),
    Term(r"\bwatchlist\b", "自选", within=EVERY),
    Term(r"\bbots?\b", "机器人|BOT", within=EVERY),
    Term(r"\bbacktest", "回测", within=EVERY),
    Term(r"\brebalanc", "调仓", within=EVERY),
    Term("kill switch", "熔断", within=EVERY),
    Term(r"\bdelist", "下架", within=tuple(f"{ns}." for ns in ("listing", "errors", "chat", "settings", "push"))),
    Term(r"\bdelist", "退市", within=("email.",)),
    Term(r"\bexchange\b", "交易所", within=EVERY),
)
