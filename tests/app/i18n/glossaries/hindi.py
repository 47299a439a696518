"""The Hindi terms that every text whose English text holds the English term uses, and the texts
worded otherwise (the glossary, with its counts, is in terms/hi.json)."""

from glossaries import Term, open_pnl

EVERY = ("",)
TERMS = (
    open_pnl("अनबुक्ड", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"\bbots?\b", "बॉट", within=EVERY),
    Term(r"\bstop[ -]loss", "स्टॉप लॉस", within=EVERY),
    Term(r"\b(?:save|saved|saving)s?\b", "सेव", within=EVERY),
    Term(r"\bcontracts?\b", "कॉन्ट्रैक्ट", within=EVERY),
    Term(r"\bmessages?\b", "संदेश", within=EVERY, kept={"email.accountDeletedBody1": "the e-mails say मैसेज"}),
    Term(r"\bworking\b", "सक्रिय", within=EVERY,
         kept={"strategyTrading.botOrdersKept": "the bot's orders that stay working चालू रहते हैं"}),
)
