"""The Traditional Chinese terms that every text whose English text holds the English term uses (the
shared terms, with the description's counts, and the areas' terms are in terms/zh-Hant.json)."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("未實現", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"break-even", "保本", within=EVERY),
    Term(r"\bmargin\b", "保證金", within=EVERY),
    Term(r"\bequity\b", "淨值", within=EVERY),
    Term(r"\bfees?\b", "手續費", within=EVERY),
    Term("win rate", "勝率", within=EVERY),
    Term(r"\bexchange\b", "交易所", within=EVERY),
    Term(r"\bliquidat", "強制平倉", within=EVERY),
    Term(r"\bstrateg", "策略", within=EVERY),
    Term(r"\bbacktest", "回測", within=EVERY),
    Term("kill switch", "熔斷", within=EVERY),
    Term(r"\busername\b", "使用者名稱", within=EVERY),
    Term(r"\bsign(ed|ing)? out\b", "登出", within=EVERY),
    Term("usage analytics", "使用分析", within=EVERY),
    # The areas' terms.
    Term(r"\breview", "檢討", within=("strategyChat.",)),
    Term("green days", "獲利日", within=("journal.", "profile.")),
    Term("all time", "歷來|累計", within=("profile.", "ranks.", "strategyChat.")),
    Term(r"\btake[ -]profit", "停利", within=EVERY),
    Term(r"\bstop[ -]loss", "停損", within=EVERY),
)
