"""The Hindi glossary, which counts of the texts whose English text holds a term those that use its
Hindi word, each term with its texts."""

from glossaries import Term, open_pnl

EVERY = ("",)


def counted(english, theirs, used, of):
    return Term(rf"\b(?:{english})s?\b", theirs, within=EVERY, rows=(used, of))


# strategy.rules.cap and strategy.rules.capAllMargin, which the table words otherwise than the
# description to say what the bot's budget buys (contracts at their prices, as far as the
# account's margin pays), count in these figures as the table words them: one text more each
# with margin and equity, two more with price.
TERMS = (
    open_pnl("अनबुक्ड", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    counted("order", "ऑर्डर", 56, 56),
    counted("position", "पोज़िशन", 49, 49),
    Term(r"\bbots?\b", "बॉट", within=EVERY),
    counted("strategy", "स्ट्रैटेजी", 19, 19),
    counted("chart", "चार्ट", 15, 15),
    counted("indicator", "इंडिकेटर", 6, 6),
    Term(r"\bstop[ -]loss", "स्टॉप लॉस", within=EVERY),
    counted("take profit|take-profit", "टेक प्रॉफ़िट", 27, 27),
    counted("bracket", "ब्रैकेट", 10, 10),
    counted("auto trail", "ऑटो ट्रेल", 16, 16),
    counted("floor", "फ़्लोर", 21, 21),
    counted("leaderboard", "लीडरबोर्ड", 2, 2),
    counted("journal", "जर्नल", 6, 6),
    counted("heatmap", "हीटमैप", 4, 4),
    counted("quantity|qty", "मात्रा", 14, 14),
    counted("watchlist", "वॉचलिस्ट", 15, 15),
    counted("backtest|backtested|backtesting", "बैकटेस्ट", 26, 26),
    counted("sign out|sign-out|signing out", "साइन आउट", 7, 7),
    Term(r"\b(?:save|saved|saving)s?\b", "सेव", within=EVERY),
    counted("margin", "मार्जिन", 20, 20),
    counted("equity", "इक्विटी", 12, 12),
    counted("fee", "शुल्क", 16, 16),
    counted("symbol", "सिंबल", 22, 22),
    Term(r"\bcontracts?\b", "कॉन्ट्रैक्ट", within=EVERY),
    counted("price", "प्राइस", 52, 52),
    counted("spread", "स्प्रेड", 3, 3),
    counted("volume", "वॉल्यूम", 10, 10),
    counted("tick", "टिक", 24, 24),
    counted("interval", "अंतराल", 9, 9),
    counted("rebalance|rebalanced|rebalancing", "रीबैलेंस", 37, 37),
    counted("version", "वर्ज़न", 9, 11),
    counted("model", "मॉडल", 11, 11),
    counted("chat", "चैट", 20, 20),
    Term(r"\bmessages?\b", "संदेश", within=EVERY, kept={"email.accountDeletedBody1": "the e-mails say मैसेज"}),
    counted("(?<!/)settings", "सेटिंग्स", 28, 29),
    counted("notifications?", "नोटिफ़िकेशन", 5, 6),
    counted("email", "ईमेल", 13, 13),
    counted("error", "एरर", 10, 10),
    Term(r"\bworking\b", "सक्रिय", within=EVERY,
         kept={"strategyTrading.botOrdersKept": "the bot's orders that stay working चालू रहते हैं"}),
    counted("exchange", "एक्सचेंज", 20, 20),
    counted("device", "डिवाइस", 11, 11),
    counted("win rate", "जीत दर", 3, 5),
    counted("play money", "प्ले मनी", 4, 4),
)
