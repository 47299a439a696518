"""The German glossary: the terms of the ticket, the trail, the bot pages, bot trading, the strategy
rules and the assistant, each with the texts that use it."""

from glossaries import Term, open_pnl

# The bot pages, the rules, the activity lines and the function descriptions.
BOT = ("strategy.",)
TERMS = (
    open_pnl("offen", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    # Settings, the entry screens, notifications and e-mails.
    Term("settings", "Einstellungen", within=("settings.", "shell.", "pushPrompt.")),
    Term(r"\baccount\b", "Konto", within=("settings.account.", "shell.")),
    Term(r"\bfloor\b", "Parkett", within=("settings.", "username.", "landing.", "email.")),
    Term(r"\bexchange\b", "Börse", within=("username.", "errors.", "floor.", "status.")),
    Term("notifications?", "Mitteilung", within=("settings.notifications.", "pushPrompt."),
         kept={"settings.notifications.androidSettings": "the phone's own settings path says Benachrichtigungen"}),
    Term("weekly digest", "Wochenüberblick", within=("settings.emails.", "email.")),
    Term("usage analytics", "Nutzungsanalyse", within=("settings.about.", "consent.")),
    Term("play money", "Spielgeld", within=("legal.", "email.")),
    Term(r"\bequity\b", "Eigenkapital", within=("alerts.", "push.", "positions.", "bottomPane.")),
    Term("position limit", "Positionslimit", within=("errors.", "floor.", "ticket.", "positions.", "push.")),
    Term("kill switch", "Kill-Switch", within=("push.", "email.", "settings.")),
    # The ticket and the trail.
    Term(r"\border", "Order", within=("ticket.",)),
    Term("take profit", "Take-Profit", within=("ticket.",)),
    Term("stop loss", "Stop-Loss", within=("ticket.",)),
    Term("bracket", "Bracket", within=("ticket.",)),
    Term(r"\bmargin\b", "Margin", within=("ticket.",)),
    Term(r"\bbars?\b", "Kerze", within=("ticket.", "trail.")),
    Term(r"\bticks?\b", r"\bTicks?\b|\d ?t\b|\bt\b", within=("ticket.", "trail.")),
    Term("auto trail", "Auto-Trail", within=("ticket.", "trail.")),
    # The bot pages, bot trading and the editor.
    Term(r"\binputs?\b", "Inputs?", within=BOT + ("strategyEditor.",)),
    Term("in effect", "Aktiv", keys=("strategy.versions.current",)),
    Term(r"\bbars?\b", r"\bBars?\b", within=BOT),
    Term("rebalanc", "umschicht|umgeschichtet|schichtet .*um", within=BOT + ("strategyTrading.",)),
    Term("kill switch", "Kill-Switch", within=BOT + ("strategyChat.",)),
    Term(r"\bfees\b", "Gebühren", within=BOT),
    Term("moving average", "gleitender Durchschnitt", within=("strategy.functions.",),
         kept={f"strategy.functions.ta_{name}": "the average's English name, kept whole"
               for name in ("hma", "alma", "macd")}),
    Term("input", "Input", keys=("strategyEditor.kinds.input",)),
    Term("value", "Wert", keys=("strategyEditor.kinds.value",)),
    Term("function", "Funktion", keys=("strategyEditor.kinds.function",)),
    Term("keyword", "Schlüsselwort", keys=("strategyEditor.kinds.keyword",)),
    Term("category", "Kategorie", keys=("strategyEditor.kinds.category",)),
    # The assistant.
    Term("try again", "noch einmal", within=("strategyChat.",)),
    Term("did not go through", "hat nicht geklappt", within=("strategyChat.",)),
    Term("privacy polic", "Datenschutzrichtlinie", within=("strategyChat.",)),
    Term(r"(?-i:\bAI\b)", r"\bKI\b", within=("strategyChat.",)),
)
