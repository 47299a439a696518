"""The Spanish glossary: settings, the entry screens, the shell, notifications and e-mails, the
strategy pages, bot trading, the assistant and the chart, each term with the texts that use it."""

from glossaries import Term, open_pnl

TERMS = (
    open_pnl("abiert", "accountStrip.openPnl", "positions.unrealizedPnl", "positions.unrealizedPercent"),
    # Settings, the entry screens and the shell.
    Term(r"\bfloor\b", "parqué", within=("settings.", "username.", "email.")),
    Term("settings", "Ajustes", within=("settings.", "consent.", "shell.nav.", "email.")),
    Term("sign out", "Cerrar (la )?sesión", within=("settings.", "username.", "shell.")),
    Term("daily recap", "Resumen diario", within=("settings.emails.", "email.")),
    Term("weekly digest", "Resumen semanal", within=("settings.emails.", "email.")),
    Term("usage analytics", "Analítica de uso", within=("settings.about.", "consent.")),
    Term("play money", "dinero ficticio", within=("legal.", "email.")),
    Term(r"(?-i:\bP&L\b)", "PyG", within=("settings.", "email.", "strategy.today.")),
    Term(r"\bequity\b", "patrimonio", within=("macStatus.", "push.", "email.")),
    Term("kill switch", "interruptor de emergencia", within=("push.", "email.", "strategy.")),
    Term("win rate", "Tasa de acierto", within=("email.",)),
    Term("try again", "Inténtalo de nuevo", within=("username.", "shell.", "strategyChat.")),
    # The strategy pages, bot trading and the editor.
    Term("rebalanc", "rebalance", within=("strategy.", "strategyTrading.")),
    Term(r"\bbars?\b", r"\bvelas?\b", within=("strategy.rules.", "strategy.functions.", "strategy.backtest.",
                                             "strategy.today.")),
    Term("moving average", "Medias? móvil", within=("strategy.functions.",)),
    Term("held back", "Reservad", within=("strategy.backtest.",)),
    Term(r"\binputs\b", "Parámetros", within=("strategy.panel.", "strategy.sections.")),
    Term("by hand", "a mano", within=("strategy.activity.",)),
    Term(r"\bsweep\b", "barrido", within=("strategy.backtest.",)),
    Term("managed by your bot", "Gestionado por tu bot", within=("strategyTrading.",)),
    Term("bot page", "página del bot", within=("strategyTrading.",)),
    Term("input", "parámetro", keys=("strategyEditor.kinds.input",)),
    # The assistant and the chart.
    Term(r"(?-i:\bAI\b)", r"\bIA\b", within=("strategyChat.",)),
    Term("privacy policy", "Política de privacidad", within=("strategyChat.",)),
    Term(r"\bkey\b", "clave", within=("strategyChat.",)),
    Term(r"\bindicators?\b", "indicador", within=("chart.",)),
    Term(r"\binterval\b", "intervalo", within=("chart.",)),
    Term("favourites", "favoritos", within=("chart.",)),
)
