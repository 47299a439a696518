"""The Traditional Chinese shared terms, which the description counts text by text, and the terms of
the areas, each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)


def shared(theirs, texts, english=None):
    """A shared term and how many texts outside the study texts hold it; with english, every text
    whose English text holds the English term holds it too."""
    return Term(english or theirs, theirs, within=EVERY if english else (), texts=texts)


# strategy.rules.cap and strategy.rules.capAllMargin, which the table words otherwise than the
# description to say what the bot's budget buys (contracts at their prices, as far as the
# account's margin pays), count in these figures as the table words them: one text more each
# with 保證金, 淨值 and 機器人, two more with 合約 and 價格.
TERMS = (
    open_pnl("未實現", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    shared("市價", 20), shared("限價", 22), shared("保本", 4, r"break-even"), shared("持倉", 43),
    shared("建倉", 4), shared("成交", 55), shared("多頭", 13), shared("空頭", 13), shared("保證金", 20, r"\bmargin\b"),
    shared("淨值", 12, r"\bequity\b"), shared("損益", 16), shared("已實現", 1), shared("未實現", 5),
    shared("手續費", 16, r"\bfees?\b"), shared("總額", 6), shared("淨額", 9), shared("勝率", 7, "win rate"),
    shared("進場", 28), shared("出場", 14), shared("合約", 45), shared("代號", 29), shared("價格", 34),
    shared("報價", 4), shared("大廳", 21), shared("交易所", 20, r"\bexchange\b"), shared("交易者", 5),
    shared("強制平倉", 11, r"\bliquidat"), shared("機器人", 70), shared("策略", 19, r"\bstrateg"),
    shared("回測", 26, r"\bbacktest"), shared("版本", 12), shared("熔斷", 8, "kill switch"), shared("K 棒", 18),
    shared("K 線", 48), shared("跳動點", 20), shared("週期", 10), shared("圖表", 15), shared("指標", 12),
    shared("下架", 11), shared("儲存庫", 18), shared("顆星", 3), shared("排行榜", 8), shared("對決", 6),
    shared("日誌", 6), shared("熱力圖", 4), shared("自選", 15), shared("聊天", 20), shared("靜音", 5),
    shared("檢舉", 3), shared("使用者名稱", 7, r"\busername\b"), shared("登出", 7, r"\bsign(ed|ing)? out\b"),
    shared("遊戲幣", 1), shared("虛擬資金", 3), shared("提示訊息", 1), shared("語音提示", 1), shared("伺服器", 5),
    shared("管理員", 4), shared("金鑰", 12), shared("模型", 11), shared("裝置", 12), shared("主題", 5),
    shared("使用分析", 3, "usage analytics"),
    # The areas' terms.
    Term(r"\breview", "檢討", within=("strategyChat.",)),
    Term("green days", "獲利日", within=("journal.", "profile.")),
    Term("all time", "歷來|累計", within=("profile.", "ranks.", "strategyChat.")),
    Term(r"\btake[ -]profit", "停利", within=EVERY),
    Term(r"\bstop[ -]loss", "停損", within=EVERY),
)
