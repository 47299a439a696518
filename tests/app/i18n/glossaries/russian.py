"""The Russian vocabulary of the whole table and the terms of the panels, the settings, the bot and
the listings, each with the texts that use it."""

from glossaries import Term, open_pnl

EVERY = ("",)
TRADING = ("ticket.", "trail.", "orders.", "positions.", "alerts.", "floor.", "bottomPane.", "phone.")
TERMS = (
    open_pnl("нереализ", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    Term(r"take[ -]profit", "тейк-профит", within=EVERY),
    Term(r"stop[ -]loss", "стоп-лосс", within=EVERY),
    Term(r"\bbrackets?\b", "брекет", within=EVERY),
    Term("auto trail", "автотрейлинг", within=EVERY),
    Term(r"\bbacktest", "бэктест", within=EVERY,
         kept={key: "the verb, which Russian says as тестирует на истории"
               for key in ("strategy.firstVisit.buildWithAiDetail", "strategyChat.empty")}),
    Term(r"\brebalanc", "ребаланс", within=EVERY),
    Term(r"\bspread\b", "спред", within=TRADING + ("quote.",)),
    Term(r"\border\b", "ордер", within=("orders.", "alerts.", "floor.")),
    Term(r"\bmargin\b", "марж", within=TRADING),
    Term(r"\bequity\b", "средств", within=TRADING + ("push.", "email.")),
    Term(r"\bexchange\b", "бирж", within=("floor.", "trail.", "status.", "alerts.", "listing.", "errors.")),
    Term(r"\bmuted?\b|\bunmute\b", "скры|показ", within=("settings.chat.",)),
    Term(r"\bunmute\b", "Показать", within=("settings.chat.", "chat.")),
    Term(r"\bliquidat", "ликвид", within=EVERY),
    Term("managed by your bot", "управлени|управляется", within=EVERY),
    Term("try again", "попробуйте|повторите попытку", within=("strategyChat.", "settings.")),
)
