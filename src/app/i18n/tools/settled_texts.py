"""Wordings that each language settled once, which a later edit of its table must not undo.

SETTLED holds, per language tag, a map of key to what its text must be: the whole text (a str),
or a settled part of it where the rest is free (begins, ends, holds), or a tuple of several of
them. A key may name one plural form ("strategy.backtest.dayCount[other]"); a key without a form
holds every written form to it. A part whose text ends with a parameter is compared with that
parameter left empty (blank=), as a caller that has nothing to put there shows it.
"""

from dataclasses import dataclass

from text_tables import PLACEHOLDER


@dataclass(frozen=True)
class Part:
    """How a text begins or ends, or a run of words it holds."""
    how: str  # "begins", "ends" or "holds"
    words: str
    blank: tuple = ()

    def found_in(self, text):
        if self.blank:
            text = PLACEHOLDER.sub(lambda m: "" if m.group(1) in self.blank else m.group(0), text)
        if self.how == "begins":
            return text.startswith(self.words)
        if self.how == "ends":
            return text.endswith(self.words)
        return self.words in text

    def describe(self):
        empty = "".join(f" (with {{{name}}} empty)" for name in self.blank)
        return f'{self.how} "{self.words}"{empty}'


def begins(words, blank=()):
    return Part("begins", words, tuple(blank))


def ends(words, blank=()):
    return Part("ends", words, tuple(blank))


def holds(words):
    return Part("holds", words)


SETTLED = {
    # The count field's label is the one word, the interval button's tooltip the whole term; after
    # "بعد" (in) the two days stand in the genitive.
    "ar": {
        "chart.interval.count": "الفاصل",
        "chart.interval.tooltip": "الفاصل الزمني",
        "strategy.backtest.dayCount[two]": "يومين",
    },
    "da": {
        # The build's own options for the two missing client identifiers.
        "signIn.notConfigured": (begins("Login er ikke konfigureret i denne build (mangler "),
                                 holds("-DPLOVERMINT_GITHUB_CLIENT_ID"), holds("-DPLOVERMINT_GOOGLE_CLIENT_ID")),
        "settings.emails.dailyRecapHint": ends("sendt efter 00:00 UTC."),
        "settings.about.crashReportsHint": begins("Sender fejl og nedbrud til Sentry"),
        # The trades panel's footers begin in lower case, as the English ones do.
        "trades.loading": "indlæser handler…",
        "trades.empty": "ingen lukkede handler endnu",
        "trades.unavailable": "handelshistorik ikke tilgængelig — {error}",
        # Texts that continue the one before them.
        "positions.atrNow": begins("; "),
        "ticket.sizeTipLimit": begins(", "),
        "chat.event.graduated[one]": ends("trader handlede den på 14 dage"),
        "chat.event.graduated[other]": ends("tradere handlede den på 14 dage"),
        "ladder.hoverInfo": ends("handlet i dag", blank=("exit",)),
        # The assistant's credit balance is "Saldoen"; a trail takes a Danish plural ending.
        "strategyChat.settings.creditHint": begins("Saldoen "),
        "listing.delistBody": holds("brackets og trailinger"),
    },
    "de": {
        # The column header is the short word; the editor's and the sweep's inputs stay the English
        # word.
        "ranks.column.winRate": "Treffer",
        "strategy.panel.inputs": "Inputs",
        "strategy.backtest.sweepInputs": "Inputs",
        # "in" takes the dative: "in 2 Tagen".
        "strategy.backtest.dayCount[one]": "{count} Tag",
        "strategy.backtest.dayCount[other]": "{count} Tagen",
        "settings.emails.noAddressHint": ends("daher schickt dir PloverMint keine E-Mails."),
        "settings.emails.dailyRecapHint": ends("nach 00:00 UTC."),
        "appearance.theme.hint": ends("im Hellmodus."),
        "legal.gameDisclaimer": begins("plovermint ist ein Spiel: Spielgeld (ZLD) ohne realen Wert"),
        "update.body": begins("Diese Version von plovermint wird nicht mehr unterstützt."),
        # Nouns keep their capital where the English word is in lower case.
        "trail.summary": begins("Start"),
        "trail.suffixBars": "Kerzen",
        "trail.highAtLeast": begins("Hoch"),
        "trail.lowAtMost": begins("Tief"),
        "phone.home.rank": begins("Heute"),
        "alerts.roundTripClosed": ends("geschlossen", blank=("pnl",)),
        # The notifications and e-mails: the e-mails call the daily recap "tägliche
        # Zusammenfassung", where the settings screen says "Tagesrückblick".
        "push.rankEnteredTitle": "Du bist in den heutigen Top 10",
        "push.rankFirstTitle": "Du bist heute #1",
        "push.rankDroppedTitle": "Du bist aus den heutigen Top 10 gefallen",
        "pushPrompt.body": holds("du dich in den heutigen Top 10 bewegst"),
        "email.footerRecap": ends("weil die tägliche Zusammenfassung in Einstellungen → E-Mails aktiv ist."),
        "email.footerDigest": "Du bekommst diese E-Mail, weil der Wochenüberblick in Einstellungen → E-Mails "
                              "aktiv ist.",
        "email.footerAccount": "Du bekommst diese E-Mail, weil sie dein plovermint-Konto betrifft.",
        "email.welcomeBody1": (begins("Dein Konto ist mit Spielgeld (ZLD) eröffnet."),
                               holds("Jeder Kontrakt bildet ein Entwickler-Tool auf GitHub ab")),
        "email.welcomeBody3": ends("Du kannst sie jederzeit in Einstellungen → E-Mails abschalten."),
        "email.accountDeletedSubject": "Dein plovermint-Konto ist gelöscht",
        "email.dailyRecapUnsubscribed": ends("In Einstellungen → E-Mails kannst du sie wieder einschalten."),
        "email.weeklyDigestUnsubscribed": ends("In Einstellungen → E-Mails kannst du ihn wieder einschalten."),
        "email.unsubscribeInvalid": "Dieser Abmeldelink ist ungültig. Wähle deine E-Mails in Einstellungen → "
                                    "E-Mails.",
        "macStatus.open": "PloverMint öffnen",
        "macStatus.quit": "PloverMint beenden",
        "macMenu.about": "Über PloverMint",
        "macMenu.settings": "Einstellungen …",
        "macMenu.ploverMintHelp": "PloverMint-Hilfe",
        # The heatmap's tile figure is the "Umsatz", its captions say "Handelsvolumen"; the bot's
        # replay, state and editor words and the assistant's key limit and consent button.
        "heatmap.valueTradedToday": "Umsatz heute",
        "heatmap.captionPhone": begins("Größe nach heutigem Handelsvolumen,"),
        "heatmap.captionDesktop": begins("Größe nach heutigem Handelsvolumen,"),
        "strategy.today.replay.gap": "Differenz",
        "strategy.activity.exiting": "im Ausstieg",
        "strategyEditor.formatHint": holds("Standardlayout"),
        "strategyChat.settings.limit": "Schlüssellimit",
        "strategyChat.consent.agree": "Zustimmen und fortfahren",
    },
    "es": {
        "signIn.noCode": ends("Inténtalo de nuevo."),
        # A tile is "casilla": the desktop caption trades it, "operarla".
        "heatmap.captionDesktop": ends("Haz clic en una casilla para operarla."),
    },
    # The contracts chip's starter is the verb alone, which the trader's words complete; the sign-in
    # note names the build's own options for the two missing client identifiers.
    "fi": {
        "strategyChat.chips.contractsText": "Käy kauppaa ",
        "signIn.notConfigured": (holds("-DPLOVERMINT_GITHUB_CLIENT_ID"), holds("-DPLOVERMINT_GOOGLE_CLIENT_ID")),
        # The bot page's section titles; study names keep their Latin abbreviations and the
        # hyphen of each part after a name of several words.
        "strategy.sections.ranking": "Järjestys ja koko",
        "strategy.sections.entries": "Sisään- ja ulostulot",
        "strategy.sections.brackets": "Rajat ja suojaus",
        "studies.smi.name": "SMI Ergodic -indikaattori/-oskillaattori",
        "studies.volohlc.name": "Volatiliteetti O-H-L-C",
    },
    # The book's share labels abbreviate alike; the phone's side labels are nouns.
    "fr": {
        "book.asksShare": "Vend. {percent}",
        # The two bracket warnings read alike, "objectif" in place of "stop".
        "floor.extraStop": "stop en trop : retournerait la position si les deux sont exécutés",
        "floor.extraTarget": "objectif en trop : retournerait la position si les deux sont exécutés",
        "phone.order.sell": "Vente",
        "signIn.agreeAfter": begins(", "),
        # The settings' words: text sizes, the listing admins, the exchange that liquidated; the
        # book's one-sided views; the e-mail's unsubscribe page and the push texts.
        "appearance.textSize.small": "Petit",
        "appearance.textSize.large": "Grand",
        "appearance.textSize.larger": "Très grand",
        "settings.admin.darkHint": holds("administrateurs"),
        "settings.notifications.liquidationHint": begins("La plateforme "),
        "book.bidsOnly": "Acheteurs seuls",
        "book.asksOnly": "Vendeurs seuls",
        "email.unsubscribedTitle": "Désabonnement effectué",
        "push.rankDroppedBody": "Tradez pour reprendre votre place",
        "push.orderBoughtTitle": ends("achat exécuté"),
        "push.orderSoldTitle": ends("vente exécutée"),
        "push.strategyStopHitTitle": ends("stop loss de votre bot exécuté"),
    },
    "he": {
        # The pieces of the sign-in footer join without blanks around the prefix letter.
        "signIn.agreeBetween": (begins(" "), ends("ל")),
        "signIn.agreeBefore": ends("ל"),
        # The build's own options for the two missing client identifiers, each its own
        # left-to-right run.
        "signIn.notConfigured": (begins("ההתחברות לא הוגדרה בגרסה הזו (חסר \u200e"),
                                 holds("\u200e-DPLOVERMINT_GITHUB_CLIENT_ID"),
                                 holds("\u200e-DPLOVERMINT_GOOGLE_CLIENT_ID")),
        "trail.breakEvenFirst": begins(", "),
        "ladder.hoverInfo": ends("נסחרו היום", blank=("exit",)),
    },
    "hi": {
        "settings.admin.changedBy": ends("।"),
        "ticket.sizeTipLimit": begins(", "),
        # The ticket's sell button is the verb; the assistant's note on a simulated history.
        "ticket.sell": "बेचें",
        "strategyChat.tools.backtestSimulated": "{summary} (सिम्युलेटेड हिस्ट्री)",
    },
    # "eftir" (after) takes the accusative: "eftir 2 daga".
    "is": {
        "strategy.backtest.dayCount[one]": "{count} dag",
        "strategy.backtest.dayCount[other]": "{count} daga",
        "ladder.hoverInfo": ends("verslað í dag", blank=("exit",)),
    },
    # The assistant's title; the key limits lead with what is left.
    "it": {
        "strategyChat.title": "Chat IA",
        "strategyChat.settings.limitDaily": "Restano {remaining} su {limit} oggi",
    },
    # The descriptions of the extremes over n bars say highest and lowest price.
    "ja": {
        "strategy.functions.ta_highest": "n本間の最高値",
        "strategy.functions.ta_lowest": "n本間の最安値",
        # MACD keeps its abbreviation, the trail's ATR tip names it; the stop rules put the
        # expression inside the sentence.
        "strategy.functions.ta_macd": "MACD（移動平均収束拡散）",
        "trail.distanceAtrTip": holds("アベレージ・トゥルー・レンジ（ATR）"),
        "strategy.rules.stop": begins("エントリーから{expr}下に損切り"),
        "strategy.rules.stopOtherwise": begins("エントリーから{expr}下に損切り"),
        "strategy.rules.stopOwnBars": "エントリーから{expr}下に損切り",
    },
    "ko": {
        "phone.sheets.moveOrderTitle": ends("정정"),
        "phone.sheets.moveLegTitle": holds("이동 · "),
        # A query stands between straight quotation marks, the particle in both forms after it.
        "search.noMatch": "\"{query}\"와(과) 일치하는 종목이 없어요.",
        "chart.indicators.noMatch": "\"{query}\"와(과) 일치하는 지표가 없어요",
    },
    "nb": {
        "ladder.hoverInfo": ends(" omsatt i dag", blank=("exit",)),
        "strategy.rules.strategy": "Heter «{name}»",
    },
    # The ranks' column and period tab, the bot page's inputs and the ticket's words for the sides
    # of the book, the touch and the price source.
    "pt": {
        "ranks.column.winRate": "Acerto",
        "ranks.period.all": "Geral",
        "ranks.span.all": "Desde o início",
        "profile.when.all": "desde o início",
        "settings.notifications.liquidationHint": begins("A corretora "),
        "settings.admin.botFeature": "Recurso Robô",
        "strategy.panel.inputs": "Parâmetros",
        "strategy.today.replay.title": "Real contra replay",
        "strategyTrading.pausedDetail": holds("na página do robô"),
        "ticket.sellAtBid": "Vender na compra",
        "ticket.buyAtAsk": "Comprar na venda",
        "ticket.marketTakesTouch": "Ordens a mercado agridem o melhor preço",
        "ticket.priceSource": "Origem do preço",
    },
    "zh-Hans": {
        "alerts.pnlClause": begins("，"),
    },
    # The waiting text of the account strip and the bottom pane, without 正在.
    "zh-Hant": {
        "accountStrip.waiting": "等待第一份帳戶快照",
        "bottomPane.waitingForAccount": "等待第一份帳戶快照",
        "settings.emails.productUpdatesHint": ends("英文。"),
        "orders.cancelAllTitle": ends("？"),
        "phone.orders.cancelAllTitle": ends("？"),
        # The words the glossaries give for the rows they name: the connection states, the trade
        # value, the trail's step, the action column, the daily rank, the replay's gap, the bot's
        # history, holdings, inputs and more actions, and the progress texts without 正在.
        "status.disconnected": "已斷線",
        "status.noData": "無資料",
        "phone.connection.disconnected": "已斷線",
        "ticket.tradeValue": "交易金額",
        "trail.step": "步距",
        "orders.actions": "操作",
        "email.dailyRecapRank": "當日名次",
        "strategy.today.replay.gap": "差距",
        "strategy.history": "歷史",
        "strategy.noHoldings": "未持有任何部位",
        "strategy.panel.inputs": "輸入參數",
        "strategy.activity.more": "更多操作",
        "strategy.functions.ta_tr": holds("真實區間"),
        "strategyEditor.formatHint": holds("排版"),
        "journal.loadFailed": "無法載入交易日誌。",
        "profile.loadFailed": "無法載入此個人檔案。",
        "quote.waitingForPrices": "等待價格…",
        "book.waiting": "等待委買委賣…",
        "studies.coppock.inputs.shortRoc": "短期 RoC 長度",
    },
}
