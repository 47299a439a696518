"""The rules of single languages that the table check enforces, so that a later edit cannot break
a language's conventions silently.

A rule is registered with @language_rule(tag) and takes the table's texts (a TableTexts); it
yields its problems, each made by Text.says(). A language whose rule is registered with
every_plural_form=True gives every category of its plural rule in each plural text even when its
table is not required to be complete. The rule of every language (every_language) comes first.
One block a language; the helpers above the blocks are shared.
"""

import re
from dataclasses import dataclass, replace
from functools import cached_property

from settled_texts import SETTLED
from text_tables import PLACEHOLDER


@dataclass(frozen=True)
class Text:
    """One written form of a key: its text, the English text of the same form (None where the
    English table gives none) and the key's kind in the schema."""
    key: str
    form: str
    label: str
    line: int
    text: str
    base: object
    kind: str

    def says(self, message):
        return f"{self.line}: {self.label}: {message}"


@dataclass(frozen=True)
class TableTexts:
    """The written entries of a table whose keys the schema has, the categories of the
    language's plural rule and the English entries by key (empty when English is not checked)."""
    entries: list
    categories: frozenset
    schema: object
    english: dict

    def texts(self, unlike_english=False):
        """Every written form; with unlike_english, only those that differ from the English text
        of the same key and form (a text kept as in English follows English)."""
        if unlike_english:
            return [t for t in self._written if t.text != t.base]
        return self._written

    @cached_property
    def _written(self):
        # Made once: every rule walks the forms, some of them more than once.
        found = []
        for e in self.entries:
            theirs = self.english.get(e.path)
            base_forms = theirs.forms if theirs is not None and theirs.forms else {}
            for form, text in e.forms.items():
                base = base_forms.get(form, base_forms.get("other"))
                label = f"{e.path}[{form}]" if e.plural else e.path
                found.append(Text(e.path, form, label, e.line, text, base, self.schema.by_path[e.path].kind))
        return tuple(found)


@dataclass(frozen=True)
class Rule:
    check: object
    every_plural_form: bool


RULES = {}


def language_rule(tag, every_plural_form=False):
    def register(check):
        RULES[tag] = Rule(check, every_plural_form)
        return check
    return register


def every_plural_form(tag):
    rule = RULES.get(tag)
    return rule is not None and rule.every_plural_form


def problems(tag, table):
    """The problems of a table of the language tag: those of every language, its settled
    wordings (settled_texts.py), then its own rules."""
    found = list(every_language(table))
    found += written_as(table, SETTLED.get(tag, {}))
    rule = RULES.get(tag)
    if rule is not None:
        found += rule.check(table)
    return found


def matching(t, patterns):
    """t.says(message) for every (pattern, message) whose pattern occurs in the text."""
    return [t.says(message) for pattern, message in patterns if re.search(pattern, t.text)]


def characters(t, names):
    """t.says() for every character of the text that names (character: what it is) lists."""
    return [t.says(f"{names[c]} (U+{ord(c):04X})") for c in sorted(set(t.text) & set(names))]


def parameter_order(text):
    """The parameters of a text in the order of their first use."""
    order = []
    for name in PLACEHOLDER.findall(text):
        if name not in order:
            order.append(name)
    return order


BIDI_CONTROLS = "\u061c\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"
PERCENT_SPACED = (r"[\d}]%", 'a number and % are parted by a space ("{percent} %")')


def by_key(table):
    """The written forms of the table by key: {key: {form: Text}}."""
    found = {}
    for t in table.texts():
        found.setdefault(t.key, {})[t.form] = t
    return found


# The labels of the two sides of an order, and of the two directions of a price step: each pair
# says opposite things, so its two texts never read alike.
BUY_SIDE = ("chart.buy", "chart.buyChip", "chart.axisBuyLimit", "ticket.buy", "phone.order.buy",
            "phone.order.buyLower")
SELL_SIDE = ("chart.sell", "chart.sellChip", "chart.axisSellLimit", "ticket.sell", "phone.order.sell",
             "phone.order.sellLower")
LOWER_SIDE = ("phone.sheets.tickLower",)
HIGHER_SIDE = ("phone.sheets.tickHigher",)
OPPOSITES = tuple(zip(BUY_SIDE, SELL_SIDE)) + tuple(zip(LOWER_SIDE, HIGHER_SIDE))
# The three kinds of an order, each its own word.
ORDER_KINDS = ("floor.orderType.market", "floor.orderType.limit", "floor.orderType.stop")
# The suggestion chips whose text the user completes: strategyChat.chips.<name>Text.
CHIPS_COMPLETED = ("cap", "contracts", "rebalance", "risk", "direction")
# The marks that may end a sentence (or the bracket or quotation mark after its last word).
SENTENCE_END = re.compile(r"[.!?\u2026\u3002\uff1f\uff01\u0964\u061f)\uff09\u300d\u00bb\u201d]\s*$")


def every_language(table):
    """Every text writes an ellipsis as the one character; the two texts of a pair of opposites
    (buy and sell, one tick lower and higher) differ, and so do the three order kinds; a text
    whose English text ends a sentence ends one too (or ends with a value), and a parameter that
    the English text repeats is repeated."""
    texts = by_key(table)
    for t in table.texts():
        if "..." in t.text:
            yield t.says('three full stops: an ellipsis is the one character "\u2026"')
        if t.base is None:
            continue
        base = t.base.rstrip()
        if (base.endswith(".") and not base.endswith("..") and not SENTENCE_END.search(t.text)
                and not t.text.endswith("}")):
            yield t.says("stops short: the English text ends a sentence here")
        for name in sorted(set(PLACEHOLDER.findall(t.base))):
            wanted = PLACEHOLDER.findall(t.base).count(name)
            if wanted > 1 and PLACEHOLDER.findall(t.text).count(name) < wanted:
                yield t.says(f"{{{name}}} stands {wanted} times in the English text, and as often here")
    for one, other in OPPOSITES:
        ones, others = texts.get(one, {}), texts.get(other, {})
        for form, t in others.items():
            if form in ones and ones[form].text == t.text:
                yield t.says(f"reads as {one} does, though the two say opposite things")
    kinds = [texts[k]["other"] for k in ORDER_KINDS if "other" in texts.get(k, {})]
    for i, t in enumerate(kinds):
        for earlier in kinds[:i]:
            if earlier.text == t.text:
                yield t.says(f"reads as {earlier.key} does: each order kind is its own word")


def sides(table, buy, sell, lower, higher, spare_english=False):
    """The language's words for the sides of an order and the directions of a price step
    (patterns, matched without regard to case): a buy-side label carries the word for buy and
    never the word for sell, and so on. spare_english: a text kept as in English is not judged."""
    words = ((BUY_SIDE, buy, sell, "buy", "sell"), (SELL_SIDE, sell, buy, "sell", "buy"),
             (LOWER_SIDE, lower, higher, "lower", "higher"), (HIGHER_SIDE, higher, lower, "higher", "lower"))
    texts = by_key(table)
    for keys, own, opposite, name, other_name in words:
        for key in keys:
            for t in texts.get(key, {}).values():
                if spare_english and t.text == t.base:
                    continue
                if re.search(opposite, t.text, re.IGNORECASE):
                    yield t.says(f"a {name} label carries the word for {other_name} ({opposite})")
                elif not re.search(own, t.text, re.IGNORECASE):
                    yield t.says(f"a {name} label carries the word for {name} ({own})")


def in_scope(key, within):
    """Whether the key lies within the key prefixes (a whole key, or a namespace: "chart" holds
    "chart.live", not "chartType"); every key does when within is None."""
    return within is None or any(key == p or key.startswith(p if p.endswith(".") else p + ".")
                                 for p in within)


def english_exactly_where_listed(table, keys, within=None):
    """A language that lists the texts it keeps in English keeps exactly those: a listed key
    that the table translates, and a key of the list's scope that the table leaves English
    without the list naming it, are both faults. within: the key prefixes the list covers
    (every key when None). A key is English when each of its written forms that the English
    table also gives is that form unchanged."""
    for key, forms in by_key(table).items():
        if not in_scope(key, within):
            continue
        # A plural form that the language's rule needs and English lacks ("many") has no English
        # text of its own to be compared with.
        theirs = table.english.get(key)
        compared = [t for t in forms.values() if theirs is not None and t.form in (theirs.forms or {})]
        if not compared:
            continue
        english = all(t.text == t.base for t in compared)
        if key in keys and not english:
            first = next(t for t in compared if t.text != t.base)
            yield first.says(f'stays the English text "{first.base}", as the language lists it')
        elif key not in keys and english:
            yield compared[0].says("the English text unchanged, though the language keeps only its listed "
                                   "texts in English")


def keys_under(schema, prefixes):
    """The keys of the schema that are one of the prefixes or lie below one (a language's list that
    names a group, such as every value of a choice input, names each key of it)."""
    return {key for key in schema.by_path for p in prefixes if key == p or key.startswith(p + ".")}


def own_keys(table, namespace):
    """The keys directly in the namespace, without those of its nested namespaces: a scope for a
    list that covers a namespace's own texts while its nested ones have lists of their own."""
    return tuple(k for k in table.schema.by_path if k.startswith(namespace + ".") and
                 "." not in k[len(namespace) + 1:])


def study_keys(listing):
    """The study keys that a listing names, written as a language's study texts are listed:
    "ac (short; plots: ac); bb (short; choices.maType: SMA, `SMMA (RMA)`); sources (hl2)", an
    entry's own fields and, after "part: ", the keys of one of its parts; backquotes hold a key
    with spaces or signs."""
    keys = set()
    for study, body in re.findall(r"(\w+) \(((?:[^()`]|`[^`]*`)*)\)", listing):
        for part in body.split(";"):
            where, _, items = part.strip().rpartition(": ")
            prefix = f"studies.{study}." + (where + "." if where else "")
            keys.update(prefix + item.strip().strip("`") for item in items.split(", "))
    return frozenset(keys)


def english_where_lists_say(table, lists):
    """english_exactly_where_listed for each of a language's lists of texts kept in English, kept
    area by area as (scope, keys): the key prefixes that the list covers, and its keys as one text
    parted by blanks. A scope entry "<namespace>:own" stands for the namespace's own keys, where its
    nested namespaces have lists of their own."""
    for scope, keys in lists:
        within = []
        for prefix in scope:
            within += own_keys(table, prefix[:-len(":own")]) if prefix.endswith(":own") else [prefix]
        yield from english_exactly_where_listed(table, set(keys.split()), within=within)


def parameters_ordered_as_listed(table, orders, within=()):
    """A language that names the templates whose parameters it reorders: a listed template gives
    its parameters in the listed order, and every other template of the prefixes within keeps the
    order of its English text (within=None: the whole table). orders: key to its parameters in
    the order of their first use; a plural form is held to the parameters it names."""
    def held(order, names):
        return [n for n in order if n in names]

    for t in table.texts():
        if t.base is None or (t.key not in orders and not in_scope(t.key, within)):
            continue
        ours = parameter_order(t.text)
        wanted = held(orders.get(t.key) or parameter_order(t.base), ours)
        if held(ours, wanted) != wanted:
            how = "as the language writes it" if t.key in orders else "the English order"
            yield t.says(f"the parameters stand in the order {', '.join(ours)}, not {', '.join(wanted)} ({how})")


def study_texts(names="", shorts="", labels=()):
    """The keys of a list of study texts: the names and the short names of the studies whose ids
    names and shorts hold (blank-separated), and the labels by their path below "studies."."""
    return frozenset([f"studies.{i}.name" for i in names.split()] + [f"studies.{i}.short" for i in shorts.split()]
                     + [f"studies.{path}" for path in labels])


def shared_texts(table, groups, spare_english=False):
    """Each group of keys gives one text: the keys after the first read as the first does.
    spare_english: a text kept as in English is not judged."""
    texts = by_key(table)
    for first, *rest in groups:
        for key in rest:
            for form, t in texts.get(key, {}).items():
                theirs = texts.get(first, {}).get(form)
                if spare_english and t.text == t.base:
                    continue
                if theirs is not None and theirs.text != t.text:
                    yield t.says(f"gives the text of {first}: \"{theirs.text}\"")


def written_as(table, wanted):
    """The texts of the keys read as settled (settled_texts: key, or key[form], to the whole text,
    a part of it or a tuple of those): wordings settled once, which a later edit of the table must
    not undo."""
    texts = by_key(table)
    for path, settled in wanted.items():
        key, _, form = path.partition("[")
        if key not in table.schema.by_path:
            yield f"0: {path}: a settled wording of a key that the schema does not have"
            continue
        forms = texts.get(key, {})
        if form:
            form = form.rstrip("]")
            forms = {form: forms[form]} if form in forms else {}
        for t in forms.values():
            for want in settled if isinstance(settled, tuple) else (settled,):
                if isinstance(want, str) and t.text != want:
                    yield t.says(f'reads "{want}"')
                elif not isinstance(want, str) and not want.found_in(t.text):
                    yield t.says(want.describe())


# --- de (German) ---------------------------------------------------------------------------------
# du, never Sie; „…“ quotes; " › " and " → " with spaces; en dash ranges; a space before %;
# hyphenated mixed compounds; the apostrophe only before a two-digit year. Texts kept as in
# English are spared.
GERMAN_PATTERNS = [
    (r'"', 'a straight double quote: German quotes are „…“'),
    (r'[«»]', 'a guillemet: German quotes are „…“'),
    (r"'(?!\{)", "an apostrophe: German uses none, but before a two-digit year ('{year})"),
    (r"[a-zäöüß,] (Sie|Ihr|Ihre|Ihren|Ihrem|Ihrer)\b|\bIhnen\b", 'the formal address: German texts say du'),
    (r'\S›|›\S', 'a settings path separates its steps with " › "'),
    (r'\S→|→\S', 'an arrow stands between spaces: " → "'),
    (r'\d-\d', 'a hyphen between numbers: a range takes the en dash ("3–20")'),
    (r'\d – \d|\d–\s|\s–\d', 'an en dash between numbers takes no spaces ("3–20")'),
    PERCENT_SPACED,
    (r'(?i)\b(stop|take|kill|market|limit|auto|break) (loss|profit|switch|order|trail|even)\b',
     'an English compound is hyphenated (Stop-Loss, Take-Profit, Kill-Switch, Market-Order)'),
]


# German writes a noun with a capital wherever it stands: where English gives a label and a
# lower-case form for inside a sentence, the two read alike.
DE_SHARED = tuple((f"phone.order.{w}", f"phone.order.{w}Lower")
                  for w in ("buy", "sell", "market", "limit", "stop")) + (
    ("phone.stopLoss", "phone.order.stopLossLower"), ("phone.takeProfit", "phone.order.takeProfitLower"),
    ("alerts.orderBuy", "alerts.buyInline", "phone.order.buy"),
    ("alerts.orderSell", "alerts.sellInline", "phone.order.sell"))

# The texts that equal their English text, each list with the namespaces it covers: trading
# words that German keeps, codes, signs and templates without a German word, and the study texts
# (display names, short names and labels).
DE_ENGLISH_KEPT = (
    (("common", "settings", "appearance"),
     {"common.ok", "common.zld", "settings.language.system", "settings.chat.title",
      "settings.notifications.liquidation", "settings.notifications.strategy", "settings.admin.title",
      "appearance.mode.system", "appearance.textSize.standard", "appearance.theme.label"}),
    (("username", "landing", "consent", "legal", "signIn", "shell", "update"),
     {"shell.nav.heatmap", "shell.nav.journal"}),
    (("push", "pushPrompt", "email", "macStatus", "macWindow", "macMenu"),
     {"push.mentionBody", "email.dailyRecapTrades", "email.tradeRow", "email.tradeLong", "email.tradeShort",
      "email.tradeResult", "macStatus.watchlist", "macWindow.title"}),
    (("ticket",),
     {"ticket.kind.market", "ticket.kind.limit", "ticket.kind.stop", "ticket.summary", "ticket.quickQty.clear"}),
    (("trail",),
     {"trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description",
      "trail.ticksWorth", "trail.pointsWorth", "trail.distanceTicks", "trail.distanceAtr", "trail.suffixTicks",
      "trail.suffixAtr", "trail.suffixTimes", "trail.problemSentence"}),
    (("alerts", "status", "errors"),
     {"alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator", "alerts.order",
      "alerts.orderAt", "alerts.pnlClause"}),
    (("floor", "bottomPane", "accountStrip", "trades", "orders", "positions", "voice"),
     {"floor.cancelFailedOne", "bottomPane.orders", "bottomPane.trades", "bottomPane.tabCount",
      "accountStrip.cash", "trades.symbol", "trades.long", "trades.short", "trades.liquidatedTag",
      "orders.symbol", "orders.order", "orders.status", "orders.typeMarket", "orders.typeLimit",
      "orders.typeStop", "orders.symbolCount", "positions.symbol", "positions.long", "positions.short",
      "positions.ticksShort", "positions.atrNow"}),
    (("quote", "watchlist", "workspace", "book", "search", "category", "ladder"),
     {"category.runtimes", "category.frameworks", "quote.change", "watchlist.symbol", "watchlist.title",
      "watchlist.titleCount", "workspace.watchlist", "workspace.chart", "workspace.ticket", "workspace.chat",
      "search.shortcut", "ladder.flat", "ladder.long", "ladder.short", "ladder.atPrice", "ladder.takeProfitMark",
      "ladder.stopLossMark", "ladder.hoverOrder"}),
    (("chat", "listing"), {"chat.online", "listing.ticker"}),
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"),
     {"journal.title", "journal.trades", "journal.long", "journal.short", "journal.sizeAt",
      "journal.columns.symbol", "heatmap.title", "heatmap.below", "heatmap.above", "rivals.caches",
      "profile.exposure", "profile.long", "profile.short", "profile.stat.trades", "profile.dayTrades",
      "ranks.column.trader", "ranks.column.trades"}),
    (("chart",),
     {"chart.types.heikinAshi", "chart.types.renko", "chart.types.kagi", "chart.footprint.delta",
      "chart.footprint.cluster", "chart.orderTypes.market", "chart.orderTypes.limit", "chart.orderTypes.stop",
      "chart.extraOrder", "chart.trail", "chart.takeProfit", "chart.stopLoss", "chart.ohlc.high", "chart.live",
      "chart.interval.sections.ticks", "chart.interval.sections.ranges", "chart.range.months",
      "chart.indicators.widthPx", "chart.indicators.symbolHint"}),
    (("phone",),
     {"phone.connection.withReason", "phone.lists.watchlist", "phone.lists.orders", "phone.lists.trades",
      "phone.lists.journal", "phone.home.heatmap", "phone.home.portfolio", "phone.home.journal",
      "phone.markets.heatmap", "phone.nav.portfolio", "phone.trade.chart", "phone.trade.chat",
      "phone.order.market", "phone.order.limit", "phone.order.stop", "phone.order.detail",
      "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle",
      "phone.orders.countBySymbol", "phone.position.long", "phone.position.short", "phone.position.longWord",
      "phone.position.shortWord", "phone.position.brackets", "phone.position.trail", "phone.trades.dayTime"}),
    (("studies",), study_texts(
        names=(
            "asi advdec alma aroon adx atr bop cmf cks chopzone chop cci crsi dmi eom efi gmma hma kst lsma macd "
            "massindex mgd mom mfi obv psar pvt rci rsi rvgi rvi spread supertrend trendstrength trix vwap vwma "
            "willr alligator"),
        shorts=(
            "ac asi advdec alma aroon adx atr ao bop bb bbpb bbw cmf cks cmo chopzone chop cci crsi cc dpo dmi dc "
            "dema eom efi fisher gmma hv hma ichimoku kc kvo kst lsma lrc lrslope macd mr massindex mgd mom mfi "
            "sma kama mac ema mah wma obv psar pivots pc ppo pvt rci roc rsi rvgi rvi smi smma spread seb stoch "
            "stochrsi supertrend trendstrength tema trix tsi uo vpfr vpvr vortex vwap vwma willr alligator zigzag"),
        labels=(
            "ac.plots.ac", "asi.plots.asi", "advdec.plots.ad", "alma.inputs.sigma", "alma.plots.ma", "adx.plots.adx",
            "atr.plots.atr", "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA", "atr.choices.smoothing.EMA",
            "atr.choices.smoothing.WMA", "ao.plots.ao", "bop.plots.bop", "bb.plots.basis", "bb.choices.maType.SMA",
            "bb.choices.maType.EMA", "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA",
            "bb.choices.maType.VWMA", "cmf.plots.mf", "chaikinvol.plots.chv", "cks.inputs.p", "cks.inputs.x",
            "cks.inputs.q", "cks.plots.short", "cks.plots.long", "cmo.plots.cmo", "chopzone.plots.zone",
            "chop.plots.chop", "cci.plots.cci", "crsi.plots.crsi", "corrlog.inputs.symbol", "cc.inputs.symbol",
            "dmi.plots.adx", "dmi.plots.plus", "dmi.plots.minus", "dc.plots.basis", "dema.plots.ma",
            "eom.inputs.divisor", "eom.plots.eom", "efi.plots.efi", "env.plots.basis", "fisher.plots.fisher",
            "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0", "fisher.bands.m075", "fisher.bands.m150",
            "hv.plots.hv", "hma.plots.ma", "ichimoku.inputs.displacement", "ichimoku.plots.lagging",
            "ichimoku.plots.leadA", "ichimoku.plots.leadB", "kc.plots.basis",
            "kc.choices.bandsStyle.Average True Range", "kc.choices.bandsStyle.True Range",
            "kc.choices.bandsStyle.Range", "kvo.plots.signal", "kst.plots.kst", "kst.plots.signal", "lsma.plots.ma",
            "lrc.plots.ma", "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd",
            "macd.plots.signal", "macd.choices.oscType.SMA", "macd.choices.oscType.EMA", "macd.choices.sigType.SMA",
            "macd.choices.sigType.EMA", "mr.plots.mr", "massindex.plots.mi", "mgd.plots.ma", "mom.plots.mom",
            "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1", "mad.plots.ma2", "ema.plots.ma",
            "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3", "mam.plots.ma4", "mam.plots.ma5",
            "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3", "wma.plots.ma", "netvol.plots.nv",
            "obv.plots.obv", "obv.choices.maType.SMA", "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)",
            "obv.choices.maType.WMA", "obv.choices.maType.VWMA", "psar.inputs.start", "psar.plots.sar",
            "pivots.choices.type.Fibonacci", "pivots.choices.type.Woodie", "pivots.choices.type.DM",
            "pivots.choices.type.Camarilla", "pivots.choices.timeframe.Auto", "ppo.plots.po", "pvt.plots.pvt",
            "rci.plots.rci", "roc.plots.roc", "ratio.inputs.symbol", "rsi.plots.rsi", "rvgi.plots.rvi",
            "rvgi.plots.signal", "rvi.plots.rvi", "smi.plots.smi", "smi.plots.signal", "smma.plots.ma",
            "spread.inputs.symbol", "spread.plots.spread", "stdev.plots.stdev", "stderr.plots.stderr",
            "stoch.plots.k", "stoch.plots.d", "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD",
            "stochrsi.plots.k", "stochrsi.plots.d", "trendstrength.plots.tsi", "tema.plots.ma", "trix.plots.trix",
            "tsi.plots.tsi", "tsi.plots.signal", "uo.plots.uo", "volcc.plots.vol", "volindex.plots.vi",
            "volohlc.plots.vol", "volztcc.plots.vol", "vpfr.choices.volume.Delta", "vpvr.choices.volume.Delta",
            "vortex.plots.plus", "vortex.plots.minus", "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r",
            "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4"))),
    # The bot pages, then the rule sentences and the activity lines.
    (("strategy",),
     {"strategy.title", "strategy.version", "strategy.panel.text", "strategy.panel.inputs",
      "strategy.functions.ta_supertrend", "strategy.functions.ta_wpr", "strategy.tabs.backtest",
      "strategy.tabs.trades", "strategy.backtest.run", "strategy.backtest.trades", "strategy.backtest.range",
      "strategy.backtest.sweep", "strategy.backtest.sweepInputs", "strategy.today.other",
      "strategy.today.replay.live", "strategy.today.replay.replay", "strategy.today.replay.trades",
      "strategy.today.replay.slippage", "strategy.nextTarget", "strategy.nextStop", "strategy.phone.backtest",
      "strategy.phone.chat", "strategy.pending.of"}
     | {"strategy.rules.unknown", "strategy.activity.separator", "strategy.activity.stateWhy",
        "strategy.activity.listComma"}),
    (("strategyTrading", "strategyEditor"),
     {"strategyTrading.botTag", "strategyTrading.journal.botFilter", "strategyTrading.journal.bot",
      "strategyTrading.explain.version", "strategyTrading.explain.columns.score", "strategyEditor.kinds.let"}),
    (("strategyChat",), {"strategyChat.connect.keyHint", "strategyChat.settings.connection"}),
)
# The namespaces whose templates all keep the parameters in the order of the English text.
DE_ENGLISH_ORDER = ("ticket", "trail", "alerts", "status", "errors", "floor", "bottomPane", "accountStrip", "trades",
                    "orders", "positions", "voice", "quote", "watchlist", "workspace", "book", "search", "category",
                    "ladder", "chat", "listing", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
                    "strategy", "strategyTrading", "strategyEditor", "strategyChat")


@language_rule("de")
def german_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, GERMAN_PATTERNS)
        if t.key.startswith("email.") and "Tagesrückblick" in t.text:
            yield t.says('the e-mails call the daily recap "tägliche Zusammenfassung" ("Tagesrückblick" is the '
                         "settings screen's name)")
    yield from shared_texts(table, DE_SHARED, spare_english=True)
    yield from sides(table, buy="(?<!ver)kauf", sell="verk", lower="tiefer", higher="höher", spare_english=True)
    for within, keys in DE_ENGLISH_KEPT:
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from parameters_ordered_as_listed(table, {}, within=DE_ENGLISH_ORDER)


# --- fr (French) ---------------------------------------------------------------------------------
# U+202F before ":", ";" and "?" (but the rows that keep a plain space) and inside « »; the
# apostrophe U+2019 (the straight one only as the year mark '{year}); no "!"; "vous", "tu" only in
# the two prompts that the user sends to the AI; "IA", never "AI"; a space before %. Texts kept as
# in English are spared.
FRENCH_PLAIN_SPACE = {
    "chat.event.delistedArchived", "chat.event.delistedDeleted", "errors.chat.objectionable",
    "listing.lastActivity", "listing.why.stars", "listing.why.active", "quote.dataCredit",
    "email.dailyRecapSubject", "email.dailyRecapHeading", "email.weeklyDigestSubject",
    "email.weeklyDigestHeading", "email.listingDelistedBody1", "email.accountDeletedBody1",
    "errors.listing.tickerTaken", "errors.listing.tickerObjectionable", "errors.listing.dailyLimit",
    "errors.listing.githubUnavailable", "listing.why.notFork", "listing.why.age", "listing.failed",
    "listing.delistTitle",
}
FRENCH_TU = {"strategyChat.chips.reviewTodayText", "strategyChat.chips.reviewWeekText"}
FRENCH_PATTERNS = [
    (r"'(?!\{)", "a straight apostrophe: French writes ’ (U+2019)"),
    (r"!", "an exclamation mark: the French texts have none"),
    (r'"|“|”|„', "a quotation mark: French quotes are « » with U+202F inside"),
    (r"«(?!\u202f)|(?<!\u202f)»", "a guillemet takes U+202F on its inner side"),
    (r"[^\s\u202f\d][:;?](?!//)", 'no space before ":", ";" or "?": French puts U+202F there'),
    (r"\bAI\b", 'AI is "IA" in French'),
    PERCENT_SPACED,
]

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
FR_ENGLISH_KEPT = (
    # Common words, settings, appearance and the entry screens.
    (("common", "settings", "appearance", "update", "legal", "consent", "landing", "signIn", "username"),
     "common.ok common.zld settings.chat.title settings.appearance.mode settings.notifications.title "
     "settings.notifications.liquidation settings.notifications.mentions settings.notifications.strategy "
     "settings.admin.title appearance.textSize.standard"),
    # Shell, desktop menus, push notifications and e-mails.
    (("shell", "macStatus", "macWindow", "macMenu", "push", "pushPrompt", "email"),
     "shell.nav.journal macStatus.positions macWindow.title push.mentionBody email.tradeRow email.tradeLong "
     "email.tradeShort email.tradeResult"),
    # Order ticket and trailing stop.
    (("ticket", "trail"),
     "ticket.kind.stop ticket.summary ticket.quickQty.clear trail.ticksShort trail.atrTimes trail.atrOfBars "
     "trail.atrTimesOf trail.description trail.points trail.ticksWorth trail.pointsWorth trail.distance "
     "trail.distanceTicks trail.distanceAtr trail.multiple trail.suffixTicks trail.suffixAtr trail.suffixTimes "
     "trail.problemSentence trail.ticks"),
    # Orders, positions, trades, refusals and voice lines.
    (("orders", "positions", "trades", "errors", "voice"),
     "trades.net trades.long trades.short trades.liquidatedTag orders.type orders.actions orders.typeStop "
     "orders.typeStopInline positions.takeProfit positions.stopLoss positions.actions positions.long "
     "positions.short positions.ticksShort"),
    # Floor, market panels and alerts.
    (("floor", "alerts", "status", "bottomPane", "accountStrip", "category", "quote", "watchlist",
      "workspace", "book", "search", "ladder"),
     "floor.cancelFailedOne floor.orderType.stop alerts.typeStop ladder.typeStop alerts.withPnl "
     "alerts.symbolPosition alerts.listSeparator alerts.order alerts.orderAt alerts.long alerts.short "
     "alerts.pnlClause bottomPane.positions bottomPane.tabCount category.runtimes category.indices "
     "category.frameworks quote.change quote.volume ladder.volume workspace.chat book.total search.ctrlKey "
     "search.shortcut ladder.long ladder.short ladder.atPrice ladder.stopMark ladder.takeProfitMark "
     "ladder.stopLossMark ladder.hoverOrder ladder.stopShort ladder.limitShort"),
    # Phone layout.
    (("phone",),
     "phone.takeProfit phone.stopLoss phone.lists.positions phone.lists.journal phone.home.journal "
     "phone.trade.chat phone.trade.pnl phone.order.stop phone.order.stopLower phone.order.stopLossLower "
     "phone.order.takeProfitLower phone.order.detail phone.order.detailType phone.order.detailPrice "
     "phone.order.detailTypePrice phone.orders.legTitle phone.orders.type phone.position.long "
     "phone.position.short phone.position.longWord phone.position.shortWord phone.position.brackets "
     "phone.trades.dayTime"),
    # Floor chat and listings.
    (("chat", "listing"),
     "chat.event.long chat.event.short listing.ticker"),
    # Chart, with the crosshair's date, whose row the area gives as the English text.
    (("chart",),
     "chart.types.heikinAshi chart.types.renko chart.types.lineBreak chart.types.kagi "
     "chart.types.pointAndFigure chart.footprint.delta chart.footprint.total chart.footprint.cluster "
     "chart.orderTypes.stop chart.takeProfit chart.stopLoss chart.ohlc.open chart.ohlc.high chart.ohlc.close "
     "chart.volume chart.compactUnits.million chart.range.months chart.interval.type "
     "chart.interval.typeMinutes chart.interval.sections.ticks chart.interval.sections.minutes "
     "chart.interval.sections.ranges chart.indicators.styleTab chart.interval.ticks chart.interval.minutes "
     "chart.interval.ranges chart.crosshairDate"),
    # AI strategy assistant.
    (("strategyChat",),
     "strategyChat.settings.connection strategyChat.connect.keyHint"),
    # Strategy page, rules, functions and the strategy editor.
    (("strategy:own", "strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit",
      "strategy.panel", "strategy.sections", "strategy.rules", "strategy.functions", "strategy.tabs",
      "strategyEditor"),
     "strategy.title strategy.version strategy.rules.unknown strategy.functions.ta_cci "
     "strategy.functions.ta_mfi strategy.functions.ta_obv strategy.functions.ta_supertrend "
     "strategy.functions.ta_wpr strategy.tabs.backtest strategy.nextTarget strategy.nextStop "
     "strategyEditor.kinds.let"),
    # Backtests, activity, versions and bot trading; the last five are rows that the area gives as the English
    # texts.
    (("strategy.backtest", "strategy.today", "strategy.trades", "strategy.versions", "strategy.phone",
      "strategy.activity", "strategy.pending", "strategy.apply", "strategyTrading"),
     "strategy.today.pnl strategy.today.replay.pnl strategy.today.replay.slippage strategy.versions.title "
     "strategy.phone.backtest strategy.phone.chat strategy.activity.separator strategy.activity.listComma "
     "strategyTrading.botTag strategyTrading.journal.botFilter strategyTrading.explain.columns.score "
     "strategy.backtest.range strategy.today.other strategy.activity.stateWhy strategy.pending.of "
     "strategyTrading.fills.stop"),
    # Stats screens.
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"),
     "journal.title journal.dayTitle journal.net journal.long journal.short journal.lot journal.sizeAt "
     "journal.columns.net heatmap.below heatmap.above rivals.caches rivals.iac profile.net profile.long "
     "profile.short profile.stat.net profile.dayLabel profile.dayTrades ranks.column.trader ranks.column.net"),
)
FR_STUDIES_ENGLISH = study_keys(
    "ac (short; plots: ac); ad (name; plots: ad); asi (short; plots: asi); advdec (short); alma (short; "
    "inputs: sigma, source; plots: ma); aroon (name, short); adx (short; plots: adx); atr (name, short; "
    "plots: atr; choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); bop (name, short); "
    "bb (short; inputs: source; choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short; "
    "inputs: source); bbw (short; inputs: source); cmf (name, short; plots: mf); cks (name, short; "
    "inputs: p, x, q); cmo (short; inputs: source; plots: cmo); chopzone (name, short); chop (short; "
    "plots: chop); cci (name, short; inputs: source; plots: cci); crsi (name, short; plots: crsi); "
    "corrlog (inputs: source); cc (short; inputs: source); dpo (short); dmi (short; "
    "plots: adx, plus, minus); dc (short); dema (short; inputs: source; plots: ma); eom (short; plots: eom); "
    "efi (short); env (short; inputs: source); fisher (short; plots: fisher; "
    "bands: l150, l075, l0, m075, m150); gmma (short; inputs: source); hv (short; plots: hv); hma (short; "
    "inputs: source; plots: ma); ichimoku (short; inputs: displacement; plots: lagging, leadA, leadB); "
    "kc (short; inputs: source; choices.bandsStyle: `Average True Range`, `True Range`, Range); kvo (short; "
    "plots: signal); kst (name, short; plots: kst, signal); lsma (short; inputs: source; plots: ma); "
    "lrc (short; inputs: source; plots: ma); lrslope (short; inputs: source); ma_ema_cross (inputs: source; "
    "plots: long); macd (name, short; inputs: source; plots: macd, signal; choices.oscType: SMA, EMA; "
    "choices.sigType: SMA, EMA); mr (short; inputs: source; plots: mr); massindex (name, short; plots: mi); "
    "mgd (name, short; inputs: source; plots: ma); mom (name, short; inputs: source; plots: mom); "
    "mfi (name, short; plots: mf); sma (inputs: source); kama (short; inputs: source; plots: ma); "
    "mac (short); mad (inputs: source; choices.method: Simple); ema (short; inputs: source; plots: ma); "
    "mah (short; inputs: source; plots: ma); mam (inputs: source; choices.method: Simple); "
    "mat (inputs: source; choices.method: Simple); wma (short; inputs: source; plots: ma); "
    "netvol (plots: nv); obv (name, short; plots: obv; choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); "
    "psar (short; plots: sar); pivots (short; inputs: type; choices.type: Fibonacci, Woodie, DM, Camarilla; "
    "choices.timeframe: Auto); pc (short); ppo (short; inputs: source; plots: po); pvt (name, short; "
    "plots: pvt); rci (short; inputs: source; plots: rci); roc (short; inputs: source; plots: roc); "
    "ratio (name, short; inputs: source; plots: ratio); rsi (short; inputs: source; plots: rsi); "
    "rvgi (short; plots: rvi, signal); rvi (short; plots: rvi); smi (short; plots: smi, signal); "
    "smma (short; inputs: source; plots: ma); spread (name, short; inputs: source; plots: spread); "
    "seb (short; inputs: source); stoch (short; plots: k, d); stochrsi (short; inputs: smoothK, smoothD; "
    "plots: k, d); supertrend (name, short); trendstrength (short); tema (short; inputs: source; plots: ma); "
    "trix (name, short; plots: trix); tsi (name, short; plots: tsi, signal); uo (short; plots: uo); "
    "vol (name, short; plots: vol); vpfr (short; inputs: volume; choices.volume: Total, Delta); vpvr (short; "
    "inputs: volume; choices.volume: Total, Delta); vortex (short; plots: plus, minus); vwap (name, short; "
    "inputs: source; plots: vwap; choices.anchor: Session); vwma (name, short; inputs: source; plots: ma); "
    "willr (name, short; inputs: source; plots: r); alligator (short); zigzag (name, short); "
    "sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
FR_PARAMETER_ORDERS = {
    "orders.cancelOrderTooltip": ("type", "symbol", "price"), "strategyEditor.at": ("line", "col"),
    "strategy.activity.listAnd": ("rest", "last"), "chart.crosshairDate": ("weekday", "day", "month", "year"),
    "push.strategyTargetHitBody": ("symbol", "price"), "email.tradeResult": ("symbol", "pnl"),
}
FR_ENGLISH_ORDER = (
    "ticket", "trail", "orders", "positions", "trades", "errors", "voice", "floor", "alerts", "status",
    "bottomPane", "accountStrip", "category", "quote", "watchlist", "workspace", "book", "search", "ladder",
    "phone", "chart", "strategyChat", "strategy.rules", "journal", "heatmap", "rivalsPage", "rivals",
    "profile", "ranks",
)


@language_rule("fr")
def french_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, FRENCH_PATTERNS)
        if t.key not in FRENCH_PLAIN_SPACE and re.search(r" [:;?]", t.text):
            yield t.says('a plain space before ":", ";" or "?": French puts U+202F there')
        if t.key not in FRENCH_TU and re.search(r"(?i)\b(tu|toi|ton|tes|ta|te)\b(?!\.)", t.text):
            yield t.says('"tu": the French texts say "vous"')
    for t in table.texts():
        if t.key.startswith("strategyChat.chips.") and t.text == t.base:
            yield t.says("a suggestion chip speaks French, never the English text")
    yield from sides(table, buy="achat|achet", sell="vente|vend", lower="bas", higher="haut", spare_english=True)
    yield from english_where_lists_say(table, FR_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, FR_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, FR_PARAMETER_ORDERS, within=FR_ENGLISH_ORDER)


# --- es (Spanish) --------------------------------------------------------------------------------
# "tú", never "usted"; a question or exclamation opens with ¿ or ¡ (a prompt that the user
# completes may leave it open); "PyG", not "P&L"; "IA", not "AI"; a space before %. Texts kept as
# in English are spared.
SPANISH_PATTERNS = [
    (r"(?i)\bustede?s?\b", 'the formal "usted": the Spanish texts say "tú"'),
    (r"P&L", 'P&L is "PyG" in Spanish'),
    (r"\bAI\b", 'AI is "IA" in Spanish'),
    PERCENT_SPACED,
]


def closed_before_opened(text, opening, closing):
    depth = 0
    for ch in text:
        depth += ch == opening
        if ch == closing:
            depth -= 1
            if depth < 0:
                return True
    return False

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
ES_ENGLISH_KEPT = (
    # Common words, settings, appearance, legal texts and the update screen.
    (("common", "settings", "appearance", "legal", "update"),
     "common.zld settings.chat.title settings.notifications.strategy settings.admin.title"),
    # Entry screens: none.
    (("username", "landing", "consent", "signIn"),
     ""),
    # Shell, menus and windows: the window title, a row of values and the product's name.
    (("shell", "pushPrompt", "macStatus", "macWindow", "macMenu"),
     "macWindow.title"),
    # E-mails and push notifications: three rows of values alone.
    (("push", "email"),
     "push.mentionBody email.tradeRow email.tradeResult"),
    # Strategy page, rules and functions.
    (("strategy:own", "strategy.rules", "strategy.functions"),
     "strategy.title strategy.version strategy.nextTarget strategy.nextStop strategy.rules.unknown "
     "strategy.functions.ta_supertrend strategy.functions.ta_wpr"),
    # Strategy activity.
    (("strategy.activity",),
     "strategy.activity.separator strategy.activity.listComma strategy.activity.stateWhy"),
    # Backtests, today, versions and dialogs; the last three are rows of values and signs.
    (("strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit", "strategy.panel",
      "strategy.sections", "strategy.tabs", "strategy.backtest", "strategy.today", "strategy.trades",
      "strategy.versions", "strategy.phone", "strategy.pending", "strategy.apply"),
     "strategy.tabs.backtest strategy.backtest.run strategy.phone.backtest strategy.phone.chat "
     "strategy.backtest.range strategy.today.other strategy.pending.of"),
    # Bot trading and the strategy editor; the last two are rows of values and words kept in English.
    (("strategyTrading", "strategyEditor"),
     "strategyTrading.botTag strategyTrading.journal.botFilter strategyEditor.kinds.let "
     "strategyTrading.fills.stop strategyTrading.journal.bot chart.interval.ticks"),
    # AI strategy assistant.
    (("strategyChat",),
     "strategyChat.connect.keyHint strategyChat.settings.connection trail.ticks"),
    # Chart, with the templates the area gives as the English ones.
    (("chart",),
     "chart.types.tpo chart.types.heikinAshi chart.types.renko chart.types.kagi chart.footprint.delta "
     "chart.footprint.total chart.orderTypes.stop chart.extraOrder chart.trail chart.takeProfit chart.stopLoss "
     "chart.ohlc.close chart.volume chart.compactUnits.thousand chart.compactUnits.million "
     "chart.compactUnits.billion chart.compactUnits.trillion chart.interval.sections.ticks chart.crosshairDate "
     "chart.range.days chart.range.months chart.interval.ticks"),
    # Order ticket and trailing stop, with the templates of values, signs and units that the rows give.
    (("ticket", "trail"),
     "ticket.kind.stop ticket.source.bid ticket.source.ask ticket.quickQty.clear trail.distanceTicks "
     "trail.distanceAtr trail.suffixTicks trail.suffixAtr trail.suffixTimes ticket.summary trail.ticksShort "
     "trail.atrTimes trail.atrOfBars trail.atrTimesOf trail.description trail.points trail.ticksWorth "
     "trail.pointsWorth trail.problemSentence trail.ticks"),
    # Orders, positions, trades and refusals, with three templates of values and signs.
    (("errors", "trades", "orders", "positions"),
     "trades.liquidatedTag orders.typeStop orders.typeStopInline positions.takeProfit positions.stopLoss "
     "orders.symbolCount positions.ticksShort positions.atrNow"),
    # Floor panels, alerts and voice lines, with the templates that the rows give.
    (("floor", "alerts", "status", "bottomPane", "accountStrip", "voice", "category", "quote", "watchlist",
      "workspace", "book", "search", "ladder"),
     "floor.orderType.stop alerts.listSeparator alerts.typeStop category.runtimes category.frameworks "
     "quote.bidLabel quote.askLabel quote.bid quote.ask workspace.chat book.total search.ctrlKey ladder.bid "
     "ladder.ask ladder.typeStop ladder.stopShort floor.cancelFailedOne alerts.byBot alerts.withPnl "
     "alerts.symbolPosition alerts.order alerts.orderAt alerts.pnlClause bottomPane.tabCount quote.change "
     "book.bidsShare book.asksShare search.shortcut ladder.atPrice ladder.stopMark ladder.takeProfitMark "
     "ladder.stopLossMark ladder.hoverOrder"),
    # Phone layout, with the templates of values that the rows give.
    (("phone",),
     "phone.takeProfit phone.stopLoss phone.trade.chat phone.order.stop phone.order.stopLower "
     "phone.order.stopLossLower phone.order.takeProfitLower phone.position.brackets "
     "phone.connection.withReason phone.order.detail phone.order.detailType phone.order.detailPrice "
     "phone.order.detailTypePrice phone.orders.countBySymbol phone.trades.dayTime"),
    # Community and stats screens, with the templates of values and signs that the rows give.
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks", "chat", "listing"),
     "ranks.column.trader listing.ticker journal.dayTitle journal.sizeAt heatmap.below heatmap.above "
     "profile.dayLabel profile.dayTrades"),
)
ES_STUDIES_ENGLISH = study_keys(
    "ac (short; plots: ac); asi (short; plots: asi); advdec (short); alma (short; inputs: sigma; plots: ma); "
    "aroon (name, short); adx (short; plots: adx); atr (short; plots: atr; "
    "choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); bb (short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short); bbw (short); cmf (short; plots: mf); "
    "cks (name, short; inputs: p, x, q); cmo (short; plots: cmo); chopzone (name, short); chop (short; "
    "plots: chop); cci (short; plots: cci); crsi (short; plots: crsi); cc (short); dpo (short); dmi (short; "
    "plots: adx, plus, minus); dc (short); dema (short; plots: ma); eom (short; inputs: divisor; "
    "plots: eom); efi (short); env (short); fisher (short; plots: fisher; "
    "bands: l150, l075, l0, m075, m150); gmma (short); hv (short; plots: hv); hma (short; plots: ma); "
    "ichimoku (short; inputs: displacement; plots: lagging, leadA, leadB); kc (short); kvo (short); "
    "kst (name, short; plots: kst); lsma (short; plots: ma); lrc (short; plots: ma); lrslope (short); "
    "ma_ema_cross (plots: short, long); macd (name, short; plots: macd; choices.oscType: SMA, EMA; "
    "choices.sigType: SMA, EMA); mr (short; plots: mr); mgd (name, short; plots: ma); mom (short; "
    "plots: mom); mfi (short; plots: mf); sma (short; plots: ma); kama (short; plots: ma); mac (short); "
    "mad (plots: ma1, ma2; choices.method: Simple); ema (short; plots: ma); mah (short; plots: ma); "
    "mam (plots: ma1, ma2, ma3, ma4, ma5, ma6; choices.method: Simple); mat (plots: ma1, ma2, ma3; "
    "choices.method: Simple); wma (short; plots: ma); netvol (plots: nv); obv (short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); psar (short); "
    "pivots (choices.type: Fibonacci, Woodie, DM, Camarilla; choices.timeframe: Auto); pc (short); "
    "ppo (short; plots: po); pvt (short; plots: pvt); rci (short; plots: rci); roc (short; plots: roc); "
    "ratio (name, short; plots: ratio); rsi (short; plots: rsi); rvgi (short; plots: rvi); rvi (short; "
    "plots: rvi); smi (short; plots: smi); smma (short; plots: ma); spread (name, short; plots: spread); "
    "seb (short); stoch (plots: k, d); stochrsi (inputs: smoothK, smoothD; plots: k, d); "
    "supertrend (name, short; inputs: factor); trendstrength (short); tema (short; plots: ma); "
    "trix (name, short; plots: trix); tsi (short); uo (short; plots: uo); vpfr (short; "
    "choices.volume: Total, Delta); vpvr (short; choices.volume: Total, Delta); vortex (short; "
    "plots: plus, minus); vwap (name, short; plots: vwap); vwma (name, short; plots: ma); willr (short; "
    "plots: r); alligator (short); zigzag (name, short); sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
ES_PARAMETER_ORDERS = {
    "orders.cancelOrderTooltip": ("type", "symbol", "price"),
    "phone.sheets.moveOrderTitle": ("side", "type", "quantity", "symbol"),
    "phone.sheets.moveLegTitle": ("leg", "symbol", "side", "quantity"),
    "phone.orders.legTitle": ("leg", "symbol"), "settings.admin.changedBy": ("handle", "date", "time"),
    "appearance.theme.hint": ("dark", "light"), "ticket.trailRunning": ("symbol", "phase"),
    "orders.symbolCount": ("symbol", "count"), "bottomPane.tabCount": ("label", "count"),
    "strategy.activity.listAnd": ("rest", "last"), "strategyEditor.at": ("line", "col"),
    "strategyChat.settings.limitDaily": ("remaining", "limit"),
    "strategyChat.settings.spendValues": ("today", "week", "month", "total"),
    "phone.orders.countBySymbol": ("symbol", "count"), "phone.connection.withReason": ("status", "reason"),
    "phone.trades.tally": ("trades", "wins", "losses"), "email.tradeResult": ("symbol", "pnl"),
}


@language_rule("es")
def spanish_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, SPANISH_PATTERNS)
        for closing, opening in (("?", "¿"), ("!", "¡")):
            if closed_before_opened(t.text, opening, closing):
                yield t.says(f'"{closing}" without its opening "{opening}"')
    yield from sides(table, buy="compr", sell="vent|vend", lower="abajo", higher="arriba", spare_english=True)
    yield from english_where_lists_say(table, ES_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, ES_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, ES_PARAMETER_ORDERS)


# --- it (Italian) --------------------------------------------------------------------------------
# The straight apostrophe (’ only in update.body); no blank before ? ! : ; and no no-break, narrow
# or thin space; È, never E'; "IA", not "AI"; straight double quotes only in the three texts that
# quote an inserted value, “ ” only in the strategy's name; and the signs below stand in exactly
# the texts whose English text has them. Texts kept as in English are spared.
ITALIAN_PATTERNS = [
    (r"[ \u00a0\u202f\u2009][?!:;]", "a blank before ? ! : or ;: Italian puts none"),
    (r"[\u00a0\u202f\u2009]", "a no-break, narrow or thin space: Italian texts use plain blanks"),
    (r"(^|\s)[AEIOU]'(\s|$)", "an accented capital is one letter (È, À), not a vowel and an apostrophe"),
    (r"\bAI\b", 'AI is "IA" in Italian'),
    (r"[«»„]", "a quotation mark Italian does not use"),
]
ITALIAN_TYPOGRAPHIC_APOSTROPHE = {"update.body"}
ITALIAN_STRAIGHT_QUOTES = {"search.noMatch", "chart.indicators.noMatch", "strategyChat.tools.checkOk"}
ITALIAN_CURLY_QUOTES = {"strategy.rules.strategy"}
ITALIAN_BASE_SIGNS = "…·×→›—–≈≥≤↑↓\n"
# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
IT_ENGLISH_KEPT = {
    # The account, settings and community screens; the chat's online count is quoted with its two forms
    # equal to the English ones though the list leaves it out.
    ("common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
     "username", "landing", "consent", "legal", "signIn", "shell", "chat", "errors"): frozenset({
        "common.ok", "common.zld", "settings.account.title", "settings.chat.title",
        "settings.notifications.strategy", "settings.admin.title", "appearance.textSize.standard",
        "journal.thousands", "journal.millions", "journal.dayTitle", "journal.long", "journal.short",
        "journal.sizeAt", "heatmap.title", "heatmap.below", "heatmap.above", "rivals.iac", "profile.long",
        "profile.short", "profile.thousands", "profile.millions", "profile.dayLabel", "profile.dayTrades",
        "ranks.column.trader", "shell.nav.heatmap", "shell.account", "chat.event.long", "chat.event.short",
        "chat.online",
    }),
    # The trading screens.
    ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders",
     "positions", "category", "listing", "quote", "watchlist", "workspace", "book", "search", "ladder"): frozenset({
        "floor.cancelFailedOne", "floor.orderType.stop", "ticket.kind.stop", "ticket.summary",
        "ticket.quickQty.clear", "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf",
        "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.trailing", "trail.trailingNext",
        "trail.phase.trailing", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes",
        "trail.problemSentence", "alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator",
        "alerts.order", "alerts.orderAt", "alerts.typeStop", "alerts.long", "alerts.short", "alerts.pnlClause",
        "bottomPane.equity", "bottomPane.tabCount", "trades.long", "trades.short", "trades.liquidatedTag",
        "orders.typeStop", "orders.typeStopInline", "orders.symbolCount", "positions.takeProfit",
        "positions.stopLoss", "positions.long", "positions.short", "positions.ticksShort", "positions.atrNow",
        "listing.ticker", "quote.change", "quote.volume", "quote.versus", "watchlist.title",
        "watchlist.titleCount", "workspace.watchlist", "workspace.ticket", "workspace.book", "workspace.chat",
        "search.ctrlKey", "search.shortcut", "ladder.flat", "ladder.long", "ladder.short", "ladder.atPrice",
        "ladder.volume", "ladder.stopMark", "ladder.typeStop", "ladder.takeProfitMark", "ladder.stopLossMark",
        "ladder.hoverOrder", "ladder.stopShort", "ladder.limitShort",
    }),
    # The phone layout, the chart, the notifications and the desktop menus.
    ("phone", "chart", "push", "pushPrompt", "email", "macStatus", "macWindow", "macMenu"): frozenset({
        "phone.takeProfit", "phone.stopLoss", "phone.connection.withReason", "phone.lists.watchlist",
        "phone.home.heatmap", "phone.markets.heatmap", "phone.nav.home", "phone.trade.book", "phone.trade.chat",
        "phone.trade.pnl", "phone.order.stop", "phone.order.stopLower", "phone.order.stopLossLower",
        "phone.order.takeProfitLower", "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice",
        "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.orders.countBySymbol",
        "phone.position.long", "phone.position.short", "phone.position.longWord", "phone.position.shortWord",
        "phone.position.brackets", "phone.portfolio.equity", "phone.trades.dayTime", "chart.types.area",
        "chart.types.volumeFootprint", "chart.types.tpo", "chart.types.heikinAshi", "chart.types.renko",
        "chart.types.lineBreak", "chart.types.kagi", "chart.types.pointAndFigure", "chart.footprint.delta",
        "chart.footprint.cluster", "chart.orderTypes.stop", "chart.extraOrder", "chart.trail", "chart.takeProfit",
        "chart.stopLoss", "chart.ohlc.close", "chart.volume", "chart.crosshairDate", "chart.compactUnits.thousand",
        "chart.compactUnits.million", "chart.compactUnits.billion", "chart.compactUnits.trillion",
        "chart.range.months", "chart.live", "chart.indicators.widthPx", "chart.indicators.plotStyles.area",
        "push.mentionBody", "email.dailyRecapEquity", "email.tradeRow", "email.tradeLong", "email.tradeShort",
        "email.tradeResult", "email.weeklyDigestEquity", "macStatus.equity", "macStatus.watchlist",
        "macWindow.title",
    }),
    # The strategies.
    ("strategy",): frozenset({
        "strategy.title", "strategy.version", "strategy.nextTarget", "strategy.nextStop", "strategy.rules.unknown",
        "strategy.functions.ta_cci", "strategy.functions.ta_mfi", "strategy.functions.ta_obv",
        "strategy.functions.ta_supertrend", "strategy.functions.ta_wpr", "strategy.tabs.backtest",
        "strategy.backtest.run", "strategy.backtest.sweep", "strategy.backtest.range", "strategy.today.pnl",
        "strategy.today.other", "strategy.today.replay.replay", "strategy.today.replay.pnl",
        "strategy.today.replay.slippage", "strategy.phone.backtest", "strategy.phone.chat",
        "strategy.activity.separator", "strategy.activity.listComma", "strategy.activity.stateWhy",
        "strategy.pending.of",
    }),
    # Bot trading, the strategy editor and the assistant.
    ("strategyTrading", "strategyEditor", "strategyChat", "update"): frozenset({
        "strategyTrading.botTag", "strategyTrading.journal.botFilter", "strategyTrading.journal.bot",
        "strategyTrading.fills.stop", "strategyEditor.kinds.input", "strategyEditor.kinds.let",
        "strategyChat.connect.keyHint", "strategyChat.settings.connection",
    }),
}
# The study texts that stay English: the full names of these studies, the short name of every
# study but these, and these labels (study, field and key).
IT_STUDY_NAMES_KEPT = frozenset({
    "ac", "aroon", "atr", "ao", "cmf", "cks", "chopzone", "cci", "crsi", "kst", "macd", "mgd", "mom", "mfi", "obv",
    "pvt", "spread", "supertrend", "trix", "vol", "vwap", "vwma", "willr", "zigzag",
})
IT_STUDY_SHORTS_TRANSLATED = frozenset({
    "hl52", "ad", "avgprice", "bop", "chaikinosc", "chaikinvol", "coppock", "corrlog", "ema_cross", "ma_cross",
    "ma_ema_cross", "massindex", "medprice", "mad", "mam", "mat", "netvol", "pivots", "ratio", "stdev", "stderr",
    "stoch", "stochrsi", "typprice", "volcc", "volindex", "volohlc", "volztcc", "volosc", "fractals",
})
IT_STUDY_LABELS_KEPT = frozenset({
    "alma.inputs.offset", "alma.inputs.sigma", "bb.inputs.offset", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q",
    "chop.inputs.offset", "dc.inputs.offset", "lsma.inputs.offset", "lrc.inputs.offset", "pc.inputs.offset",
    "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD", "vpfr.inputs.volume", "vpvr.inputs.volume",
    "vwap.inputs.offset", "ac.plots.ac", "asi.plots.asi", "alma.plots.ma", "adx.plots.adx", "atr.plots.atr",
    "ao.plots.ao", "cmf.plots.mf", "cmo.plots.cmo", "chop.plots.chop", "cci.plots.cci", "crsi.plots.crsi",
    "dmi.plots.adx", "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma", "eom.plots.eom", "fisher.plots.fisher",
    "fisher.plots.trigger", "hv.plots.hv", "hma.plots.ma", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma",
    "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd", "mr.plots.mr", "mgd.plots.ma",
    "mom.plots.mom", "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1", "mad.plots.ma2",
    "ema.plots.ma", "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3", "mam.plots.ma4",
    "mam.plots.ma5", "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3", "wma.plots.ma",
    "netvol.plots.nv", "obv.plots.obv", "psar.plots.sar", "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci",
    "roc.plots.roc", "rsi.plots.rsi", "rvgi.plots.rvi", "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma",
    "spread.plots.spread", "stoch.plots.k", "stoch.plots.d", "stochrsi.plots.k", "stochrsi.plots.d",
    "tema.plots.ma", "trix.plots.trix", "uo.plots.uo", "vol.plots.vol", "vortex.plots.plus", "vortex.plots.minus",
    "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r", "cmf.bands.zero", "chaikinosc.bands.zero",
    "chaikinvol.bands.zero", "eom.bands.zero", "efi.bands.zero", "kst.bands.zero", "trix.bands.zero",
    "tsi.bands.zero", "volosc.bands.zero", "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0",
    "fisher.bands.m075", "fisher.bands.m150", "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA",
    "atr.choices.smoothing.EMA", "atr.choices.smoothing.WMA", "bb.choices.maType.SMA", "bb.choices.maType.EMA",
    "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA", "bb.choices.maType.VWMA",
    "kc.choices.bandsStyle.Average True Range", "kc.choices.bandsStyle.True Range", "kc.choices.bandsStyle.Range",
    "macd.choices.oscType.SMA", "macd.choices.oscType.EMA", "macd.choices.sigType.SMA", "macd.choices.sigType.EMA",
    "obv.choices.maType.SMA", "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA",
    "obv.choices.maType.VWMA", "pivots.choices.type.Fibonacci", "pivots.choices.type.Woodie",
    "pivots.choices.type.DM", "pivots.choices.type.Camarilla", "pivots.choices.timeframe.Auto",
    "vpfr.choices.volume.Delta", "vpvr.choices.volume.Delta", "sources.hl2", "sources.hlc3", "sources.ohlc4",
    "sources.hlcc4",
})
# The one template whose parameters leave the English order: the order's kind before its symbol.
IT_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price")}


def italian_study_texts_kept(table):
    ids = [k[len("studies."):-len(".name")] for k in table.schema.by_path
           if k.startswith("studies.") and k.endswith(".name") and k.count(".") == 2]
    return ({f"studies.{s}.name" for s in IT_STUDY_NAMES_KEPT}
            | {f"studies.{s}.short" for s in ids if s not in IT_STUDY_SHORTS_TRANSLATED}
            | {f"studies.{k}" for k in IT_STUDY_LABELS_KEPT})


@language_rule("it")
def italian_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, ITALIAN_PATTERNS)
        if "’" in t.text and t.key not in ITALIAN_TYPOGRAPHIC_APOSTROPHE:
            yield t.says("the typographic apostrophe: Italian writes the straight one")
        if '"' in t.text and t.key not in ITALIAN_STRAIGHT_QUOTES:
            yield t.says("a straight double quote outside the texts that quote an inserted value")
        if re.search("[“”]", t.text) and t.key not in ITALIAN_CURLY_QUOTES:
            yield t.says("“ ” outside the strategy's name")
        if t.base is not None:
            for sign in ITALIAN_BASE_SIGNS:
                if (sign in t.text) != (sign in t.base):
                    yield t.says(f"{sign!r} stands in a text exactly when the English text has it")
    yield from sides(table, buy="acq|compr", sell="ven", lower="basso", higher="alto", spare_english=True)
    for within, keys in IT_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from english_exactly_where_listed(table, italian_study_texts_kept(table), within=("studies",))
    yield from parameters_ordered_as_listed(table, IT_REORDERED, within=None)


# --- he (Hebrew) ---------------------------------------------------------------------------------
# Texts are stored in logical order. A direction mark stands only where a text needs one, once, in
# its place (the run given here holds it); prefix letters take the maqaf only in the texts written
# so, never before a parameter.
HE_MARKS = {
    # Before the hyphen-minus of the rules, so that it reads as a symbol inside the sentence.
    "username.status.invalid": ("\u200e", "\u200e- או _"),
    "username.status.rules": ("\u200e", "\u200e- או _"),
    # Before the build's definition flag, which begins with a hyphen-minus.
    "signIn.notConfigured": ("\u200e", "(חסר \u200e-D"),
    "journal.windowLocal": ("\u200f", "(\u200f"),
}
HE_MAQAF_KEYS = {"settings.notifications.rankHint", "settings.notifications.mentionsHint", "pushPrompt.body",
                 "email.welcomeBody1"}
# The texts that equal their English text outside the studies, each list with the namespaces it
# covers: codes, names, Latin abbreviations and templates without a Hebrew word.
HE_ENGLISH_KEPT = (
    (("common", "settings", "appearance"), {"common.zld"}),
    (("username", "landing", "consent", "legal", "signIn", "shell", "pushPrompt", "macStatus", "macWindow",
      "macMenu", "update"), {"macWindow.title"}),
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"),
     {"journal.millions", "journal.sizeAt", "heatmap.below", "heatmap.above", "profile.millions",
      "profile.dayTrades"}),
    (("chat", "listing", "category"), {"category.ai"}),
    (("errors", "floor", "ticket"), {"ticket.quickQty.clear", "ticket.summary", "floor.cancelFailedOne"}),
    (("trail", "alerts", "voice"),
     {"trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description",
      "trail.ticksWorth", "trail.pointsWorth", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr",
      "trail.suffixTimes", "trail.problemSentence", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator",
      "alerts.order", "alerts.orderAt", "alerts.pnlClause"}),
    (("status", "bottomPane", "accountStrip", "trades", "orders", "positions", "quote", "watchlist", "workspace",
      "book", "search", "ladder"),
     {"search.ctrlKey", "bottomPane.tabCount", "orders.symbolCount", "positions.ticksShort", "positions.atrNow",
      "quote.change", "search.shortcut", "ladder.atPrice", "ladder.takeProfitMark", "ladder.stopLossMark",
      "ladder.hoverOrder"}),
    (("phone",),
     {"phone.position.brackets", "phone.connection.withReason", "phone.order.detail", "phone.order.detailType",
      "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.countBySymbol",
      "phone.trades.dayTime"}),
    # The chart types and marks kept in Latin letters, and the crosshair's date pattern.
    (("chart",),
     {"chart.types.heikinAshi", "chart.types.renko", "chart.types.kagi", "chart.takeProfit", "chart.stopLoss",
      "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
      "chart.compactUnits.trillion", "chart.indicators.widthPx", "chart.crosshairDate"}),
    (("push", "email"), {"push.mentionBody", "email.tradeRow", "email.tradeResult"}),
    # The bot pages, then the rule sentences, the function descriptions, the day and the activity.
    (("strategy",),
     {"strategy.version", "strategy.backtest.range", "strategy.pending.of", "strategy.nextTarget",
      "strategy.nextStop"}
     | {"strategy.functions.ta_supertrend", "strategy.functions.ta_wpr", "strategy.activity.separator",
        "strategy.activity.listComma", "strategy.activity.stateWhy", "strategy.rules.unknown",
        "strategy.today.other"}),
    (("strategyTrading", "strategyEditor", "strategyChat"),
     {"strategyEditor.kinds.let", "strategyChat.settings.connection", "strategyChat.connect.keyHint"}),
)
# A study text is its English text exactly when it holds no Hebrew letter; 197 of them are.
HE_LETTER = re.compile("[\u05d0-\u05ea]")
HE_STUDY_TEXTS_KEPT = 197
# The templates in the Hebrew order; in the namespaces of HE_ENGLISH_ORDER every other template
# keeps the English order.
HE_REORDERED = {
    "orders.cancelOrderTooltip": ("type", "symbol", "price"),
    "phone.orders.legTitle": ("leg", "symbol"),
    "phone.sheets.moveOrderTitle": ("side", "type", "quantity", "symbol"),
    "phone.sheets.moveLegTitle": ("leg", "symbol", "side", "quantity"),
}
HE_ENGLISH_ORDER = ("chat", "listing", "category", "errors", "floor", "ticket", "trail", "alerts", "voice", "phone",
                    "push", "email", "strategy", "strategyTrading", "strategyEditor", "strategyChat")


def hebrew_studies(table):
    """The study texts kept in English: those without a Hebrew letter, HE_STUDY_TEXTS_KEPT in all."""
    kept = 0
    for t in table.texts():
        if not t.key.startswith("studies.") or t.base is None:
            continue
        kept += t.text == t.base
        if t.text != t.base and not HE_LETTER.search(t.text):
            yield t.says(f'a study text without a Hebrew letter stays the English text "{t.base}"')
    if kept != HE_STUDY_TEXTS_KEPT:
        yield f"0: studies: {kept} texts equal their English text, where Hebrew keeps {HE_STUDY_TEXTS_KEPT}"


@language_rule("he", every_plural_form=True)
def hebrew_rules(table):
    for t in table.texts():
        marks = [c for c in t.text if c in "\u200e\u200f"]
        expected, run = HE_MARKS.get(t.key, (None, None))
        if expected is None and marks:
            yield t.says(f"a direction mark (U+{ord(marks[0]):04X}) in a text that takes none")
        elif expected is not None and marks != [expected]:
            yield t.says(f"needs exactly one U+{ord(expected):04X} and no other direction mark")
        elif expected is not None and run not in t.text:
            yield t.says(f"the direction mark stands in its place: {run!r}")
        control = next((c for c in t.text if c in BIDI_CONTROLS), None)
        if control is not None:
            yield t.says(f"the bidirectional control U+{ord(control):04X}; texts rely on the display's layout")
        if "\u05be" in t.text and t.key not in HE_MAQAF_KEYS:
            yield t.says("a maqaf (U+05BE); prefix letters take the hyphen-minus here")
        if "\u05be{" in t.text:
            yield t.says("a maqaf before a parameter; a prefix letter joins it with a hyphen-minus")
    yield from sides(table, buy="קנייה", sell="מכירה", lower="למטה", higher="למעלה")
    for within, keys in HE_ENGLISH_KEPT:
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from hebrew_studies(table)
    yield from parameters_ordered_as_listed(table, HE_REORDERED, within=HE_ENGLISH_ORDER)


# --- ar (Arabic) ---------------------------------------------------------------------------------
# Western digits only; no bidirectional control, joiner or no-break space (mixed runs are left to
# the renderer); Arabic comma, semicolon and question mark; guillemets, never quotation marks; a
# one-letter preposition joins Latin text, a symbol or a parameter with a tatweel ("لـ {symbol}").
AR_FORBIDDEN = {
    **{chr(c): "an Arabic-Indic digit" for c in range(0x0660, 0x066A)},
    **{chr(c): "an Extended Arabic-Indic digit" for c in range(0x06F0, 0x06FA)},
    **{c: "a bidirectional control character" for c in "\u061c\u200e\u200f" + BIDI_CONTROLS},
    "\u200c": "a zero-width non-joiner", "\u200d": "a zero-width joiner",
    "\u00a0": "a no-break space", "\u202f": "a no-break space",
    ";": "a Latin semicolon (Arabic: \u061b)", "?": "a Latin question mark (Arabic: \u061f)",
    '"': "a quotation mark (Arabic texts quote with guillemets)",
    "\u201c": "a quotation mark (Arabic texts quote with guillemets)",
    "\u201d": "a quotation mark (Arabic texts quote with guillemets)",
}
# A Latin comma stands only inside a number ("5,000") or a sample of the strategy language.
AR_LATIN_COMMA_KEYS = {"strategyEditor.hint"}
# The plain texts outside the studies that equal their English text: codes, signs, Latin names
# and the keyword let; and the phone's templates without an Arabic word.
AR_PLAIN_KEPT = {
    "common.zld", "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "trail.suffixTimes", "category.ai",
    "search.ctrlKey", "chart.types.heikinAshi", "chart.types.renko", "chart.types.kagi", "strategy.functions.ta_wpr",
    "strategy.activity.separator", "strategyEditor.kinds.let", "strategyChat.connect.keyHint",
    "strategyChat.settings.connection",
}
AR_PHONE_KEPT = {
    "phone.connection.withReason", "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice",
    "phone.order.detailTypePrice", "phone.orders.countBySymbol", "phone.trades.dayTime",
}
# A study text is its English text exactly when it holds no Arabic letter; 164 of them are. The
# studies whose short name is their name (eight more than in English).
AR_LETTER = re.compile("[\u0621-\u064a]")
AR_STUDY_TEXTS_KEPT = 164
AR_SHORT_IS_NAME = set(
    "hl52 aroon avgprice bop chaikinosc chaikinvol cks chopzone coppock corrlog ema_cross ma_cross ma_ema_cross macd "
    "massindex mgd medprice netvol ratio spread stdev stderr stoch stochrsi supertrend trix typprice volcc volindex "
    "volohlc volztcc vol volosc vwap vwma zigzag".split())
# The templates in the Arabic order.
AR_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price"), "phone.orders.legTitle": ("leg", "symbol")}
# One text for two keys.
AR_SHARED = (("strategyChat.title", "strategyChat.settings.title"),
             ("strategyChat.connect.connect", "strategyChat.settings.connect"))
AR_UNJOINED_PREPOSITION = re.compile(r"(?<![\u0621-\u064a])[\u0628\u0644](?=[A-Za-z{@#])")



@language_rule("ar", every_plural_form=True)
def arabic_rules(table):
    for t in table.texts():
        yield from characters(t, AR_FORBIDDEN)
        if t.key not in AR_LATIN_COMMA_KEYS and re.search(r"(?<!\d),|,(?!\d)", t.text):
            yield t.says("a Latin comma outside a number (Arabic: \u060c)")
        if AR_UNJOINED_PREPOSITION.search(t.text):
            yield t.says("a one-letter preposition before Latin text or a parameter needs the tatweel")
    yield from sides(table, buy="شراء", sell="بيع", lower="أقل", higher="أعلى")
    plain = replace(table, entries=[e for e in table.entries if table.schema.by_path[e.path].kind == "fixed"
                                    and not e.path.startswith("studies.")])
    yield from english_exactly_where_listed(plain, AR_PLAIN_KEPT)
    yield from english_exactly_where_listed(table, AR_PHONE_KEPT, within=("phone",))
    yield from arabic_studies(table)
    yield from parameters_ordered_as_listed(table, AR_REORDERED)
    yield from shared_texts(table, AR_SHARED)


def arabic_studies(table):
    """The study texts kept in English (those without an Arabic letter, AR_STUDY_TEXTS_KEPT in all),
    and the short names that are the study's name."""
    texts, kept = by_key(table), 0
    for t in table.texts():
        if not t.key.startswith("studies.") or t.base is None:
            continue
        kept += t.text == t.base
        if t.text != t.base and not AR_LETTER.search(t.text):
            yield t.says(f'a study text without an Arabic letter stays the English text "{t.base}"')
        study, _, field = t.key[len("studies."):].partition(".")
        name = texts.get(f"studies.{study}.name", {}).get("other")
        if field == "short" and name is not None and (t.text == name.text) != (study in AR_SHORT_IS_NAME):
            yield t.says("the short name is the study's name" if study in AR_SHORT_IS_NAME
                         else "the short name differs from the study's name")
    if kept != AR_STUDY_TEXTS_KEPT:
        yield f"0: studies: {kept} texts equal their English text, where Arabic keeps {AR_STUDY_TEXTS_KEPT}"


# --- hi (Hindi) ----------------------------------------------------------------------------------
# A nukta letter is the base letter and U+093C, never precomposed; digits are 0-9; the danda ends
# exactly the texts whose English text ends in a full stop; no exclamation mark; the apostrophe
# only marks the year of the chart's date; the confirmation word of account deletion stays
# "delete", as the user types it in any language.
HI_FORBIDDEN = {
    **{chr(c): "a precomposed nukta letter (write the base letter and U+093C)" for c in range(0x0958, 0x0960)},
    **{chr(c): "a Devanagari digit" for c in range(0x0966, 0x0970)},
    "!": "an exclamation mark", "\u0965": "a double danda",
}
HI_APOSTROPHE_KEYS = {"chart.crosshairDate"}
# The texts that equal their English text, each list with the namespaces it covers: marks, units,
# codes and names, the typed word "delete" and the study abbreviations. Every other text is Hindi.
HI_ENGLISH_KEPT = (
    (("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell", "status",
      "bottomPane", "accountStrip", "pushPrompt", "macStatus", "macWindow", "macMenu", "update"),
     {"common.zld", "shell.deleteConfirmWord", "bottomPane.tabCount", "macWindow.title"}),
    (("studies",), study_texts(
        names="macd trix vwap vwma",
        shorts="ac asi advdec alma adx atr ao bb bbpb bbw cmf chop cci crsi cc dpo dmi dc dema eom efi env gmma hv "
               "hma kc kvo kst lsma lrc lrslope macd mr mfi sma kama mac ema mah wma obv psar pc ppo pvt rci roc rsi "
               "rvgi rvi smi smma seb trendstrength tema trix tsi uo vpfr vpvr vortex vwap vwma willr",
        labels=(
            "bb.inputs.mult", "bbpb.inputs.mult", "bbw.inputs.mult", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q",
            "obv.inputs.bbMult", "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD", "ac.plots.ac", "asi.plots.asi",
            "alma.plots.ma", "adx.plots.adx", "atr.plots.atr", "ao.plots.ao", "cmf.plots.mf", "chop.plots.chop",
            "cci.plots.cci", "crsi.plots.crsi", "dmi.plots.adx", "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma",
            "eom.plots.eom", "hv.plots.hv", "hma.plots.ma", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma",
            "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd", "mr.plots.mr", "mom.plots.mom",
            "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1", "mad.plots.ma2", "ema.plots.ma",
            "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3", "mam.plots.ma4", "mam.plots.ma5",
            "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3", "wma.plots.ma", "netvol.plots.nv",
            "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci", "roc.plots.roc", "rsi.plots.rsi", "rvgi.plots.rvi",
            "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma", "stoch.plots.k", "stoch.plots.d", "stochrsi.plots.k",
            "stochrsi.plots.d", "tema.plots.ma", "trix.plots.trix", "uo.plots.uo", "vortex.plots.plus",
            "vortex.plots.minus", "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r", "fisher.bands.l150",
            "fisher.bands.l075", "fisher.bands.l0", "fisher.bands.m075", "fisher.bands.m150",
            "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA", "atr.choices.smoothing.EMA",
            "atr.choices.smoothing.WMA", "bb.choices.maType.SMA", "bb.choices.maType.EMA",
            "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA", "bb.choices.maType.VWMA",
            "macd.choices.oscType.SMA", "macd.choices.oscType.EMA", "macd.choices.sigType.SMA",
            "macd.choices.sigType.EMA", "obv.choices.maType.SMA", "obv.choices.maType.EMA",
            "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA", "obv.choices.maType.VWMA",
            "pivots.choices.type.DM", "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4"))),
    # The bot pages, then the rule sentences, the function descriptions and the activity lines.
    (("strategy",),
     {"strategy.version", "strategy.backtest.range", "strategy.today.other", "strategy.today.pnl",
      "strategy.today.replay.pnl", "strategy.nextTarget", "strategy.nextStop", "strategy.pending.of"}
     | {"strategy.rules.unknown", "strategy.activity.separator", "strategy.activity.listComma"}),
    (("strategyChat",), {"strategyChat.connect.keyHint", "strategyChat.settings.connection"}),
    (("strategyTrading", "strategyEditor"), {"strategyEditor.kinds.input", "strategyEditor.kinds.let"}),
    (("quote", "watchlist", "workspace", "book", "search", "chart"),
     {"quote.change", "quote.spread", "search.ctrlKey", "search.shortcut", "chart.takeProfit", "chart.stopLoss",
      "chart.ohlc.open", "chart.ohlc.high", "chart.ohlc.low", "chart.ohlc.close", "chart.compactUnits.thousand",
      "chart.compactUnits.million", "chart.compactUnits.billion", "chart.compactUnits.trillion", "chart.range.days",
      "chart.range.months", "chart.indicators.widthPx"}),
    (("phone",),
     {"phone.connection.withReason", "phone.trade.pnl", "phone.order.detail", "phone.order.detailType",
      "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.orders.countBySymbol",
      "phone.position.brackets", "phone.trades.dayTime"}),
    (("ticket", "trail"),
     {"ticket.summary", "ticket.quickQty.clear", "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars",
      "trail.atrTimesOf", "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.distanceAtr",
      "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes"}),
    (("orders", "positions", "trades", "floor"),
     {"floor.cancelFailedOne", "trades.liquidatedTag", "orders.symbolCount", "positions.ticksShort",
      "positions.atrNow"}),
    (("alerts", "errors"),
     {"alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator", "alerts.order", "alerts.orderAt",
      "alerts.pnlClause"}),
    (("chat", "listing"), set()),
    (("journal", "heatmap", "rivalsPage", "profile", "ranks"),
     {"journal.thousands", "journal.millions", "journal.sizeAt", "heatmap.below", "heatmap.above",
      "profile.thousands", "profile.millions", "profile.dayTrades"}),
    (("rivals", "voice", "category", "ladder", "push", "email"),
     {"category.ai", "ladder.atPrice", "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder",
      "push.mentionBody", "email.tradeRow", "email.tradeResult"}),
)
# The templates that put their parameters in another order than the English text, in the Hindi
# order (verb last, postpositions after their nouns); every other template keeps the English order.
HI_REORDERED = {
    "journal.greenOf": ("total", "green"), "profile.greenOf": ("total", "green"),
    "profile.rankLine": ("when", "rank", "trades", "won"), "profile.legendLine": ("share", "price", "value"),
    **{f"chat.event.{k}": ("handle", "price", "qty", "symbol") for k in ("bought", "sold")},
    **{f"chat.event.{k}": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl")
       for k in ("boughtClosing", "soldClosing")},
    "floor.cancelFailed": ("total", "failed", "details"),
    "ticket.sizeOfMax": ("max", "pct"), "ticket.bracketInTicks": ("count", "label"),
    "trail.armedWaitingAtr": ("bars", "length"), "trail.startsOnBar": ("extreme", "price", "bars"),
    "trail.nextBar": ("extreme", "price", "bars"),
    "alerts.turned": ("head", "pnl", "price", "position"),
    "orders.stopsFor": ("size", "count"), "orders.targetsFor": ("size", "count"),
    "orders.aStopFor": ("size", "quantity"), "orders.aTargetFor": ("size", "quantity"),
    "orders.cancelOrderTooltip": ("price", "symbol", "type"),
    "ladder.orderTooltip": ("price", "side", "qty", "type"),
    "phone.home.changeSince": ("time", "change"),
    "strategy.rules.universeExcept": ("except", "items"),
    **{f"strategy.rules.{k}": ("expr", "tf", "percent", "times") for k in ("add", "addOtherwise")},
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    **{f"strategy.rules.{k}": ("after", "by", "tf") for k in ("trailAtr", "trailAtrBreakeven")},
    **{f"strategy.rules.{k}": ("after", "by") for k in ("trailTicks", "trailTicksBreakeven")},
    "strategy.versions.results": ("trades", "pnl"), "strategy.pending.from": ("time", "version"),
    **{f"strategy.activity.{k}": ("left", "value", "target", "op") for k in ("needs", "exitsAt", "isNow")},
    **{f"strategyTrading.fills.{k}": ("price", "qty", "symbol") for k in ("bought", "sold")},
    "strategyChat.consent.toWhom": ("model", "provider"),
    **{f"strategyChat.settings.{k}": ("limit", "remaining")
       for k in ("limitValue", "limitDaily", "limitWeekly", "limitMonthly")},
}


@language_rule("hi", every_plural_form=True)
def hindi_rules(table):
    for t in table.texts():
        yield from characters(t, HI_FORBIDDEN)
        if "'" in t.text and t.key not in HI_APOSTROPHE_KEYS:
            yield t.says("an apostrophe; rephrase contractions and possessives")
        if " \u0964" in t.text or " ?" in t.text:
            yield t.says("a blank before the danda or the question mark")
        if t.base is None:
            continue
        if t.base.endswith(".") and not t.text.endswith("\u0964"):
            yield t.says("the English text ends in a full stop, so this one ends in the danda")
        elif t.text.endswith("\u0964") and not t.base.endswith("."):
            yield t.says("ends in the danda, but the English text does not end in a full stop")
    yield from sides(table, buy="खरीद", sell="बिक्री|बेच", lower="नीचे", higher="ऊपर")
    for within, keys in HI_ENGLISH_KEPT:
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from parameters_ordered_as_listed(table, HI_REORDERED, within=None)


# --- is (Icelandic) ------------------------------------------------------------------------------
# Guillemets only mark example values where the texts are described, so no stored text holds one;
# the study labels stay within Latin-1 with no blank at either end and no two blanks in a row; the
# service name OpenRouter joins an Icelandic noun with a hyphen ("OpenRouter-aðgangur").
IS_OPENROUTER_JOINED = re.compile(r"OpenRouter(?=[^\W\d_])")
# One text for several keys.
IS_SHARED = (("chart.interval.tooltip", "chart.interval.count"), ("ticket.oneMore", "ticket.quickQty.oneMore"),
             ("accountStrip.waiting", "bottomPane.waitingForAccount"),
             ("chart.interval.remove", "chart.indicators.remove"),
             ("chart.indicators.button", "chart.indicators.title"))
# The plain texts that equal their English text, each list with the namespaces whose plain texts
# it covers: codes, signs, the word limit and the Latin names of chart types and functions; and
# the study texts kept.
IS_ENGLISH_KEPT = (
    (("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell", "update"),
     {"common.zld"}),
    (("push", "pushPrompt", "email", "voice", "macStatus", "macWindow", "macMenu"), set()),
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"), set()),
    (("chat", "listing", "category"), {"category.ai"}),
    (("ticket", "trail"),
     {"ticket.kind.limit", "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr",
      "trail.suffixTimes"}),
    (("floor", "errors"), {"floor.orderType.limit"}),
    (("alerts", "status", "bottomPane", "accountStrip", "trades", "orders", "positions"),
     {"alerts.listSeparator", "alerts.typeLimit", "orders.typeLimit", "orders.typeLimitInline"}),
    (("quote", "watchlist", "workspace", "book", "search", "ladder"),
     {"search.ctrlKey", "ladder.typeLimit", "ladder.stopShort", "ladder.limitShort"}),
    (("phone",), {"phone.order.limit", "phone.order.limitLower"}),
    (("chart",),
     {"chart.types.tpo", "chart.types.heikinAshi", "chart.types.renko", "chart.types.lineBreak",
      "chart.types.kagi", "chart.types.pointAndFigure", "chart.footprint.delta", "chart.orderTypes.limit",
      "chart.ohlc.open", "chart.ohlc.high", "chart.ohlc.low", "chart.ohlc.close"}),
    (("strategyTrading", "strategyEditor"), {"strategyEditor.kinds.let"}),
    (("strategyChat",), {"strategyChat.settings.connection", "strategyChat.connect.keyHint"}),
    # The backtests, the day and the activity; the bot pages; the rules and the functions.
    (("strategy",),
     {"strategy.activity.separator", "strategy.activity.listComma", "strategy.functions.ta_supertrend",
      "strategy.functions.ta_wpr"}),
    (("studies",), study_texts(
        names=(
            "aroon atr ao chopzone cci crsi kst macd mgd obv psar stoch stochrsi supertrend trix uo vwap vwma "
            "willr alligator zigzag"),
        shorts=(
            "ac asi advdec alma aroon adx atr ao bb bbpb bbw cmf cmo chopzone chop cci crsi cc dpo dmi dc "
            "dema eom efi env fisher gmma hv hma ichimoku kc kvo kst lsma lrc lrslope macd mr mgd mom mfi sma "
            "kama mac ema mah wma obv psar pc ppo pvt rci roc rsi rvgi rvi smi smma seb stoch stochrsi "
            "supertrend trendstrength tema trix tsi uo vpfr vpvr vortex vwap vwma willr alligator zigzag"),
        labels=(
            "ac.plots.ac", "asi.plots.asi", "alma.inputs.sigma", "alma.plots.ma", "adx.plots.adx",
            "atr.plots.atr", "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA",
            "atr.choices.smoothing.EMA", "atr.choices.smoothing.WMA", "ao.plots.ao", "bb.choices.maType.SMA",
            "bb.choices.maType.EMA", "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA",
            "bb.choices.maType.VWMA", "cmf.plots.mf", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q",
            "cmo.plots.cmo", "chop.plots.chop", "cci.plots.cci", "crsi.plots.crsi", "dmi.plots.adx",
            "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma", "eom.plots.eom", "fisher.plots.fisher",
            "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0", "fisher.bands.m075", "fisher.bands.m150",
            "hv.plots.hv", "hma.plots.ma", "ichimoku.inputs.displacement", "ichimoku.plots.lagging",
            "ichimoku.plots.leadA", "ichimoku.plots.leadB", "kc.choices.bandsStyle.Average True Range",
            "kc.choices.bandsStyle.True Range", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma",
            "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd", "macd.choices.oscType.SMA",
            "macd.choices.oscType.EMA", "macd.choices.sigType.SMA", "macd.choices.sigType.EMA", "mr.plots.mr",
            "mgd.plots.ma", "mom.plots.mom", "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1",
            "mad.plots.ma2", "ema.plots.ma", "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3",
            "mam.plots.ma4", "mam.plots.ma5", "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3",
            "wma.plots.ma", "netvol.plots.nv", "obv.plots.obv", "obv.choices.maType.SMA",
            "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA",
            "obv.choices.maType.VWMA", "psar.plots.sar", "pivots.choices.type.Fibonacci",
            "pivots.choices.type.Woodie", "pivots.choices.type.DM", "pivots.choices.type.Camarilla",
            "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci", "roc.plots.roc", "rsi.plots.rsi", "rvgi.plots.rvi",
            "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma", "stoch.plots.k", "stoch.plots.d",
            "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD", "stochrsi.plots.k", "stochrsi.plots.d",
            "tema.plots.ma", "trix.plots.trix", "tsi.plots.tsi", "uo.plots.uo", "vpfr.choices.volume.Delta",
            "vpvr.choices.volume.Delta", "vortex.plots.plus", "vortex.plots.minus", "vwap.plots.vwap",
            "vwma.plots.ma", "willr.plots.r", "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4"))),
)
# Templates whose order of parameters the texts name (they keep the English one).
IS_ORDERED = {
    "settings.admin.changedBy": ("handle", "date", "time"), "push.stopLossHitBody": ("price", "pnl"),
    "push.strategyDailyBody": ("trades", "targets", "stops"), "chat.event.graduated": ("symbol", "count"),
}


@language_rule("is", every_plural_form=True)
def icelandic_rules(table):
    for t in table.texts():
        if "\u00ab" in t.text or "\u00bb" in t.text:
            yield t.says("guillemets mark example values, never a stored text")
        if IS_OPENROUTER_JOINED.search(t.text):
            yield t.says("OpenRouter joins an Icelandic word with a hyphen")
        if t.key.startswith("studies."):
            if any(ord(c) > 0xFF for c in t.text):
                yield t.says("a study label stays within Latin-1")
            if t.text != t.text.strip() or "  " in t.text:
                yield t.says("a study label has no blank at either end and no two in a row")
    yield from sides(table, buy="kaup", sell="selj", lower="lægra", higher="hærra")
    yield from shared_texts(table, IS_SHARED)
    plain = replace(table, entries=[e for e in table.entries if table.schema.by_path[e.path].kind == "fixed"])
    for within, keys in IS_ENGLISH_KEPT:
        yield from english_exactly_where_listed(plain, keys, within=within)
    yield from parameters_ordered_as_listed(table, IS_ORDERED)


# --- ru (Russian) --------------------------------------------------------------------------------
# Guillemets, the spaced em dash, the letter ё in its common words, plain spaces, the polite plural
# address and the parameters in the order of the English text.
# Words whose ё is never in doubt (a word that takes ё in only some of its forms is not listed).
RU_YO_WORDS = re.compile(r"(?<![а-яё])(еще|объем\w*|темн(?:ый|ая|ое|ые|ой|ого|ую|ом|ых|ым)|отчет\w*|учет\w*|"
                         r"ждет|счет|отменен|перенесен|включен)(?![а-яё])", re.IGNORECASE)
RU_FAMILIAR = re.compile(r"(?<![а-яё])(ты|тебя|тебе|тобой|твой|твоя|твоё|твои|твоего|твоей|твоих)(?![а-яё])",
                         re.IGNORECASE)
# The texts outside the studies that read as in English: these plain texts and these texts with
# parameters, and no others.
RU_PLAIN_ENGLISH = {
    "common.ok", "common.zld", "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "trail.suffixTimes",
    "alerts.listSeparator", "category.ai", "search.ctrlKey", "phone.position.brackets", "chart.takeProfit",
    "chart.stopLoss", "chart.live", "strategy.functions.ta_wpr", "strategy.activity.separator",
    "strategy.activity.listComma", "strategyEditor.kinds.input", "strategyEditor.kinds.let",
    "strategyChat.connect.keyHint", "strategyChat.settings.connection",
}
RU_PARAMETER_TEXTS_ENGLISH = {
    "journal.sizeAt", "heatmap.below", "heatmap.above", "profile.dayTrades", "floor.cancelFailedOne",
    "ticket.summary", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description",
    "trail.ticksWorth", "trail.pointsWorth", "trail.problemSentence", "alerts.withPnl", "alerts.symbolPosition",
    "alerts.order", "alerts.orderAt", "alerts.pnlClause", "bottomPane.tabCount", "orders.symbolCount",
    "positions.atrNow", "quote.change", "search.shortcut", "ladder.atPrice", "ladder.takeProfitMark",
    "ladder.stopLossMark", "ladder.hoverOrder", "phone.connection.withReason", "phone.order.detail",
    "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.countBySymbol",
    "phone.trades.dayTime", "push.mentionBody", "email.tradeRow", "email.tradeResult", "macWindow.title",
    "strategy.version", "strategy.rules.unknown", "strategy.backtest.range", "strategy.today.other",
    "strategy.activity.stateWhy", "strategy.pending.of",
}
# A study text reads as in English exactly when its English text holds no lower-case Latin letter
# (abbreviations, single capitals, numbers), and in these seven rows besides.
RU_STUDY_ENGLISH = {
    "studies.cks.inputs.p", "studies.cks.inputs.x", "studies.cks.inputs.q", "studies.cmo.short",
    "studies.cmo.plots.cmo", "studies.kst.name", "studies.mom.short",
}


def russian_study_english(table):
    return RU_STUDY_ENGLISH | {key for key, entry in table.english.items() if key.startswith("studies.")
                               and entry.forms and not re.search("[a-z]", entry.forms.get("other", ""))}


RU_PATTERNS = [
    ("[\u00a0\u202f\u2009\u2007]", "a non-breaking or thin space; Russian texts use plain spaces"),
    ('["\u201c\u201d\u201e]', "a straight or curly double quote; Russian texts quote with « »"),
    ("[^ ]\u2014|\u2014[^ ]", "the em dash needs a space on each side"),
    (RU_FAMILIAR, "the familiar singular; address the user with the polite plural"),
]


@language_rule("ru", every_plural_form=True)
def russian_rules(table):
    yield from parameters_ordered_as_listed(table, {}, within=None)
    for t in table.texts():
        yield from matching(t, RU_PATTERNS)
        m = RU_YO_WORDS.search(t.text)
        if m and "ё" not in m.group(0).lower():
            yield t.says(f"'{m.group(0)}' is written with ё")
    yield from sides(table, buy="куп", sell="прода", lower="ниже", higher="выше")
    outside_studies = tuple(sorted({key.split(".")[0] for key in table.schema.by_path} - {"studies"}))
    yield from english_exactly_where_listed(table, RU_PLAIN_ENGLISH | RU_PARAMETER_TEXTS_ENGLISH,
                                            within=outside_studies)
    yield from english_exactly_where_listed(table, russian_study_english(table), within=("studies",))


# --- zh-Hans (Simplified Chinese) ----------------------------------------------------------------
# Full-width punctuation with no space beside it, curly double quotes, no exclamation mark, a space
# between Han characters and Latin letters, 你 as the address (您 in one row only) and dates in
# Chinese order (year, month, day).
HAN = "\u4e00-\u9fff"
ZH_HANS_FULL_WIDTH = "，。：；？（）“”、"
ZH_HANS_POLITE_KEYS = {"listing.dailyLimit"}
ZH_HANS_PATTERNS = [
    ('["\u300c\u300d]', "a straight double quote or a corner bracket; quote with \u201c \u201d"),
    ("[!\uff01]", "an exclamation mark"),
    (f" [{ZH_HANS_FULL_WIDTH}]|[{ZH_HANS_FULL_WIDTH}] ", "a space beside full-width punctuation"),
    (f"[{HAN}][A-Za-z]|[A-Za-z][{HAN}]", "Han characters touch Latin letters; put a space between them"),
    (f"[{HAN}][,.:;?]|[,:;?][{HAN}]", "half-width punctuation in Chinese text"),
]
DATE_ORDER = ("year", "month", "day")
# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
ZH_HANS_ENGLISH_KEPT = {
    # Strategies and the assistant.
    ("strategy", "strategyTrading", "strategyEditor", "strategyChat"): frozenset({
        "strategy.version", "strategy.rules.unknown", "strategy.backtest.range", "strategy.today.other",
        "strategy.activity.separator", "strategy.pending.of", "strategyEditor.kinds.let",
        "strategyChat.connect.keyHint", "strategyChat.settings.connection",
    }),
    # The chart, order entry, alerts and errors.
    ("chart", "ticket", "trail", "alerts", "errors"): frozenset({
        "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "trail.suffixTimes",
        "chart.footprint.delta", "chart.takeProfit", "chart.stopLoss", "chart.compactUnits.thousand",
        "chart.compactUnits.million", "chart.compactUnits.billion", "chart.compactUnits.trillion",
        "ticket.summary", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.ticksWorth",
        "trail.pointsWorth", "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt",
        "chart.indicators.widthPx",
    }),
    # The phone layout, the panels, the floor, listing and chat.
    ("phone", "orders", "positions", "trades", "book", "quote", "watchlist", "search", "floor", "status",
     "bottomPane", "accountStrip", "workspace", "listing", "chat"): frozenset({
        "bottomPane.tabCount", "search.ctrlKey", "search.shortcut", "phone.order.detail", "phone.order.detailType",
        "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.trades.dayTime",
    }),
    # App screens, desktop, e-mail and push (four ladder texts, where the count by namespace says two).
    ("common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "profile", "ranks", "username",
     "landing", "consent", "legal", "signIn", "shell", "pushPrompt", "macStatus", "macWindow", "macMenu", "update",
     "rivals", "voice", "category", "ladder", "push", "email"): frozenset({
        "common.zld", "journal.thousands", "journal.millions", "journal.sizeAt", "heatmap.below", "heatmap.above",
        "profile.thousands", "profile.millions", "profile.dayTrades", "category.ai", "ladder.atPrice",
        "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder", "push.mentionBody", "email.tradeRow",
        "email.tradeResult", "macWindow.title",
    }),
}
# The study texts that stay English, by study.
ZH_HANS_STUDIES_KEPT = {
    "ac": ("short", "plots.ac"), "asi": ("short", "plots.asi"), "advdec": ("short",),
    "alma": ("short", "inputs.sigma", "plots.ma"), "aroon": ("short",), "adx": ("short", "plots.adx"),
    "atr": (
        "short", "plots.atr", "choices.smoothing.RMA", "choices.smoothing.SMA", "choices.smoothing.EMA",
        "choices.smoothing.WMA",
    ),
    "ao": ("short", "plots.ao"),
    "bb": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("short", "plots.mf"),
    "cks": ("inputs.p", "inputs.x", "inputs.q"), "cmo": ("short", "plots.cmo"), "chop": ("short", "plots.chop"),
    "cci": ("short", "plots.cci"), "crsi": ("short", "plots.crsi"), "cc": ("short",), "dpo": ("short",),
    "dmi": ("short", "plots.adx", "plots.plus", "plots.minus"), "dc": ("short",), "dema": ("short", "plots.ma"),
    "eom": ("short", "plots.eom"), "efi": ("short",),
    "fisher": ("short", "plots.fisher", "bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"),
    "gmma": ("short",), "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"), "kc": ("short",),
    "kvo": ("short",), "kst": ("short", "plots.kst"), "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"),
    "lrslope": ("short",), "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": (
        "name", "short", "plots.macd", "choices.oscType.SMA", "choices.oscType.EMA", "choices.sigType.SMA",
        "choices.sigType.EMA",
    ),
    "mr": ("short", "plots.mr"), "mom": ("plots.mom",), "mfi": ("short", "plots.mf"), "sma": ("short", "plots.ma"),
    "kama": ("short", "plots.ma"), "mac": ("short",), "mad": ("plots.ma1", "plots.ma2"),
    "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "psar": ("short",), "pivots": ("choices.type.Woodie", "choices.type.DM", "choices.type.Camarilla"),
    "pc": ("short",), "ppo": ("short", "plots.po"), "pvt": ("short", "plots.pvt"), "rci": ("short", "plots.rci"),
    "roc": ("short", "plots.roc"), "rsi": ("short", "plots.rsi"), "rvgi": ("short", "plots.rvi"),
    "rvi": ("short", "plots.rvi"), "smi": ("short", "plots.smi"), "smma": ("short", "plots.ma"), "seb": ("short",),
    "stoch": ("short", "plots.k", "plots.d"),
    "stochrsi": ("short", "inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"), "trendstrength": ("short",),
    "tema": ("short", "plots.ma"), "trix": ("name", "short", "plots.trix"), "tsi": ("short",),
    "uo": ("short", "plots.uo"), "vpfr": ("short", "choices.volume.Delta"),
    "vpvr": ("short", "choices.volume.Delta"), "vortex": ("short", "plots.plus", "plots.minus"),
    "vwap": ("name", "short", "plots.vwap"), "vwma": ("name", "short", "plots.ma"), "willr": ("short", "plots.r"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
ZH_HANS_REORDERED = {
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "chat.event.bought": ("handle", "price", "qty", "symbol"),
    "chat.event.sold": ("handle", "price", "qty", "symbol"),
    "chat.event.boughtClosing": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl"),
    "chat.event.listed": ("handle", "price", "symbol", "repo"),
    "chat.event.listedByScout": ("price", "symbol", "repo", "count"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "trail.nextBar": ("extreme", "price", "bars"),
    "orders.aStopFor": ("size", "quantity"),
    "orders.aTargetFor": ("size", "quantity"),
    "orders.cancelOrderTooltip": ("symbol", "price", "type"),
    "phone.home.changeSince": ("time", "change"),
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    "push.orderBoughtBody": ("price", "qty"),
    "push.orderSoldBody": ("price", "qty"),
    "push.strategyTargetHitBody": ("price", "symbol"),
    "push.strategyStopHitBody": ("price", "symbol"),
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    "strategy.rules.add": ("expr", "percent", "tf", "times"),
    "strategy.rules.addOtherwise": ("expr", "percent", "tf", "times"),
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    "strategy.rules.targetSell": ("expr", "percent", "tf"),
    "strategy.rules.targetSellOtherwise": ("expr", "percent", "tf"),
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    "strategy.rules.trailAtr": ("after", "by", "tf"),
    "strategy.rules.trailAtrBreakeven": ("after", "by", "tf"),
    "strategy.rules.trailTicks": ("after", "by"),
    "strategy.rules.trailTicksBreakeven": ("after", "by"),
    "strategy.versions.results": ("trades", "pnl"),
    "strategyTrading.fills.bought": ("price", "qty", "symbol"),
    "strategyTrading.fills.sold": ("price", "qty", "symbol"),
    "strategyChat.settings.limitValue": ("limit", "remaining"),
    "strategyChat.settings.limitDaily": ("limit", "remaining"),
    "strategyChat.settings.limitWeekly": ("limit", "remaining"),
    "strategyChat.settings.limitMonthly": ("limit", "remaining"),
}
# A count of contracts names them with their measure word: "{count} 张合约".
CONTRACT_COUNTS = ("ticket.contractCount", "orders.contracts")


@language_rule("zh-Hans", every_plural_form=True)
def simplified_chinese_rules(table):
    for t in table.texts():
        order = [n for n in parameter_order(t.text) if n in DATE_ORDER]
        if order != sorted(order, key=DATE_ORDER.index):
            yield t.says(f"the date runs {', '.join(order)}; Chinese dates run year, month, day")
        yield from matching(t, ZH_HANS_PATTERNS)
        if "您" in t.text and t.key not in ZH_HANS_POLITE_KEYS:
            yield t.says("您; the user is addressed as 你")
        if t.key in CONTRACT_COUNTS and not t.text.endswith(" 张合约"):
            yield t.says('a count of contracts ends " 张合约"')
    yield from sides(table, buy="买", sell="卖", lower="降低", higher="提高")
    for within, keys in ZH_HANS_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    studies = {f"studies.{s}.{item}" for s, items in ZH_HANS_STUDIES_KEPT.items() for item in items}
    yield from english_exactly_where_listed(table, studies, within=("studies",))
    yield from parameters_ordered_as_listed(table, ZH_HANS_REORDERED, within=None)


# --- zh-Hant (Traditional Chinese) ---------------------------------------------------------------
# Full-width punctuation with no space beside it and no exclamation mark, no half-width question
# mark or semicolon, 「」 as the only quotation marks, a final 。 or ？ exactly where the English
# text ends with . or ? (but in the study texts), one space between Han characters and Latin
# letters or digits, a spaced middle dot and 你 as the address (您 in one row only).
ZH_HANT_FULL_WIDTH = "，。：；？（）「」、"
ZH_HANT_POLITE_KEYS = {"listing.dailyLimit"}
# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
ZH_HANT_ENGLISH_KEPT = {
    # Settings, appearance, common and update.
    ("common", "settings", "appearance", "update"): frozenset({
        "common.zld",
    }),
    # The entry screens, the account and the desktop menus.
    ("username", "landing", "consent", "legal", "signIn", "shell", "pushPrompt", "macStatus", "macWindow",
     "macMenu"): frozenset({
        "macWindow.title",
    }),
    # The refusal and error messages.
    ("errors",): frozenset(),
    # The order ticket.
    ("ticket",): frozenset({
        "ticket.quickQty.clear", "ticket.summary",
    }),
    # Trailing stops.
    ("trail",): frozenset({
        "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.ticksWorth",
        "trail.pointsWorth", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes",
    }),
    # The floor and the account panels.
    ("floor", "status", "bottomPane", "accountStrip", "trades", "orders", "positions"): frozenset({
        "bottomPane.tabCount", "positions.ticksShort",
    }),
    # The market panels and listings.
    ("listing", "quote", "watchlist", "workspace", "book", "search", "ladder", "category"): frozenset({
        "search.ctrlKey", "category.ai", "search.shortcut", "quote.spread", "ladder.atPrice",
        "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder",
    }),
    # The floor chat.
    ("chat",): frozenset(),
    # The stats screens.
    ("journal", "heatmap", "rivalsPage", "profile", "ranks", "rivals"): frozenset({
        "journal.thousands", "journal.millions", "profile.thousands", "profile.millions", "journal.sizeAt",
        "heatmap.below", "heatmap.above", "profile.dayTrades",
    }),
    # The phone layout.
    ("phone",): frozenset({
        "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice",
        "phone.orders.legTitle", "phone.trades.dayTime",
    }),
    # Alerts and voice lines.
    ("alerts", "voice"): frozenset({
        "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt",
    }),
    # Push notifications and e-mails.
    ("push", "email"): frozenset({
        "push.mentionBody", "email.tradeRow", "email.tradeResult",
    }),
    # The chart.
    ("chart",): frozenset({
        "chart.takeProfit", "chart.stopLoss", "chart.compactUnits.thousand", "chart.compactUnits.million",
        "chart.compactUnits.billion", "chart.compactUnits.trillion", "chart.indicators.widthPx",
    }),
    # The AI strategy assistant.
    ("strategyChat",): frozenset({
        "strategyChat.settings.connection", "strategyChat.connect.keyHint",
    }),
    # Strategy rules and functions, backtests, versions, pending changes and the editor,
    # bot activity and the daily report, the bot pages and bot trading.
    ("strategy", "strategyTrading", "strategyEditor"): frozenset({
        "strategy.rules.unknown", "strategy.backtest.range", "strategy.pending.of", "strategyEditor.kinds.input",
        "strategyEditor.kinds.let", "strategy.activity.separator", "strategy.today.other", "strategy.version",
        "strategyTrading.botTag",
    }),
}
# The study texts that stay English: the names of these studies, the short names of these, these
# input labels and the fisher levels, every plot and choice whose English label is one of these, and
# the four combined price sources.
ZH_HANT_STUDY_NAMES_KEPT = frozenset({
    "aroon", "crsi", "macd", "trix", "vwap", "vwma",
})
ZH_HANT_STUDY_SHORTS_KEPT = frozenset({
    "ac", "asi", "advdec", "alma", "aroon", "adx", "atr", "ao", "bb", "bbpb", "bbw", "cmf", "cmo", "chop", "cci",
    "crsi", "cc", "dpo", "dmi", "dc", "dema", "eom", "efi", "fisher", "gmma", "hv", "hma", "kc", "kvo", "kst",
    "lsma", "lrc", "lrslope", "macd", "mr", "mfi", "sma", "kama", "mac", "ema", "mah", "wma", "obv", "psar", "pc",
    "ppo", "pvt", "rci", "roc", "rsi", "rvgi", "rvi", "smi", "smma", "seb", "trendstrength", "tema", "trix", "tsi",
    "uo", "vpfr", "vpvr", "vortex", "vwap", "vwma", "willr",
})
ZH_HANT_STUDY_LABELS_KEPT = frozenset({
    "alma.inputs.sigma", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q", "stochrsi.inputs.smoothK",
    "stochrsi.inputs.smoothD", "coppock.inputs.wma", "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0",
    "fisher.bands.m075", "fisher.bands.m150", "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4",
})
ZH_HANT_PLOT_LABELS_KEPT = frozenset({
    "AC", "ASI", "ALMA", "ADX", "ATR", "AO", "MF", "Chande MO", "CHOP", "CCI", "CRSI", "+DI", "-DI", "DEMA", "EOM",
    "Fisher", "HV", "HMA", "KST", "LSMA", "LRC", "MA", "EMA", "MACD", "MR", "MOM", "MAA", "MA 1", "MA 2", "MA 3",
    "MA 4", "MA 5", "MA 6", "MAH", "WMA", "NV", "OSC", "PVT", "RCI", "ROC", "RSI", "RVGI", "RVI", "SMI", "SMMA",
    "%K", "%D", "K", "D", "TEMA", "TRIX", "UO", "VI +", "VI -", "VWAP", "VWMA", "%R",
})
ZH_HANT_CHOICE_LABELS_KEPT = frozenset({
    "RMA", "SMA", "EMA", "WMA", "SMMA (RMA)", "VWMA", "Woodie", "DM", "Camarilla",
})
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
ZH_HANT_REORDERED = {
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "chat.event.bought": ("handle", "price", "qty", "symbol"),
    "chat.event.sold": ("handle", "price", "qty", "symbol"),
    "chat.event.boughtClosing": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "price", "qty", "symbol", "side", "closedQty", "pnl"),
    "chat.event.listed": ("handle", "price", "symbol", "repo"),
    "chat.event.listedByScout": ("price", "symbol", "repo", "count"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "orders.cancelOrderTooltip": ("symbol", "price", "type"),
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    "push.orderBoughtBody": ("price", "qty"),
    "push.orderSoldBody": ("price", "qty"),
    "push.strategyTargetHitBody": ("price", "symbol"),
    "push.strategyStopHitBody": ("price", "symbol"),
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    "strategy.rules.add": ("expr", "percent", "tf", "times"),
    "strategy.rules.addOtherwise": ("expr", "percent", "tf", "times"),
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    "strategy.rules.targetSell": ("expr", "percent", "tf"),
    "strategy.rules.targetSellOtherwise": ("expr", "percent", "tf"),
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    "strategy.rules.trailAtr": ("after", "by", "tf"),
    "strategy.rules.trailAtrBreakeven": ("after", "by", "tf"),
    "strategy.rules.trailTicks": ("after", "by"),
    "strategy.rules.trailTicksBreakeven": ("after", "by"),
    "strategy.versions.results": ("trades", "pnl"),
    "strategyTrading.fills.bought": ("price", "qty", "symbol"),
    "strategyTrading.fills.sold": ("price", "qty", "symbol"),
    "strategyChat.settings.limitValue": ("limit", "remaining"),
    "strategyChat.settings.limitDaily": ("limit", "remaining"),
    "strategyChat.settings.limitWeekly": ("limit", "remaining"),
    "strategyChat.settings.limitMonthly": ("limit", "remaining"),
}


def traditional_chinese_study_texts_kept(table):
    kept = ({f"studies.{s}.name" for s in ZH_HANT_STUDY_NAMES_KEPT}
            | {f"studies.{s}.short" for s in ZH_HANT_STUDY_SHORTS_KEPT}
            | {f"studies.{k}" for k in ZH_HANT_STUDY_LABELS_KEPT})
    by_field = {"plots": ZH_HANT_PLOT_LABELS_KEPT, "choices": ZH_HANT_CHOICE_LABELS_KEPT}
    for key, entry in table.english.items():
        parts = key.split(".")
        if parts[0] == "studies" and len(parts) > 3 and entry.forms:
            if entry.forms.get("other") in by_field.get(parts[2], ()):
                kept.add(key)
    return kept
# One text for several keys.
ZH_HANT_SHARED = (("ticket.units", "ticket.quickQty.quantity"), ("floor.extraStop", "orders.extraStopWarning"),
                  ("floor.extraTarget", "orders.extraTargetWarning"),
                  ("chart.interval.count", "chart.interval.tooltip"),
                  ("settings.notifications.saveFailed", "settings.emails.saveFailed",
                   "settings.admin.saveFailed"))
ZH_HANT_PATTERNS = [
    ('["\u201c\u201d\u300e\u300f]', "a double quotation mark; quote with \u300c \u300d"),
    ("[!\uff01?;]", "an exclamation mark or a half-width question mark or semicolon"),
    (f" [{ZH_HANT_FULL_WIDTH}]|[{ZH_HANT_FULL_WIDTH}] ", "a space beside full-width punctuation"),
    (f"[{HAN}][A-Za-z0-9]|[A-Za-z0-9][{HAN}]",
     "Han characters touch Latin letters or digits; put a space between them"),
    ("[^ ]\u00b7|\u00b7[^ ]", "the middle dot needs one space on each side"),
]



@language_rule("zh-Hant", every_plural_form=True)
def traditional_chinese_rules(table):
    for t in table.texts():
        yield from matching(t, ZH_HANT_PATTERNS)
        if "您" in t.text and t.key not in ZH_HANT_POLITE_KEYS:
            yield t.says("您; the user is addressed as 你")
        if t.base is not None and not t.key.startswith("studies."):
            if t.text.endswith("。") != t.base.rstrip().endswith("."):
                yield t.says("ends with 。 exactly where the English text ends with a full stop")
            if t.text.endswith("？") != t.base.rstrip().endswith("?"):
                yield t.says("ends with ？ exactly where the English text ends with a question mark")
        if t.key in CONTRACT_COUNTS and not t.text.endswith(" 口合約"):
            yield t.says('a count of contracts ends " 口合約"')
    yield from sides(table, buy="買", sell="賣", lower="降低", higher="提高")
    for within, keys in ZH_HANT_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    yield from english_exactly_where_listed(table, traditional_chinese_study_texts_kept(table), within=("studies",))
    yield from parameters_ordered_as_listed(table, ZH_HANT_REORDERED, within=None)
    yield from shared_texts(table, ZH_HANT_SHARED)


# --- ja (Japanese) -------------------------------------------------------------------------------
# Full-width punctuation (、 never ，, ％ never), no exclamation mark, the wave dash 〜 for ranges,
# Latin spaces only, half-width digits and letters, corner brackets as the only quotation marks,
# and the katakana middle dot ・ (never ·) inside study names.
JA_PATTERNS = [
    ("[!\uff01]", "an exclamation mark"),
    ("[\uff0c\uff05]", "a full-width comma or percent sign; write \u3001 or %"),
    ("[~\uff5e]|\\d\u2013\\d", "a range is written with the wave dash \u301c"),
    ("[\u3000\u00a0\u202f\u2009]", "an ideographic, no-break or thin space; Japanese texts use Latin spaces"),
    ("[\uff10-\uff19\uff21-\uff3a\uff41-\uff5a]", "full-width digits or letters"),
    ('["\u201c\u201d]', "a double quotation mark; quote with \u300c \u300d"),
]


# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there.
JA_ENGLISH_KEPT = {
    # Texts read by key only: rival groups, voice lines, categories, the ladder, push and e-mail.
    ("rivals", "voice", "category", "ladder", "push", "email"): frozenset({
        "category.ai", "ladder.atPrice", "ladder.hoverOrder", "push.mentionBody", "email.tradeRow",
        "email.tradeResult",
    }),
    # The bot pages, bot trading and the strategy editor.
    ("strategy", "strategyTrading", "strategyEditor"): frozenset({
        "strategy.version", "strategy.pending.of", "strategy.activity.separator", "strategyTrading.botTag",
        "strategyEditor.kinds.input", "strategyEditor.kinds.let", "strategy.rules.unknown", "strategy.today.other",
    }),
    # The chart and the assistant.
    ("chart", "strategyChat"): frozenset({
        "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
        "chart.compactUnits.trillion", "strategyChat.settings.connection", "strategyChat.connect.keyHint",
        "chart.indicators.widthPx",
    }),
    # The phone layout and the community screens.
    ("phone", "journal", "heatmap", "rivalsPage", "profile", "ranks", "chat"): frozenset({
        "journal.thousands", "profile.thousands", "journal.millions", "profile.millions", "journal.sizeAt",
        "heatmap.below", "heatmap.above", "profile.dayTrades", "phone.order.detail", "phone.order.detailType",
        "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.trades.dayTime",
    }),
    # The floor and the trading screens.
    ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip", "trades", "orders", "positions",
     "quote", "watchlist", "workspace", "book", "search", "listing", "errors"): frozenset({
        "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes",
        "search.ctrlKey", "ticket.summary", "quote.spread", "search.shortcut", "trail.ticksShort",
        "positions.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.ticksWorth",
        "trail.pointsWorth", "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt",
        "bottomPane.tabCount",
    }),
    # Settings, sign-in and the shell.
    ("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell",
     "pushPrompt", "macStatus", "macWindow", "macMenu", "update"): frozenset({
        "common.ok", "common.zld", "shell.deleteConfirmWord", "macWindow.title",
    }),
}
# The study texts that stay English, by study; the study parts of both descriptions of the study
# texts list the same 167.
JA_STUDIES_KEPT = {
    "ac": ("short", "plots.ac"), "asi": ("short", "plots.asi"), "advdec": ("short",),
    "alma": ("short", "plots.ma"), "adx": ("short", "plots.adx"),
    "atr": (
        "short", "plots.atr", "choices.smoothing.RMA", "choices.smoothing.SMA", "choices.smoothing.EMA",
        "choices.smoothing.WMA",
    ),
    "ao": ("short", "plots.ao"),
    "bb": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("short", "plots.mf"),
    "cks": ("inputs.p", "inputs.x", "inputs.q"), "cmo": ("short",), "chop": ("short", "plots.chop"),
    "cci": ("short", "plots.cci"), "crsi": ("short", "plots.crsi"), "cc": ("short",), "dpo": ("short",),
    "dmi": ("short", "plots.adx", "plots.plus", "plots.minus"), "dc": ("short",), "dema": ("short", "plots.ma"),
    "eom": ("short", "plots.eom"), "efi": ("short",), "env": ("short",),
    "fisher": ("bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"), "gmma": ("short",),
    "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"), "kc": ("short",), "kvo": ("short",),
    "kst": ("short", "plots.kst"), "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"),
    "lrslope": ("short",), "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": (
        "name", "short", "plots.macd", "choices.oscType.SMA", "choices.oscType.EMA", "choices.sigType.SMA",
        "choices.sigType.EMA",
    ),
    "mr": ("short", "plots.mr"), "mom": ("short", "plots.mom"), "mfi": ("short", "plots.mf"),
    "sma": ("short", "plots.ma"), "kama": ("short", "plots.ma"), "mac": ("short",),
    "mad": ("plots.ma1", "plots.ma2"), "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "psar": ("short",), "pivots": ("choices.type.DM",), "pc": ("short",), "ppo": ("short", "plots.po"),
    "pvt": ("short", "plots.pvt"), "rci": ("short", "plots.rci"), "roc": ("short", "plots.roc"),
    "rsi": ("short", "plots.rsi"), "rvgi": ("short", "plots.rvi"), "rvi": ("short", "plots.rvi"),
    "smi": ("short", "plots.smi"), "smma": ("short", "plots.ma"), "seb": ("short",),
    "stoch": ("plots.k", "plots.d"), "stochrsi": ("inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"),
    "trendstrength": ("short",), "tema": ("short", "plots.ma"), "trix": ("name", "short", "plots.trix"),
    "tsi": ("short",), "uo": ("short", "plots.uo"), "vpfr": ("short",), "vpvr": ("short",),
    "vortex": ("short", "plots.plus", "plots.minus"), "vwap": ("name", "short", "plots.vwap"),
    "vwma": ("name", "short", "plots.ma"), "willr": ("short", "plots.r"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
JA_REORDERED = {
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    **{f"strategy.rules.{k}": ("expr", "percent", "tf", "times") for k in ("add", "addOtherwise")},
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    **{f"strategy.rules.{k}": ("expr", "percent", "tf") for k in ("targetSell", "targetSellOtherwise")},
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    **{f"strategy.rules.{k}": ("after", "by", "tf") for k in ("trailAtr", "trailAtrBreakeven")},
    **{f"strategy.rules.{k}": ("after", "by") for k in ("trailTicks", "trailTicksBreakeven")},
    "strategy.versions.results": ("trades", "pnl"),
    "strategy.pending.from": ("time", "version"),
    "strategyTrading.fills.bought": ("symbol", "price", "qty"),
    "strategyTrading.fills.sold": ("symbol", "price", "qty"),
    "strategy.today.refusal": ("count", "symbol"),
    **{f"strategy.activity.{k}": ("left", "value", "target", "op") for k in ("needs", "exitsAt", "isNow")},
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    **{f"strategyChat.settings.{k}": ("limit", "remaining")
       for k in ("limitValue", "limitDaily", "limitWeekly", "limitMonthly")},
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "journal.greenOf": ("total", "green"),
    "profile.greenOf": ("total", "green"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "chat.event.bought": ("handle", "symbol", "qty", "price"),
    "chat.event.sold": ("handle", "symbol", "qty", "price"),
    "chat.event.boughtClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "phone.home.changeSince": ("time", "change"),
    "errors.order.positionLimit": ("symbol", "limit"),
    "ticket.sizeOfMax": ("max", "pct"),
    "trail.startsOnBar": ("extreme", "price", "bars"),
    "trail.nextBar": ("extreme", "price", "bars"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "alerts.bought": ("symbol", "qty"),
    "alerts.sold": ("symbol", "qty"),
    "alerts.turned": ("head", "pnl", "price", "position"),
    "orders.aStopFor": ("size", "quantity"),
    "orders.aTargetFor": ("size", "quantity"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "orders.stopsFor": ("size", "count"),
    "orders.targetsFor": ("size", "count"),
}
# The chart's bracket tags are Japanese words (利確, 損切), not the English letters.
JA_BRACKET_TAGS = {"chart.takeProfit", "chart.stopLoss"}
# The chip texts that the user completes run on without a blank: five end in the topic particle
# は, the two questions in the full-width colon.
JA_CHIP_ENDINGS = {**{f"strategyChat.chips.{k}Text": "は" for k in CHIPS_COMPLETED},
                   "strategyChat.chips.whySkipText": "：", "strategyChat.chips.whatIfText": "："}


@language_rule("ja", every_plural_form=True)
def japanese_rules(table):
    for t in table.texts():
        yield from matching(t, JA_PATTERNS)
        if t.key in JA_BRACKET_TAGS and re.search("[A-Za-z]", t.text):
            yield t.says("a bracket tag of the chart is a Japanese word, not the English letters")
        if t.key in JA_CHIP_ENDINGS and not t.text.endswith(JA_CHIP_ENDINGS[t.key]):
            yield t.says(f"a chip text that the user completes ends in {JA_CHIP_ENDINGS[t.key]}, with no blank")
        if t.label.startswith("studies.") and t.label.endswith(".name") and "\u00b7" in t.text:
            yield t.says("a study name joins its words with the katakana middle dot \u30fb")
    yield from sides(table, buy="買", sell="売", lower="下げ", higher="上げ")
    for within, keys in JA_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    studies = {f"studies.{s}.{item}" for s, items in JA_STUDIES_KEPT.items() for item in items}
    yield from english_exactly_where_listed(table, studies, within=("studies",))
    yield from parameters_ordered_as_listed(table, JA_REORDERED, within=None)


# --- ko (Korean) ---------------------------------------------------------------------------------
# A particle after a placeholder is written as its pair (을(를), 이(가), 은(는), 와(과)), since the
# value's last sound is not known.
KO_BARE_PARTICLE = re.compile(r"\}(?:(을|를|은|는|와|과)(?!\()|(이|가)(?=[\s,.:]|$))")


# The texts that stay the English text unchanged, each list with the namespaces it covers: the
# language keeps exactly these in English there. The second description of the Korean texts, by
# screen, lists the same keys.
KO_ENGLISH_KEPT = {
    # Texts read by key only: rival groups, voice lines, categories, the ladder, push and e-mail.
    ("rivals", "voice", "category", "ladder", "push", "email"): frozenset({
        "category.ai", "ladder.atPrice", "email.tradeRow", "email.tradeResult", "push.mentionBody",
    }),
    # The bot pages, bot trading and the strategy editor.
    ("strategy", "strategyTrading", "strategyEditor"): frozenset({
        "strategy.activity.separator", "strategy.activity.listComma", "strategyEditor.kinds.input",
        "strategyEditor.kinds.let", "strategy.version", "strategy.backtest.range", "strategy.pending.of",
        "strategy.rules.unknown", "strategy.today.other",
    }),
    # The chart and the assistant.
    ("chart", "strategyChat"): frozenset({
        "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
        "chart.compactUnits.trillion", "chart.indicators.widthPx", "strategyChat.settings.connection",
        "strategyChat.connect.keyHint",
    }),
    # The phone layout and the community screens.
    ("phone", "journal", "heatmap", "rivalsPage", "profile", "ranks", "chat"): frozenset({
        "journal.thousands", "journal.millions", "profile.thousands", "profile.millions", "journal.sizeAt",
        "heatmap.below", "heatmap.above", "profile.dayTrades", "phone.connection.withReason",
        "phone.orders.legTitle", "phone.orders.countBySymbol", "phone.trades.dayTime",
    }),
    # The floor and the trading screens.
    ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip", "trades", "orders", "positions",
     "quote", "watchlist", "workspace", "book", "search", "listing", "errors"): frozenset({
        "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixAtr", "alerts.listSeparator",
        "trail.suffixTimes", "search.ctrlKey", "floor.cancelFailedOne", "trail.atrTimes", "trail.atrOfBars",
        "trail.atrTimesOf", "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.problemSentence",
        "alerts.withPnl", "alerts.symbolPosition", "alerts.orderAt", "alerts.pnlClause", "bottomPane.tabCount",
        "orders.symbolCount", "positions.atrNow", "quote.change", "search.shortcut",
    }),
    # Settings, sign-in and the shell.
    ("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell",
     "pushPrompt", "macStatus", "macWindow", "macMenu", "update"): frozenset({
        "common.zld", "macWindow.title",
    }),
}
# The study texts that stay English, by study.
KO_STUDIES_KEPT = {
    "ac": ("short", "plots.ac"), "asi": ("short", "plots.asi"), "advdec": ("short",),
    "alma": ("short", "plots.ma"), "adx": ("short", "plots.adx"),
    "atr": (
        "short", "plots.atr", "choices.smoothing.RMA", "choices.smoothing.SMA", "choices.smoothing.EMA",
        "choices.smoothing.WMA",
    ),
    "ao": ("short", "plots.ao"),
    "bb": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("short", "plots.mf"),
    "cks": ("inputs.p", "inputs.x", "inputs.q"), "cmo": ("short", "plots.cmo"), "chop": ("short", "plots.chop"),
    "cci": ("short", "plots.cci"), "crsi": ("short", "plots.crsi"), "cc": ("short",), "dpo": ("short",),
    "dmi": ("short", "plots.adx", "plots.plus", "plots.minus"), "dc": ("short",), "dema": ("short", "plots.ma"),
    "eom": ("short", "plots.eom"), "efi": ("short",),
    "fisher": ("bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"), "gmma": ("short",),
    "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"), "kc": ("short",), "kvo": ("short",),
    "kst": ("short", "plots.kst"), "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"),
    "lrslope": ("short",), "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": (
        "name", "short", "plots.macd", "choices.oscType.SMA", "choices.oscType.EMA", "choices.sigType.SMA",
        "choices.sigType.EMA",
    ),
    "mr": ("short", "plots.mr"), "mom": ("plots.mom",), "mfi": ("short", "plots.mf"), "sma": ("short", "plots.ma"),
    "kama": ("short", "plots.ma"), "mac": ("short",), "mad": ("plots.ma1", "plots.ma2"),
    "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": (
        "short", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)", "choices.maType.WMA",
        "choices.maType.VWMA",
    ),
    "psar": ("short",), "pivots": ("choices.type.DM",), "pc": ("short",), "ppo": ("short", "plots.po"),
    "pvt": ("short", "plots.pvt"), "rci": ("short", "plots.rci"), "roc": ("short", "plots.roc"),
    "rsi": ("short", "plots.rsi"), "rvgi": ("short", "plots.rvi"), "rvi": ("short", "plots.rvi"),
    "smi": ("short", "plots.smi"), "smma": ("short", "plots.ma"), "seb": ("short",),
    "stoch": ("plots.k", "plots.d"), "stochrsi": ("inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"),
    "trendstrength": ("short",), "tema": ("short", "plots.ma"), "trix": ("name", "short", "plots.trix"),
    "tsi": ("short",), "uo": ("short", "plots.uo"), "vpfr": ("short",), "vpvr": ("short",),
    "vortex": ("short", "plots.plus", "plots.minus"), "vwap": ("name", "short", "plots.vwap"),
    "vwma": ("name", "short", "plots.ma"), "willr": ("short", "plots.r"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
# The templates whose parameters leave the English order, in the language's order; every other text
# keeps the English order.
KO_REORDERED = {
    "ladder.orderTooltip": ("price", "qty", "type", "side"),
    "ladder.hoverOrder": ("qty", "type", "side"),
    "email.listingDelistedBody1": ("repo", "symbol", "reason"),
    **{f"strategy.rules.{k}": ("expr", "percent", "times", "tf") for k in ("add", "addOtherwise")},
    "strategy.rules.addOwnBars": ("expr", "percent", "times"),
    **{f"strategy.rules.{k}": ("expr", "percent", "tf") for k in ("targetSell", "targetSellOtherwise")},
    "strategy.rules.targetSellOwnBars": ("expr", "percent"),
    **{f"strategy.rules.{k}": ("after", "by", "tf") for k in ("trailAtr", "trailAtrBreakeven")},
    **{f"strategy.rules.{k}": ("after", "by") for k in ("trailTicks", "trailTicksBreakeven")},
    **{f"strategy.activity.{k}": ("left", "value", "target", "op") for k in ("needs", "exitsAt", "isNow")},
    "strategy.versions.results": ("trades", "pnl"),
    "strategy.pending.from": ("time", "version"),
    "strategyTrading.fills.bought": ("symbol", "qty", "price"),
    "strategyTrading.fills.sold": ("symbol", "qty", "price"),
    "chart.crosshairDate": ("year", "month", "day", "weekday"),
    "strategyChat.consent.toWhom": ("model", "provider"),
    **{f"strategyChat.settings.{k}": ("limit", "remaining")
       for k in ("limitValue", "limitDaily", "limitWeekly", "limitMonthly")},
    "journal.greenOf": ("total", "green"),
    "profile.greenOf": ("total", "green"),
    "journal.dayTitle": ("year", "month", "day", "weekday"),
    "profile.dayLabel": ("month", "day", "weekday"),
    "profile.rankLine": ("when", "rank", "trades", "won"),
    "profile.legendLine": ("share", "price", "value"),
    "phone.home.changeSince": ("time", "change"),
    "chat.event.bought": ("handle", "symbol", "qty", "price"),
    "chat.event.sold": ("handle", "symbol", "qty", "price"),
    "chat.event.boughtClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "chat.event.soldClosing": ("handle", "symbol", "qty", "price", "side", "closedQty", "pnl"),
    "phone.order.detail": ("quantity", "side"),
    "phone.order.detailType": ("quantity", "type", "side"),
    "phone.order.detailPrice": ("quantity", "side", "price"),
    "phone.order.detailTypePrice": ("quantity", "type", "side", "price"),
    "phone.sheets.moveOrderTitle": ("symbol", "quantity", "type", "side"),
    "phone.sheets.moveLegTitle": ("symbol", "leg", "quantity", "side"),
    "errors.order.positionLimit": ("symbol", "limit"),
    "ticket.sizeOfMax": ("max", "pct"),
    "ticket.summary": ("symbol", "qty", "price", "kind"),
    "trail.armedWaitingAtr": ("bars", "length"),
    "trail.startsOnBar": ("extreme", "price", "bars"),
    "alerts.bought": ("symbol", "qty"),
    "alerts.sold": ("symbol", "qty"),
    "alerts.order": ("symbol", "qty", "type", "side"),
    "orders.aStopFor": ("size", "quantity"),
    "orders.aTargetFor": ("size", "quantity"),
    "orders.cancelOrderTooltip": ("symbol", "price", "type"),
    "floor.cancelFailed": ("total", "failed", "details"),
    "orders.stopsFor": ("size", "count"),
    "orders.targetsFor": ("size", "count"),
}
# The chip texts that the user completes end in a colon or a question mark and one blank.
KO_CHIP_ENDINGS = {**{f"strategyChat.chips.{k}Text": ": " for k in CHIPS_COMPLETED},
                   "strategyChat.chips.whySkipText": "? ", "strategyChat.chips.whatIfText": "? "}
# A rule sentence names its timeframe last and apart: "({tf} 봉)", its Otherwise form
# "(그 외 부분은 {tf} 봉)"; its OwnBars form names none.
KO_RULE_FORMS = re.compile(r"strategy\.rules\.(skip|score|scoreAscending|weight|enter|exitIf|add|stop|target|"
                           r"targetSell)(Otherwise|OwnBars)?")
KO_RULE_ENDINGS = {None: " ({tf} 봉)", "Otherwise": " (그 외 부분은 {tf} 봉)"}
# Letter case alone tells these English keys apart; Korean gives them one text.
KO_SHARED = (("chart.buy", "chart.buyChip"), ("chart.sell", "chart.sellChip"),
             ("phone.order.buy", "phone.order.buyLower"), ("phone.order.sell", "phone.order.sellLower"))


@language_rule("ko", every_plural_form=True)
def korean_rules(table):
    for t in table.texts():
        m = KO_BARE_PARTICLE.search(t.text)
        if m:
            yield t.says(f"the particle '{m.group(1) or m.group(2)}' after a placeholder is written as a pair,"
                         " such as 을(를)")
        if t.key in KO_CHIP_ENDINGS and not t.text.endswith(KO_CHIP_ENDINGS[t.key]):
            yield t.says(f"a chip text that the user completes ends in \"{KO_CHIP_ENDINGS[t.key]}\"")
        rule = KO_RULE_FORMS.fullmatch(t.key)
        if rule and rule.group(2) == "OwnBars" and "(" in t.text:
            yield t.says("an OwnBars rule sentence names no timeframe")
        elif rule and rule.group(2) != "OwnBars":
            ending = KO_RULE_ENDINGS[rule.group(2)]
            if not re.search(re.escape(ending) + r"(,|$)", t.text):
                yield t.says(f'a rule sentence names its timeframe last, as "{ending.strip()}"')
    yield from sides(table, buy="매수", sell="매도", lower="내리", higher="올리")
    for within, keys in KO_ENGLISH_KEPT.items():
        yield from english_exactly_where_listed(table, keys, within=within)
    studies = {f"studies.{s}.{item}" for s, items in KO_STUDIES_KEPT.items() for item in items}
    yield from english_exactly_where_listed(table, studies, within=("studies",))
    yield from parameters_ordered_as_listed(table, KO_REORDERED, within=None)
    yield from shared_texts(table, KO_SHARED)


# --- da (Danish) ---------------------------------------------------------------------------------
# The genitive without an apostrophe and informal address (du, not De).
DA_PATTERNS = [
    (r"\w['\u2019]s\b", "a genitive with an apostrophe (Danish adds s directly)"),
    (r"(?<=[a-z\u00e6\u00f8\u00e5,;:] )(?:De|Dem|Deres)\b", "formal address (De, Dem, Deres): the user is addressed as du"),
]


# Keys that give one Danish text.
DA_SHARED = (("bottomPane.waitingForAccount", "accountStrip.waiting"), ("trail.distance", "trail.trailBy"),
             ("ticket.oneMore", "ticket.quickQty.oneMore"), ("ticket.buy", "ticket.source.bid"))

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
DA_ENGLISH_KEPT = (
    # Shell, entry screens, refusals and common words.
    (("common", "username", "landing", "consent", "legal", "signIn", "shell", "errors", "status",
      "workspace", "pushPrompt", "macStatus", "macWindow", "macMenu", "update"),
     "common.ok common.zld shell.nav.journal workspace.chat macWindow.title"),
    # Settings and appearance.
    (("settings", "appearance"),
     "settings.language.system appearance.mode.system appearance.textSize.standard settings.chat.title "
     "settings.notifications.strategy settings.admin.title"),
    # E-mails, push notifications and voice lines: three rows of values alone.
    (("email", "push", "voice"),
     "push.mentionBody email.tradeRow email.tradeResult"),
    # Phone layout.
    (("phone",),
     "phone.takeProfit phone.stopLoss phone.lists.journal phone.home.journal phone.trade.chat "
     "phone.order.limit phone.order.stop phone.order.limitLower phone.order.stopLower "
     "phone.order.stopLossLower phone.order.takeProfitLower phone.orders.type phone.position.brackets "
     "phone.connection.withReason phone.order.detail phone.order.detailType phone.order.detailPrice "
     "phone.order.detailTypePrice phone.orders.legTitle phone.orders.countBySymbol phone.trades.dayTime"),
    # Market panels.
    (("floor", "book", "quote", "watchlist", "search", "accountStrip", "bottomPane", "ladder", "category"),
     "floor.orderType.limit ladder.typeLimit floor.orderType.stop ladder.typeStop ladder.stopShort "
     "ladder.limitShort watchlist.symbol book.total search.ctrlKey category.runtimes category.frameworks "
     "category.ai floor.cancelFailedOne quote.change quote.dataCredit search.shortcut bottomPane.tabCount "
     "ladder.atPrice ladder.stopMark ladder.takeProfitMark ladder.stopLossMark ladder.hoverOrder"),
    # Alerts.
    (("alerts",),
     "alerts.listSeparator alerts.typeLimit alerts.typeStop alerts.withPnl alerts.pnlClause alerts.byBot "
     "alerts.symbolPosition alerts.order alerts.orderAt"),
    # Orders, positions and trades.
    (("orders", "positions", "trades"),
     "orders.symbol positions.symbol trades.symbol orders.side positions.side trades.side orders.type "
     "orders.status orders.typeLimit orders.typeStop orders.typeLimitInline orders.typeStopInline "
     "positions.takeProfit positions.stopLoss orders.stopsFor orders.symbolCount positions.ticksShort "
     "positions.atrNow"),
    # Order ticket and trailing stop.
    (("ticket", "trail"),
     "ticket.kind.limit ticket.kind.stop ticket.exits ticket.quickQty.clear trail.distanceTicks "
     "trail.distanceAtr trail.suffixTicks trail.suffixAtr trail.suffixTimes trail.suffixBars ticket.summary "
     "trail.ticksShort trail.atrTimes trail.atrOfBars trail.atrTimesOf trail.description trail.ticksWorth "
     "trail.pointsWorth trail.problemSentence trail.ticks"),
    # Chart.
    (("chart",),
     "chart.types.bars chart.types.tpo chart.types.heikinAshi chart.types.renko chart.types.lineBreak "
     "chart.types.kagi chart.types.pointAndFigure chart.footprint.delta chart.footprint.total "
     "chart.orderTypes.limit chart.orderTypes.stop chart.ohlc.high chart.ohlc.low chart.volume "
     "chart.compactUnits.thousand chart.compactUnits.million chart.compactUnits.billion "
     "chart.compactUnits.trillion chart.interval.sections.ticks chart.interval.sections.ranges "
     "chart.indicators.plotStyles.histogram chart.trail chart.takeProfit chart.stopLoss chart.live "
     "chart.interval.tooltip chart.interval.count chart.interval.type chart.indicators.symbolHint "
     "chart.range.days chart.range.months chart.indicators.widthPx chart.interval.ticks chart.interval.ranges"),
    # Rule sentences and function descriptions.
    (("strategy.rules", "strategy.functions"),
     "strategy.functions.ta_cci strategy.functions.ta_mfi strategy.functions.ta_obv "
     "strategy.functions.ta_supertrend strategy.functions.ta_wpr strategy.functions.ta_dmi "
     "strategy.rules.unknown"),
    # Bot activity and the bot's day.
    (("strategy.activity", "strategy.today"),
     "strategy.activity.separator strategy.activity.listComma strategy.today.replay.live "
     "strategy.today.replay.slippage strategy.today.other strategy.activity.stateWhy"),
    # Journal and heatmap.
    (("journal", "heatmap"),
     "journal.title journal.columns.symbol journal.columns.side journal.thousands journal.lot journal.sizeAt "
     "heatmap.below heatmap.above"),
    # Strategy pages.
    (("strategy:own", "strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit",
      "strategy.panel", "strategy.sections", "strategy.tabs", "strategy.backtest", "strategy.trades",
      "strategy.versions", "strategy.phone", "strategy.pending", "strategy.apply"),
     "strategy.title strategy.start strategy.pause strategy.stop strategy.tabs.backtest strategy.backtest.run "
     "strategy.phone.backtest strategy.backtest.sweep strategy.phone.chat strategy.version strategy.nextTarget "
     "strategy.nextStop strategy.backtest.range strategy.pending.of"),
    # Strategy editor and bot trading.
    (("strategyEditor", "strategyTrading"),
     "strategyTrading.botTag strategyTrading.journal.botFilter strategyTrading.explain.columns.score "
     "strategyEditor.kinds.input strategyEditor.kinds.let strategyTrading.fills.stop "
     "strategyTrading.journal.bot strategyTrading.explain.version"),
    # Ranks, profiles and the rivals page.
    (("ranks", "profile", "rivalsPage"),
     "ranks.column.trader profile.dayTrades profile.thousands"),
    # AI assistant.
    (("strategyChat",),
     "strategyChat.send strategyChat.stop strategyChat.proposal.start strategyChat.settings.connection "
     "strategyChat.settings.model strategyChat.connect.keyHint"),
    # Floor chat, listings and rival groups.
    (("chat", "listing", "rivals"),
     "chat.send listing.ticker rivals.metaFrameworks rivals.caches chat.online"),
)
DA_STUDIES_ENGLISH = study_keys(
    "ac (name, short; plots: ac); asi (short; plots: asi); advdec (name, short; plots: ad); "
    "alma (name, short; inputs: sigma; plots: ma); aroon (name, short); adx (short; plots: adx); "
    "atr (name, short; plots: atr; choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); "
    "bop (name, short; plots: bop); bb (short; inputs: mult; plots: basis; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short; inputs: mult); bbw (short; "
    "inputs: mult); cmf (name, short; plots: mf); chaikinvol (plots: chv); cks (name, short; "
    "inputs: p, x, q); cmo (short; plots: cmo); chopzone (name, short; plots: zone); chop (short; "
    "plots: chop); cci (name, short; plots: cci); crsi (name, short; plots: crsi); corrlog (inputs: symbol); "
    "cc (short; inputs: symbol); dpo (name, short; plots: dpo); dmi (short; plots: adx, plus, minus); "
    "dc (short; plots: basis); dema (short; plots: ma); eom (name, short; inputs: divisor; plots: eom); "
    "efi (short; plots: efi); env (name, short; plots: basis); fisher (name, short; plots: fisher, trigger; "
    "bands: l150, l075, l0, m075, m150); gmma (name, short); hv (short; plots: hv); hma (short; plots: ma); "
    "ichimoku (short; inputs: displacement; plots: lagging, leadA, leadB); kc (short; plots: basis; "
    "choices.bandsStyle: `Average True Range`, `True Range`); kvo (short; plots: signal); kst (name, short; "
    "plots: kst, signal); lsma (short; plots: ma); lrc (short; plots: ma); lrslope (short); "
    "ma_ema_cross (plots: short, long); macd (name, short; plots: hist, macd, signal; "
    "choices.oscType: SMA, EMA; choices.sigType: SMA, EMA); mr (short; plots: mr); mgd (name, short; "
    "plots: ma); mom (name, short; plots: mom); mfi (name, short; plots: mf); sma (short; plots: ma); "
    "kama (short; plots: ma); mac (short); mad (plots: ma1, ma2); ema (short; plots: ma); mah (short; "
    "plots: ma); mam (plots: ma1, ma2, ma3, ma4, ma5, ma6); mat (plots: ma1, ma2, ma3); wma (short; "
    "plots: ma); netvol (plots: nv); obv (name, short; inputs: bbMult; plots: obv; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); psar (short; inputs: start); pivots (short; "
    "inputs: type; choices.type: Fibonacci, Woodie, DM, Camarilla; choices.timeframe: Auto); pc (short); "
    "ppo (short; plots: po); pvt (name, short; plots: pvt); rci (short; plots: rci); roc (short; "
    "plots: roc); ratio (inputs: symbol); rsi (short; plots: rsi); rvgi (name, short; plots: rvi, signal); "
    "rvi (short; plots: rvi); smi (short; plots: smi, signal); smma (short; plots: ma); spread (name, short; "
    "inputs: symbol; plots: spread); stdev (plots: stdev); stderr (plots: stderr); seb (short); "
    "stoch (short; plots: k, d); stochrsi (short; inputs: smoothK, smoothD; plots: k, d); "
    "supertrend (name, short); trendstrength (short); tema (short; plots: ma); trix (name, short; "
    "plots: trix); tsi (name, short; plots: tsi, signal); uo (name, short; plots: uo); volcc (plots: vol); "
    "volindex (plots: vi); volohlc (plots: vol); volztcc (plots: vol); vol (short); vpfr (short; "
    "choices.volume: Total, Delta); vpvr (short; choices.volume: Total, Delta); vortex (short; "
    "plots: plus, minus); vwap (name, short; plots: vwap; choices.anchor: Session); vwma (name, short; "
    "plots: ma); willr (name, short; plots: r); alligator (name, short); zigzag (name, short); "
    "sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
DA_PARAMETER_ORDERS = {
    "errors.order.positionLimit": ("limit", "symbol"),
    "strategy.activity.needs": ("left", "value", "op", "target"),
    "strategy.activity.exitsAt": ("left", "value", "op", "target"),
    "strategy.activity.isNow": ("left", "value", "op", "target"),
    "profile.rankLine": ("rank", "when", "trades", "won"), "profile.legendLine": ("share", "value", "price"),
    "ranks.span.yourDayTime": ("span", "weekday", "time"), "strategyEditor.at": ("line", "col"),
    "ladder.hoverInfo": ("price", "traded", "exit"), "trail.summary": ("start", "trail", "step", "when"),
}


@language_rule("da", every_plural_form=True)
def danish_rules(table):
    for t in table.texts():
        yield from matching(t, DA_PATTERNS)
    yield from sides(table, buy="køb", sell="sælg", lower="lavere", higher="højere")
    yield from shared_texts(table, DA_SHARED)
    yield from english_where_lists_say(table, DA_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, DA_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, DA_PARAMETER_ORDERS)


# --- fi (Finnish) --------------------------------------------------------------------------------
# A case ending on a numeral or an abbreviation after a colon ("10:een", "UTC:sta", never "10een").
FI_PATTERNS = [
    (r"\d[a-z\u00e4\u00f6]|(?<![A-Za-z])[A-Z]{2,}[a-z\u00e4\u00f6]",
     "a case ending glued to a numeral or an abbreviation (Finnish puts a colon before it)"),
]


# Keys that give one Finnish text.
FI_SHARED = (("ticket.units", "ticket.quickQty.quantity"), ("ticket.oneFewer", "ticket.quickQty.oneLess"),
             ("ticket.oneMore", "ticket.quickQty.oneMore"), ("trail.trailing", "trail.ok"),
             ("trail.distance", "trail.trailBy"), ("errors.trailRefused", "trail.pausedDefault"))

# The texts that stay as in English, area by area, with the namespaces each list covers
# ("strategy:own": the strategy namespace's own texts), and the study texts that do.
FI_ENGLISH_KEPT = (
    # Settings, account, journal, ranks, profile, sign-in and shell: the rows noted as in English and four
    # templates of values and signs.
    (("common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
      "username", "landing", "consent", "legal", "signIn", "shell"),
     "common.ok common.zld settings.chat.title journal.sizeAt heatmap.below heatmap.above profile.dayTrades"),
    # Chat, refusals, floor, order ticket and trailing stop: the rows noted as in English and the templates
    # of values, signs and units.
    (("chat", "errors", "floor", "ticket", "trail"),
     "floor.orderType.stop ticket.kind.stop ticket.quickQty.clear trail.distanceAtr trail.suffixTicks "
     "trail.suffixAtr trail.suffixTimes trail.description floor.cancelFailedOne trail.ticksShort "
     "ticket.summary trail.atrTimes trail.atrOfBars trail.atrTimesOf trail.ticksWorth trail.pointsWorth "
     "trail.problemSentence"),
    # Alerts, account tables, listings and market panels: the list of the area, two rows that keep an English
    # term or abbreviation, and the templates of values and signs.
    (("alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders", "positions", "category",
      "listing", "quote", "watchlist", "workspace", "book", "search", "ladder"),
     "alerts.listSeparator alerts.typeStop orders.typeStopInline ladder.typeStop orders.typeStop category.ai "
     "workspace.chat search.ctrlKey positions.stopLoss ladder.stopShort alerts.withPnl alerts.symbolPosition "
     "alerts.order alerts.orderAt alerts.pnlClause bottomPane.tabCount orders.symbolCount positions.ticksShort "
     "positions.atrNow quote.change search.shortcut ladder.atPrice ladder.stopMark ladder.takeProfitMark "
     "ladder.stopLossMark ladder.hoverOrder"),
    # Phone layout.
    (("phone",),
     "phone.stopLoss phone.order.stop phone.order.stopLower phone.order.stopLossLower phone.position.brackets "
     "phone.trade.chat phone.connection.withReason phone.order.detail phone.order.detailType "
     "phone.order.detailPrice phone.order.detailTypePrice phone.orders.legTitle phone.orders.countBySymbol "
     "phone.trades.dayTime"),
    # Strategy page, rules and functions.
    (("strategy:own", "strategy.closed", "strategy.state", "strategy.stopDialog", "strategy.firstVisit",
      "strategy.panel", "strategy.sections", "strategy.rules", "strategy.functions"),
     "strategy.version strategy.nextTarget strategy.nextStop strategy.rules.unknown "
     "strategy.functions.ta_supertrend strategy.functions.ta_wpr"),
    # Backtests, bot activity, bot trading and strategy editor.
    (("strategy.tabs", "strategy.backtest", "strategy.today", "strategy.trades", "strategy.versions",
      "strategy.phone", "strategy.activity", "strategy.pending", "strategy.apply", "strategyTrading",
      "strategyEditor"),
     "strategyEditor.kinds.let strategy.phone.chat strategy.activity.separator strategy.activity.listComma "
     "strategy.today.other strategy.activity.stateWhy strategy.pending.of strategy.backtest.range "
     "strategyTrading.fills.stop"),
    # AI strategy assistant.
    (("strategyChat",),
     "strategyChat.settings.connection strategyChat.connect.keyHint"),
    # Push, e-mail, desktop status item, windows, menus and update.
    (("push", "pushPrompt", "email", "macStatus", "macWindow", "macMenu", "update"),
     "push.mentionBody email.tradeResult macWindow.title email.tradeRow"),
    # Chart.
    (("chart",),
     "chart.types.tpo chart.types.heikinAshi chart.types.renko chart.types.lineBreak chart.types.kagi "
     "chart.types.pointAndFigure chart.takeProfit chart.stopLoss chart.orderTypes.stop chart.footprint.delta "
     "chart.live chart.compactUnits.million"),
)
FI_STUDIES_ENGLISH = study_keys(
    "ac (name, short; plots: ac); asi (name, short; plots: asi); advdec (short); alma (short; inputs: sigma; "
    "plots: ma); aroon (name, short); adx (name, short; plots: adx); atr (name, short; plots: atr; "
    "choices.smoothing: RMA, SMA, EMA, WMA); ao (name, short; plots: ao); bop (name, short); bb (short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); bbpb (short); bbw (short); cmf (name, short; "
    "plots: mf); cks (name, short; inputs: p, x, q); cmo (name, short; plots: cmo); chopzone (name, short); "
    "chop (name, short; plots: chop); cci (name, short; plots: cci); crsi (name, short; plots: crsi); "
    "cc (short); dpo (name, short; plots: dpo); dmi (name, short; plots: adx, plus, minus); dc (short); "
    "dema (short; plots: ma); eom (name, short; plots: eom); efi (short); fisher (short; plots: fisher; "
    "bands: l150, l075, l0, m075, m150); gmma (short); hv (short; plots: hv); hma (short; plots: ma); "
    "ichimoku (short); kc (short; choices.bandsStyle: `Average True Range`, `True Range`); kvo (short); "
    "kst (name, short; plots: kst); lsma (short; plots: ma); lrc (short; plots: ma); lrslope (short); "
    "ma_ema_cross (plots: short, long); macd (name, short; plots: macd; choices.oscType: SMA, EMA; "
    "choices.sigType: SMA, EMA); mr (short; plots: mr); massindex (name, short; plots: mi); "
    "mgd (name, short; plots: ma); mom (name, short; plots: mom); mfi (name, short; plots: mf); sma (short; "
    "plots: ma); kama (short; plots: ma); mac (short); mad (plots: ma1, ma2); ema (short; plots: ma); "
    "mah (short; plots: ma); mam (plots: ma1, ma2, ma3, ma4, ma5, ma6); mat (plots: ma1, ma2, ma3); "
    "wma (short; plots: ma); netvol (plots: nv); obv (name, short; "
    "choices.maType: SMA, EMA, `SMMA (RMA)`, WMA, VWMA); psar (name, short; plots: sar); "
    "pivots (choices.type: Fibonacci, Woodie, DM, Camarilla); pc (short); ppo (short; plots: po); "
    "pvt (name, short; plots: pvt); rci (name, short; plots: rci); roc (short; plots: roc); rsi (short; "
    "plots: rsi); rvgi (name, short; plots: rvi); rvi (name, short; plots: rvi); smi (short; plots: smi); "
    "smma (short; plots: ma); seb (short); stoch (short; plots: k, d); stochrsi (short; "
    "inputs: smoothK, smoothD; plots: k, d); supertrend (name, short); trendstrength (short); tema (short; "
    "plots: ma); trix (name, short; plots: trix); tsi (name, short; plots: tsi); uo (name, short; "
    "plots: uo); vpfr (short; choices.volume: Delta); vpvr (short; choices.volume: Delta); vortex (short; "
    "plots: plus, minus); vwap (name, short; plots: vwap); vwma (name, short; plots: ma); "
    "willr (name, short; plots: r); alligator (name, short); zigzag (name, short); "
    "sources (hl2, hlc3, ohlc4, hlcc4)"
)
# The templates whose parameters stand in an order of their own (or in an order that the language
# names), and the namespaces whose other texts keep the order of the English text.
FI_PARAMETER_ORDERS = {
    "errors.order.positionLimit": ("symbol", "limit"),
}
FI_ENGLISH_ORDER = (
    "common", "settings", "appearance", "journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks",
    "username", "landing", "consent", "legal", "signIn", "shell", "chat", "errors", "floor", "ticket", "trail",
    "alerts", "status", "bottomPane", "accountStrip", "voice", "trades", "orders", "positions", "category",
    "listing", "quote", "watchlist", "workspace", "book", "search", "ladder", "phone", "strategy",
    "strategyTrading", "strategyEditor", "strategyChat", "push", "pushPrompt", "email", "macStatus",
    "macWindow", "macMenu", "update", "chart",
)


@language_rule("fi", every_plural_form=True)
def finnish_rules(table):
    for t in table.texts():
        yield from matching(t, FI_PATTERNS)
    yield from sides(table, buy="osta|osto", sell="myy|myynti", lower="alemmas", higher="ylemmäs")
    yield from shared_texts(table, FI_SHARED)
    yield from english_where_lists_say(table, FI_ENGLISH_KEPT)
    yield from english_exactly_where_listed(table, FI_STUDIES_ENGLISH, within=("studies",))
    yield from parameters_ordered_as_listed(table, FI_PARAMETER_ORDERS, within=FI_ENGLISH_ORDER)


# --- nb (Norwegian Bokmål) -----------------------------------------------------------------------
# A blank before a trailing ellipsis ("Laster inn …"; the menu item "Innstillinger…" and the key
# prefix "sk-or-…" are written without one).
NORWEGIAN_TIGHT_ELLIPSIS = {"macMenu.settings", "strategyChat.connect.keyHint"}
# The texts that stay English, list by list with the namespaces each list covers: a text of those
# namespaces reads as in English exactly when its list names it.
NB_SHELL_NAMESPACES = ("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn",
                       "shell", "pushPrompt", "macStatus", "macWindow", "macMenu", "update")
NB_SHELL_ENGLISH = {
    "common.ok", "common.zld", "settings.language.system", "settings.chat.title", "settings.notifications.strategy",
    "settings.admin.title", "appearance.mode.system", "appearance.textSize.standard", "shell.nav.journal",
    "macWindow.title",
}
NB_FLOOR_NAMESPACES = ("floor", "ticket", "trail", "alerts", "status", "bottomPane", "accountStrip")
NB_FLOOR_ENGLISH = {
    "floor.cancelFailedOne", "floor.orderType.limit", "ticket.kind.limit", "ticket.summary", "ticket.quickQty.clear",
    "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description", "trail.ticks",
    "trail.ticksWorth", "trail.pointsWorth", "trail.trailing", "trail.phase.trailing", "trail.distanceTicks",
    "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes", "trail.problemSentence",
    "alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.listSeparator", "alerts.order",
    "alerts.orderAt", "alerts.typeLimit", "alerts.pnlClause", "bottomPane.tabCount",
}
NB_PANEL_NAMESPACES = ("errors", "trades", "orders", "positions", "quote", "watchlist", "workspace", "book", "search",
                       "heatmap")
NB_PANEL_ENGLISH = {
    "heatmap.below", "heatmap.above", "trades.symbol", "trades.side", "orders.symbol", "orders.side", "orders.type",
    "orders.status", "orders.typeLimit", "orders.typeLimitInline", "orders.symbolCount", "positions.symbol",
    "positions.side", "positions.takeProfit", "positions.stopLoss", "positions.ticksShort", "positions.atrNow",
    "quote.change", "quote.dataCredit", "watchlist.symbol", "workspace.chat", "search.ctrlKey", "search.shortcut",
}
NB_BY_KEY_NAMESPACES = ("email", "push", "voice", "ladder", "category", "rivals")
NB_BY_KEY_ENGLISH = {
    "category.ai", "ladder.flat", "ladder.atPrice", "ladder.stopMark", "ladder.typeLimit", "ladder.takeProfitMark",
    "ladder.stopLossMark", "ladder.hoverOrder", "ladder.stopShort", "ladder.limitShort", "push.mentionBody",
    "email.tradeRow", "email.tradeResult",
}
NB_CHART_ENGLISH = {
    "chart.types.heikinAshi", "chart.types.renko", "chart.types.lineBreak", "chart.types.kagi",
    "chart.types.pointAndFigure", "chart.footprint.delta", "chart.orderTypes.limit", "chart.trail", "chart.takeProfit",
    "chart.stopLoss", "chart.ohlc.high", "chart.ohlc.low", "chart.volume", "chart.compactUnits.million",
    "chart.range.days", "chart.range.months", "chart.interval.type", "chart.interval.sections.ticks",
    "chart.interval.ticks", "chart.indicators.widthPx", "chart.indicators.plotStyles.histogram",
    "chart.indicators.symbolHint",
}
NB_PHONE_ENGLISH = {
    "phone.takeProfit", "phone.stopLoss", "phone.connection.withReason", "phone.lists.journal", "phone.home.journal",
    "phone.trade.chat", "phone.order.limit", "phone.order.limitLower", "phone.order.stopLossLower",
    "phone.order.takeProfitLower", "phone.order.detail", "phone.order.detailType", "phone.order.detailPrice",
    "phone.order.detailTypePrice", "phone.orders.legTitle", "phone.orders.countBySymbol", "phone.orders.type",
    "phone.position.brackets", "phone.trades.dayTime",
}
NB_COMMUNITY_NAMESPACES = ("chat", "listing", "journal", "profile", "ranks", "rivalsPage")
NB_COMMUNITY_ENGLISH = {
    "journal.title", "journal.columns.symbol", "journal.columns.side", "ranks.column.trader", "chat.send",
    "listing.ticker", "journal.thousands", "journal.millions", "profile.thousands", "profile.millions", "journal.lot",
    "journal.sizeAt", "profile.dayTrades",
}
# The strategy namespace has two lists: one of its rules, activity, today and backtest texts, one of
# the rest (the pages and the function descriptions); together they cover the namespace.
NB_STRATEGY_RULES_ENGLISH = {
    "strategy.rules.unknown", "strategy.backtest.run", "strategy.backtest.range", "strategy.today.other",
    "strategy.today.replay.live", "strategy.today.replay.replay", "strategy.today.replay.gap",
    "strategy.today.replay.slippage", "strategy.activity.separator", "strategy.activity.stateWhy",
    "strategy.activity.listComma",
}
NB_STRATEGY_PAGES_ENGLISH = {
    "strategy.title", "strategy.version", "strategy.start", "strategy.pause", "strategy.functions.ta_cci",
    "strategy.functions.ta_mfi", "strategy.functions.ta_obv", "strategy.functions.ta_supertrend",
    "strategy.functions.ta_wpr", "strategy.tabs.backtest", "strategy.nextTarget", "strategy.nextStop",
    "strategy.phone.backtest", "strategy.phone.chat", "strategy.pending.of",
}
NB_ASSISTANT_NAMESPACES = ("strategyChat", "strategyTrading", "strategyEditor")
NB_ASSISTANT_ENGLISH = {
    "strategyTrading.botTag", "strategyTrading.journal.botFilter", "strategyTrading.journal.bot",
    "strategyEditor.kinds.let", "strategyChat.send", "strategyChat.connect.keyHint", "strategyChat.settings.connection",
}
# The study texts that stay English (259), by study; an item that names a choice input names each of
# its values.
NB_STUDIES_ENGLISH = {
    "ac": ("name", "short", "plots.ac"), "asi": ("name", "short", "plots.asi"), "advdec": ("short",),
    "alma": ("name", "short", "inputs.sigma", "plots.ma"), "aroon": ("name", "short"),
    "adx": ("name", "short", "plots.adx"), "atr": ("name", "short", "plots.atr", "choices.smoothing"),
    "ao": ("name", "short", "plots.ao"), "bop": ("name", "short"), "bb": ("short", "plots.basis", "choices.maType"),
    "bbpb": ("short",), "bbw": ("short",), "cmf": ("name", "short", "plots.mf"),
    "cks": ("name", "short", "inputs.p", "inputs.x", "inputs.q"), "cmo": ("short", "plots.cmo"),
    "chopzone": ("name", "short"), "chop": ("name", "short", "plots.chop"), "cci": ("name", "short", "plots.cci"),
    "crsi": ("name", "short", "plots.crsi"), "corrlog": ("inputs.symbol",), "cc": ("short", "inputs.symbol"),
    "dpo": ("name", "short", "plots.dpo"), "dmi": ("name", "short", "plots.adx", "plots.plus", "plots.minus"),
    "dc": ("short", "plots.basis"), "dema": ("short", "plots.ma"),
    "eom": ("name", "short", "inputs.divisor", "plots.eom"), "efi": ("name", "short", "plots.efi"),
    "env": ("plots.basis",),
    "fisher": ("name", "short", "plots.fisher", "bands.l150", "bands.l075", "bands.l0", "bands.m075", "bands.m150"),
    "gmma": ("name", "short"), "hv": ("short", "plots.hv"), "hma": ("short", "plots.ma"),
    "ichimoku": ("short", "inputs.spanB", "inputs.displacement", "plots.lagging", "plots.leadA", "plots.leadB"),
    "kc": ("short", "plots.basis", "choices.bandsStyle.Average True Range", "choices.bandsStyle.True Range"),
    "kvo": ("short", "plots.signal"), "kst": ("name", "short", "plots.kst", "plots.signal"),
    "lsma": ("short", "plots.ma"), "lrc": ("short", "plots.ma"), "lrslope": ("short",),
    "ma_ema_cross": ("plots.short", "plots.long"),
    "macd": ("name", "short", "plots.hist", "plots.macd", "plots.signal", "choices.oscType", "choices.sigType"),
    "mr": ("short", "plots.mr"), "mgd": ("name", "short", "plots.ma"), "mom": ("name", "short", "plots.mom"),
    "mfi": ("name", "short", "plots.mf"), "sma": ("short", "plots.ma"), "kama": ("short", "plots.ma"),
    "mac": ("short",), "mad": ("plots.ma1", "plots.ma2"), "ema": ("short", "plots.ma"), "mah": ("short", "plots.ma"),
    "mam": ("plots.ma1", "plots.ma2", "plots.ma3", "plots.ma4", "plots.ma5", "plots.ma6"),
    "mat": ("plots.ma1", "plots.ma2", "plots.ma3"), "wma": ("short", "plots.ma"), "netvol": ("plots.nv",),
    "obv": ("name", "short", "plots.obv", "choices.maType.SMA", "choices.maType.EMA", "choices.maType.SMMA (RMA)",
            "choices.maType.WMA", "choices.maType.VWMA"),
    "psar": ("name", "short", "inputs.start", "plots.sar"),
    "pivots": ("inputs.type", "choices.type.Fibonacci", "choices.type.Woodie", "choices.type.DM",
               "choices.type.Camarilla", "choices.timeframe.Auto"),
    "pc": ("short",), "ppo": ("short", "plots.po"), "pvt": ("name", "short", "plots.pvt"),
    "rci": ("name", "short", "plots.rci"), "roc": ("short", "plots.roc"), "ratio": ("inputs.symbol",),
    "rsi": ("name", "short", "plots.rsi"), "rvgi": ("name", "short", "plots.rvi", "plots.signal"),
    "rvi": ("name", "short", "plots.rvi"), "smi": ("name", "short", "plots.osc", "plots.smi", "plots.signal"),
    "smma": ("short", "plots.ma"), "spread": ("name", "short", "inputs.symbol", "plots.spread"), "seb": ("short",),
    "stoch": ("plots.k", "plots.d"), "stochrsi": ("inputs.smoothK", "inputs.smoothD", "plots.k", "plots.d"),
    "supertrend": ("name", "short"), "trendstrength": ("short",), "tema": ("short", "plots.ma"),
    "trix": ("name", "short", "plots.trix"), "tsi": ("name", "short", "plots.tsi", "plots.signal"),
    "uo": ("name", "short", "plots.uo"), "vol": ("short",), "vpfr": ("short", "choices.volume.Delta"),
    "vpvr": ("short", "choices.volume.Delta"), "vortex": ("short", "plots.plus", "plots.minus"),
    "vwap": ("name", "short", "plots.vwap"), "vwma": ("name", "short", "plots.ma"),
    "willr": ("name", "short", "plots.r"), "alligator": ("name", "short"), "zigzag": ("name", "short"),
    "sources": ("hl2", "hlc3", "ohlc4", "hlcc4"),
}
NB_ENGLISH_LISTS = (
    (NB_SHELL_ENGLISH, NB_SHELL_NAMESPACES), (NB_FLOOR_ENGLISH, NB_FLOOR_NAMESPACES),
    (NB_PANEL_ENGLISH, NB_PANEL_NAMESPACES), (NB_BY_KEY_ENGLISH, NB_BY_KEY_NAMESPACES),
    (NB_CHART_ENGLISH, ("chart",)), (NB_PHONE_ENGLISH, ("phone",)), (NB_COMMUNITY_ENGLISH, NB_COMMUNITY_NAMESPACES),
    (NB_STRATEGY_RULES_ENGLISH | NB_STRATEGY_PAGES_ENGLISH, ("strategy",)),
    (NB_ASSISTANT_ENGLISH, NB_ASSISTANT_NAMESPACES),
)
# One text alone puts its parameters in another order than English; the other texts keep the English
# order (the chart texts are free in this).
NB_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price")}
NB_ENGLISH_ORDER = (NB_SHELL_NAMESPACES + NB_FLOOR_NAMESPACES + NB_PANEL_NAMESPACES + NB_BY_KEY_NAMESPACES
                    + ("phone", "strategy") + NB_COMMUNITY_NAMESPACES + NB_ASSISTANT_NAMESPACES)


def norwegian_study_english(schema):
    return keys_under(schema, [f"studies.{study}.{item}" for study, items in NB_STUDIES_ENGLISH.items()
                               for item in items])


@language_rule("nb", every_plural_form=True)
def norwegian_rules(table):
    for t in table.texts():
        if t.key not in NORWEGIAN_TIGHT_ELLIPSIS and re.search(r"[^\s]\u2026$", t.text):
            yield t.says("a trailing ellipsis without a blank before it")
    yield from sides(table, buy="kjøp", sell="selg", lower="lavere", higher="høyere")
    for keys, namespaces in NB_ENGLISH_LISTS:
        yield from english_exactly_where_listed(table, keys, within=namespaces)
    yield from english_exactly_where_listed(table, norwegian_study_english(table.schema), within=("studies",))
    yield from parameters_ordered_as_listed(table, NB_REORDERED, within=NB_ENGLISH_ORDER)


# --- pt (Portuguese, Brazil) ---------------------------------------------------------------------
# "você" and Brazilian words (no "tu", "teu", "utilizador", "ecrã", "telemóvel", "registo").
PT_PATTERNS = [
    (r"(?i)\b(?:tu|teu|tua|teus|tuas|contigo)\b", "the address is você, never tu"),
    (r"(?i)\b(?:utilizador\w*|ecr\u00e3|telem\u00f3ve\w*|registo\w*)",
     "a European Portuguese word where Brazilian Portuguese is written"),
]


# Keys that give one Portuguese text.
PT_SHARED = (("floor.extraStop", "orders.extraStopWarning"), ("floor.extraTarget", "orders.extraTargetWarning"),
             ("ticket.oneFewer", "ticket.quickQty.oneLess"), ("trail.distance", "trail.trailBy"),
             ("settings.admin.saveFailed", "settings.chat.saveFailed", "settings.emails.saveFailed",
              "settings.notifications.saveFailed"),
             ("settings.language.system", "appearance.mode.system"),
             ("strategyChat.title", "strategyChat.settings.title"),
             ("strategyChat.connect.connect", "strategyChat.settings.connect"))
# A study's input, plot and band labels: one written wholly in capitals, digits and signs (an
# abbreviation) stays the English text, with "MA" written "MM"; labels of one English text read alike.
STUDY_LABEL = re.compile(r"studies\.[^.]+\.(?:inputs|plots|bands)\.")


def portuguese_study_labels(table):
    labels = {}
    for t in table.texts():
        if t.base is None or not STUDY_LABEL.match(t.key):
            continue
        if not re.search(r"[a-z]", t.base):
            wanted = re.sub(r"\bMA\b", "MM", t.base)
            if t.text != wanted:
                yield t.says(f'an abbreviation stays as in English: "{wanted}"')
        labels.setdefault(t.base, []).append(t)
    for base, ts in labels.items():
        most = max(sorted({t.text for t in ts}), key=[t.text for t in ts].count)
        for t in ts:
            if t.text != most:
                yield t.says(f'every label "{base}" reads alike, here "{most}"')


# The texts that stay English, list by list with the namespaces each list covers: a text of those
# namespaces reads as in English exactly when its list names it.
PT_PANEL_NAMESPACES = ("common", "landing", "consent", "legal", "signIn", "username", "update", "shell", "status",
                       "bottomPane", "accountStrip", "quote", "watchlist", "workspace", "book", "search", "macStatus",
                       "macWindow", "macMenu")
PT_PANEL_ENGLISH = {
    "common.ok", "common.zld", "bottomPane.tabCount", "quote.change", "quote.spread", "quote.volume",
    "workspace.chat", "book.total", "search.ctrlKey", "search.shortcut", "macWindow.title",
}
# The strategy namespace has three lists, of the bot page, of the rules and function descriptions and
# of the backtest, today and activity texts; together they cover the namespace.
PT_BOT_PAGE_ENGLISH = {
    "strategy.version", "strategy.nextTarget", "strategy.nextStop", "strategy.pending.of", "strategy.tabs.backtest",
    "strategy.phone.backtest", "strategy.phone.chat",
}
PT_RULES_ENGLISH = {"strategy.rules.unknown", "strategy.functions.ta_supertrend", "strategy.functions.ta_wpr"}
PT_BACKTEST_ENGLISH = {
    "strategy.backtest.run", "strategy.backtest.range", "strategy.today.other", "strategy.today.replay.replay",
    "strategy.today.replay.slippage", "strategy.activity.separator", "strategy.activity.stateWhy",
    "strategy.activity.listComma",
}
PT_ASSISTANT_NAMESPACES = ("strategyChat", "strategyTrading", "strategyEditor")
PT_ASSISTANT_ENGLISH = {
    "strategyTrading.fills.stop", "strategyEditor.kinds.let", "strategyChat.connect.keyHint",
    "strategyChat.settings.connection",
}
PT_SETTINGS_ENGLISH = {"settings.chat.title", "settings.admin.title"}
PT_CHART_ENGLISH = {
    "chart.types.candles", "chart.types.tpo", "chart.types.heikinAshi", "chart.types.renko", "chart.types.lineBreak",
    "chart.types.kagi", "chart.footprint.delta", "chart.footprint.total", "chart.footprint.cluster",
    "chart.orderTypes.stop", "chart.extraOrder", "chart.trail", "chart.takeProfit", "chart.stopLoss", "chart.volume",
    "chart.compactUnits.thousand", "chart.compactUnits.million", "chart.compactUnits.billion",
    "chart.compactUnits.trillion", "chart.interval.sections.ticks", "chart.interval.sections.ranges",
    "chart.indicators.ok", "chart.range.days", "chart.range.months", "chart.indicators.widthPx",
    "chart.interval.ticks", "chart.interval.ranges",
}
PT_PHONE_ENGLISH = {
    "phone.takeProfit", "phone.stopLoss", "phone.trade.chat", "phone.order.stop", "phone.order.stopLower",
    "phone.order.stopLossLower", "phone.order.takeProfitLower", "phone.position.brackets", "phone.order.detailPrice",
    "phone.order.detailTypePrice", "phone.connection.withReason", "phone.order.detail", "phone.order.detailType",
    "phone.orders.countBySymbol", "phone.trades.dayTime",
}
PT_MESSAGE_NAMESPACES = ("pushPrompt", "email", "push", "voice")
PT_MESSAGE_ENGLISH = {"push.mentionBody", "email.tradeRow", "email.tradeResult"}
PT_TRADING_NAMESPACES = ("floor", "ticket", "trail", "alerts", "trades", "orders", "positions")
PT_TRADING_ENGLISH = {
    "floor.cancelFailedOne", "floor.orderType.stop", "ticket.kind.stop", "ticket.summary", "ticket.quickQty.clear",
    "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars", "trail.atrTimesOf", "trail.description", "trail.ticks",
    "trail.points", "trail.ticksWorth", "trail.pointsWorth", "trail.distanceTicks", "trail.distanceAtr",
    "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes", "trail.problemSentence", "alerts.withPnl",
    "alerts.symbolPosition", "alerts.listSeparator", "alerts.order", "alerts.orderAt", "alerts.typeStop",
    "alerts.pnlClause", "trades.liquidatedTag", "orders.status", "orders.typeStop", "orders.typeStopInline",
    "orders.symbolCount", "positions.takeProfit", "positions.stopLoss", "positions.ticksShort", "positions.atrNow",
}
PT_COMMUNITY_NAMESPACES = ("chat", "listing", "errors", "journal", "profile", "ranks", "rivalsPage", "heatmap",
                           "rivals", "ladder", "category")
PT_COMMUNITY_ENGLISH = {
    "listing.ticker", "ranks.column.trader", "rivals.caches", "category.runtimes", "category.frameworks",
    "ladder.volume", "ladder.typeStop", "ladder.stopShort", "ladder.limitShort", "journal.sizeAt",
    "profile.dayTrades", "heatmap.below", "heatmap.above", "ladder.atPrice", "ladder.stopMark",
    "ladder.takeProfitMark", "ladder.stopLossMark", "ladder.hoverOrder", "chat.online",
}
PT_ENGLISH_LISTS = (
    (PT_PANEL_ENGLISH, PT_PANEL_NAMESPACES),
    (PT_BOT_PAGE_ENGLISH | PT_RULES_ENGLISH | PT_BACKTEST_ENGLISH, ("strategy",)),
    (PT_ASSISTANT_ENGLISH, PT_ASSISTANT_NAMESPACES), (PT_SETTINGS_ENGLISH, ("settings", "appearance")),
    (PT_CHART_ENGLISH, ("chart",)), (PT_PHONE_ENGLISH, ("phone",)), (PT_MESSAGE_ENGLISH, PT_MESSAGE_NAMESPACES),
    (PT_TRADING_ENGLISH, PT_TRADING_NAMESPACES), (PT_COMMUNITY_ENGLISH, PT_COMMUNITY_NAMESPACES),
)
# The study texts that stay English (238): the names and short labels of these studies, the labels of
# these choice values and of these input, plot and band texts wherever they stand, these items, and
# the four composite price sources.
PT_STUDY_NAMES_ENGLISH = (
    "aroon", "atr", "ao", "cks", "chopzone", "crsi", "env", "kst", "macd", "mgd", "obv", "spread", "supertrend",
    "trix", "vol", "vwap", "vwma", "willr", "zigzag",
)
PT_STUDY_SHORTS_ENGLISH = (
    "ac", "asi", "advdec", "alma", "aroon", "adx", "atr", "ao", "bb", "bbpb", "bbw", "cmf", "cks", "cmo",
    "chopzone", "chop", "cci", "crsi", "cc", "dpo", "dmi", "dc", "dema", "eom", "efi", "env", "fisher", "gmma",
    "hv", "hma", "ichimoku", "kc", "kvo", "kst", "lsma", "lrc", "lrslope", "macd", "mr", "mgd", "mom", "mfi",
    "kama", "mac", "ema", "mah", "wma", "obv", "psar", "pc", "ppo", "pvt", "rci", "roc", "rsi", "rvgi", "rvi",
    "smi", "smma", "spread", "seb", "supertrend", "trendstrength", "tema", "trix", "tsi", "uo", "vol", "vpfr",
    "vpvr", "vortex", "vwap", "vwma", "willr", "alligator", "zigzag",
)
PT_STUDY_CHOICES_ENGLISH = {
    "RMA", "SMA", "EMA", "WMA", "SMMA (RMA)", "VWMA", "Average True Range", "True Range", "Range", "Fibonacci",
    "Woodie", "DM", "Camarilla", "Auto", "Total", "Delta",
}
PT_STUDY_LABELS_ENGLISH = {
    "Zero", "Volume", "ADX", "D", "EMA", "K", "Lagging Span", "MF", *(f"Long EMA {i}" for i in range(1, 7)),
    *(f"Short EMA {i}" for i in range(1, 7)),
}
PT_STUDY_ITEMS_ENGLISH = (
    "ac.plots.ac", "asi.plots.asi", "alma.inputs.sigma", "alma.plots.ma", "atr.plots.atr", "ao.plots.ao",
    "cks.inputs.p", "cks.inputs.x", "cks.inputs.q", "cmo.plots.cmo", "chop.plots.chop", "cci.plots.cci",
    "crsi.plots.crsi", "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma", "eom.inputs.divisor",
    "eom.plots.eom", "fisher.plots.fisher", "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0",
    "fisher.bands.m075", "fisher.bands.m150", "hv.plots.hv", "hma.plots.ma", "ichimoku.plots.leadA",
    "ichimoku.plots.leadB", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma", "macd.plots.macd", "mr.plots.mr",
    "mgd.plots.ma", "mom.plots.mom", "kama.plots.ma", "mah.plots.ma", "wma.plots.ma", "netvol.plots.nv",
    "obv.plots.obv", "psar.plots.sar", "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci", "roc.plots.roc",
    "rsi.plots.rsi", "rvgi.plots.rvi", "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma", "spread.plots.spread",
    "stoch.plots.k", "stoch.plots.d", "tema.plots.ma", "trix.plots.trix", "uo.plots.uo", "vortex.plots.plus",
    "vortex.plots.minus", "vwap.plots.vwap", "vwma.plots.ma", "willr.plots.r",
    "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4",
)
# One text puts its parameters in another order than English; the texts whose values go by role keep
# the English order.
PT_REORDERED = {"orders.cancelOrderTooltip": ("type", "symbol", "price")}
PT_ENGLISH_ORDER = (
    "phone.connection.withReason", "phone.order.detail", "phone.order.detailType", "phone.orders.legTitle",
    "phone.orders.countBySymbol", "phone.position.long", "phone.position.short", "phone.trades.dayTime",
    "email.tradeResult", "email.weeklyDigestSubject", "email.weeklyDigestHeading", "email.listingDelistedSubject",
    "email.listingDelistedHeading", "push.stopLossHitBody", "push.takeProfitHitBody", "push.strategyTargetHitBody",
    "push.strategyStopHitBody", "push.mentionBody",
)


def portuguese_study_english(table):
    keys = keys_under(table.schema, [f"studies.{study}.name" for study in PT_STUDY_NAMES_ENGLISH]
                      + [f"studies.{study}.short" for study in PT_STUDY_SHORTS_ENGLISH]
                      + [f"studies.{item}" for item in PT_STUDY_ITEMS_ENGLISH])
    for key, entry in table.english.items():
        parts = key.split(".", 4)
        if parts[0] != "studies" or not entry.forms:
            continue
        if len(parts) == 5 and parts[2] == "choices" and parts[4] in PT_STUDY_CHOICES_ENGLISH:
            keys.add(key)
        elif parts[2] in ("inputs", "plots", "bands") and entry.forms.get("other") in PT_STUDY_LABELS_ENGLISH:
            keys.add(key)
    return keys


@language_rule("pt", every_plural_form=True)
def portuguese_rules(table):
    for t in table.texts():
        yield from matching(t, PT_PATTERNS)
    yield from sides(table, buy="compr", sell="vend", lower="abaixo", higher="acima")
    yield from shared_texts(table, PT_SHARED)
    yield from portuguese_study_labels(table)
    for keys, namespaces in PT_ENGLISH_LISTS:
        yield from english_exactly_where_listed(table, keys, within=namespaces)
    yield from english_exactly_where_listed(table, portuguese_study_english(table), within=("studies",))
    yield from parameters_ordered_as_listed(table, PT_REORDERED, within=PT_ENGLISH_ORDER)


# --- sv (Swedish) --------------------------------------------------------------------------------
# A spaced en dash where English has a spaced hyphen, and no quotation mark or apostrophe in a
# plain text outside the study texts.
SV_SPACED_HYPHEN = (r"(?<=[\w)}]) - (?=[\w{])", "a spaced hyphen where Swedish writes a spaced en dash")
SV_PLAIN_QUOTE = ("[\"'\u2018\u2019\u201c\u201d\u00ab\u00bb]", "a quotation mark or apostrophe in a plain text")


# The plain texts outside the study texts that are the English text unchanged: these, and no others.
SV_ENGLISH_KEPT = {
    "common.ok", "common.zld", "settings.language.system", "settings.notifications.strategy",
    "settings.admin.title", "appearance.mode.system", "appearance.textSize.standard",
    "journal.columns.symbol", "floor.orderType.limit", "floor.orderType.stop", "ticket.kind.limit",
    "ticket.kind.stop", "ticket.quickQty.clear", "trail.distanceTicks", "trail.distanceAtr",
    "trail.suffixTicks", "trail.suffixAtr", "trail.suffixTimes", "alerts.listSeparator", "alerts.typeLimit",
    "alerts.typeStop", "trades.symbol", "orders.symbol", "orders.order", "orders.status", "orders.typeLimit",
    "orders.typeStop", "orders.typeLimitInline", "orders.typeStopInline", "positions.symbol",
    "positions.takeProfit", "positions.stopLoss", "category.runtimes", "category.ai", "listing.ticker",
    "watchlist.symbol", "search.ctrlKey", "ladder.typeLimit", "ladder.typeStop", "ladder.stopShort",
    "ladder.limitShort", "phone.takeProfit", "phone.stopLoss", "phone.order.limit", "phone.order.stop",
    "phone.order.limitLower", "phone.order.stopLower", "phone.order.stopLossLower",
    "phone.order.takeProfitLower", "phone.position.brackets", "chart.types.tpo", "chart.types.heikinAshi",
    "chart.types.renko", "chart.types.lineBreak", "chart.types.kagi", "chart.types.pointAndFigure",
    "chart.footprint.delta", "chart.orderTypes.limit", "chart.orderTypes.stop", "chart.extraOrder",
    "chart.trail", "chart.takeProfit", "chart.stopLoss", "chart.ohlc.high", "chart.ohlc.low", "chart.volume",
    "chart.live", "chart.interval.sections.ticks", "chart.indicators.plotStyles.histogram",
    "chart.indicators.symbolHint", "strategy.title", "strategy.panel.text", "strategy.functions.ta_cci",
    "strategy.functions.ta_mfi", "strategy.functions.ta_obv", "strategy.functions.ta_supertrend",
    "strategy.functions.ta_wpr", "strategy.functions.ta_dmi", "strategy.tabs.backtest",
    "strategy.today.replay.live", "strategy.today.replay.slippage", "strategy.phone.backtest",
    "strategy.activity.separator", "strategy.activity.listComma", "strategyTrading.botTag",
    "strategyTrading.journal.botFilter", "strategyTrading.explain.columns.rank", "strategyEditor.kinds.input",
    "strategyEditor.kinds.let", "strategyChat.connect.keyHint", "strategyChat.settings.connection",
}


# The texts with parameters that are the English text unchanged: the list of these (60), and three
# plural rows whose Swedish forms are the English ones although that list leaves them out.
SV_PARAMETER_TEXTS_ENGLISH = {
    "journal.dayTitle", "journal.sizeAt", "heatmap.below", "heatmap.above", "profile.dayLabel", "profile.dayTrades",
    "floor.cancelFailedOne", "ticket.summary", "trail.ticksShort", "trail.atrTimes", "trail.atrOfBars",
    "trail.atrTimesOf", "trail.description", "trail.ticksWorth", "trail.pointsWorth", "trail.problemSentence",
    "alerts.byBot", "alerts.withPnl", "alerts.symbolPosition", "alerts.order", "alerts.orderAt", "alerts.pnlClause",
    "bottomPane.tabCount", "orders.symbolCount", "positions.ticksShort", "positions.atrNow", "quote.change",
    "quote.dataCredit", "search.shortcut", "ladder.atPrice", "ladder.stopMark", "ladder.takeProfitMark",
    "ladder.stopLossMark", "ladder.hoverOrder", "phone.connection.withReason", "phone.order.detail",
    "phone.order.detailType", "phone.order.detailPrice", "phone.order.detailTypePrice", "phone.orders.legTitle",
    "phone.orders.countBySymbol", "phone.trades.dayTime", "chart.crosshairDate", "chart.range.days",
    "chart.range.months", "push.mentionBody", "email.tradeRow", "email.tradeResult", "macWindow.title",
    "strategy.version", "strategy.rules.unknown", "strategy.backtest.range", "strategy.today.other",
    "strategy.nextTarget", "strategy.nextStop", "strategy.activity.stateWhy", "strategy.pending.of",
    "strategyTrading.fills.stop", "strategyTrading.journal.bot", "strategyTrading.explain.version",
}
SV_PLURAL_ROWS_ENGLISH = {"chat.online", "trail.ticks", "chart.interval.ticks"}
# The study texts that are the English text unchanged (245), by field.
SV_STUDY_NAMES_ENGLISH = (
    "ac", "aroon", "atr", "ao", "cmf", "cks", "cci", "crsi", "eom", "env", "kst", "macd", "mgd", "mom", "mfi", "obv",
    "rsi", "rvgi", "spread", "supertrend", "trix", "tsi", "uo", "vwap", "vwma", "willr", "alligator",
)
SV_STUDY_SHORTS_TRANSLATED = {
    "hl52", "ad", "avgprice", "bop", "chaikinosc", "chaikinvol", "chopzone", "coppock", "corrlog", "ema_cross",
    "ma_cross", "ma_ema_cross", "massindex", "medprice", "mad", "mam", "mat", "netvol", "pivots", "ratio", "stdev",
    "stderr", "typprice", "volcc", "volindex", "volohlc", "volztcc", "volosc", "fractals", "zigzag",
}
SV_STUDY_ITEMS_ENGLISH = (
    *(f"{study}.inputs.{item}" for study, item in (
        ("alma", "sigma"), ("cks", "p"), ("cks", "x"), ("cks", "q"), ("corrlog", "symbol"), ("cc", "symbol"),
        ("eom", "divisor"), ("kama", "length"), ("mad", "length1"), ("mad", "length2"), ("psar", "start"),
        ("ratio", "symbol"), ("spread", "symbol"), ("stochrsi", "smoothK"), ("stochrsi", "smoothD"))),
    *(f"mam.inputs.length{i}" for i in range(1, 7)), *(f"mat.inputs.length{i}" for i in range(1, 4)),
    *(f"{study}.plots.{item}" for study, item in (
        ("ac", "ac"), ("asi", "asi"), ("alma", "ma"), ("adx", "adx"), ("atr", "atr"), ("ao", "ao"), ("cmf", "mf"),
        ("cmo", "cmo"), ("chop", "chop"), ("cci", "cci"), ("crsi", "crsi"), ("dmi", "adx"), ("dmi", "plus"),
        ("dmi", "minus"), ("dema", "ma"), ("eom", "eom"), ("efi", "efi"), ("fisher", "fisher"), ("fisher", "trigger"),
        ("hv", "hv"), ("hma", "ma"), ("kvo", "signal"), ("kst", "kst"), ("kst", "signal"), ("lsma", "ma"),
        ("lrc", "ma"), ("ma_ema_cross", "short"), ("ma_ema_cross", "long"), ("macd", "hist"), ("macd", "macd"),
        ("macd", "signal"), ("mr", "mr"), ("mgd", "ma"), ("mom", "mom"), ("mfi", "mf"), ("sma", "ma"), ("kama", "ma"),
        ("mad", "ma1"), ("mad", "ma2"), ("ema", "ma"), ("mah", "ma"), ("wma", "ma"), ("netvol", "nv"), ("obv", "obv"),
        ("psar", "sar"), ("ppo", "po"), ("pvt", "pvt"), ("rci", "rci"), ("roc", "roc"), ("rsi", "rsi"),
        ("rvgi", "rvi"), ("rvgi", "signal"), ("rvi", "rvi"), ("smi", "smi"), ("smi", "signal"), ("smma", "ma"),
        ("spread", "spread"), ("stoch", "k"), ("stoch", "d"), ("stochrsi", "k"), ("stochrsi", "d"), ("tema", "ma"),
        ("trix", "trix"), ("tsi", "tsi"), ("tsi", "signal"), ("uo", "uo"), ("vortex", "plus"), ("vortex", "minus"),
        ("vwap", "vwap"), ("vwma", "ma"), ("willr", "r"))),
    *(f"mam.plots.ma{i}" for i in range(1, 7)), *(f"mat.plots.ma{i}" for i in range(1, 4)),
    *(f"fisher.bands.{band}" for band in ("l150", "l075", "l0", "m075", "m150")),
    "atr.choices.smoothing", "bb.choices.maType", "macd.choices.oscType", "macd.choices.sigType",
    "kc.choices.bandsStyle.Average True Range", "kc.choices.bandsStyle.True Range", "obv.choices.maType.SMA",
    "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA", "obv.choices.maType.VWMA",
    "pivots.choices.type.Fibonacci", "pivots.choices.type.Woodie", "pivots.choices.type.DM",
    "pivots.choices.type.Camarilla", "pivots.choices.timeframe.Auto", "vpfr.choices.volume.Delta",
    "vpvr.choices.volume.Delta", "vwap.choices.anchor.Session",
    "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4",
)


def swedish_study_english(schema):
    studies = {key.split(".")[1] for key in schema.by_path if key.startswith("studies.") and key.endswith(".short")}
    return keys_under(schema, [f"studies.{study}.name" for study in SV_STUDY_NAMES_ENGLISH]
                      + [f"studies.{study}.short" for study in studies - SV_STUDY_SHORTS_TRANSLATED]
                      + [f"studies.{item}" for item in SV_STUDY_ITEMS_ENGLISH])


@language_rule("sv", every_plural_form=True)
def swedish_rules(table):
    for t in table.texts():
        yield from matching(t, [SV_SPACED_HYPHEN])
        if t.kind == "fixed" and not t.key.startswith("studies."):
            yield from matching(t, [SV_PLAIN_QUOTE])
    yield from sides(table, buy="köp", sell="sälj", lower="lägre", higher="högre")
    outside_studies = tuple(sorted({key.split(".")[0] for key in table.schema.by_path} - {"studies"}))
    yield from english_exactly_where_listed(
        table, SV_ENGLISH_KEPT | SV_PARAMETER_TEXTS_ENGLISH | SV_PLURAL_ROWS_ENGLISH, within=outside_studies)
    yield from english_exactly_where_listed(table, swedish_study_english(table.schema), within=("studies",))
    yield from parameters_ordered_as_listed(table, {}, within=None)
