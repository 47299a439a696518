"""The rules of single languages that the table check enforces, so that a later edit cannot break
a language's conventions silently.

A rule is registered with @language_rule(tag) and takes the table's texts (a TableTexts); it
yields its problems, each made by Text.says(). A language whose rule is registered with
every_plural_form=True gives every category of its plural rule in each plural text even when its
table is not required to be complete. The rule of every language (every_language) comes first.
This module holds what the languages share; each language's rule is a module of the package
`languages`, which registers them all when it is imported.
"""

import re
from bisect import bisect_left
from dataclasses import dataclass
from functools import cache, cached_property
from typing import NamedTuple

from settled_texts import SETTLED
from text_tables import PLACEHOLDER


class Text(NamedTuple):
    """One written form of a key: its text, the English text of the same form (None where the
    English table gives none) and the key's kind in the schema. A tuple: a table makes thousands."""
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

    @property
    def _written(self):
        return self._indexed[0]

    @property
    def by_key(self):
        return self._indexed[1]

    @property
    def compared_with_english(self):
        """By key, the written forms that the English table also gives (keys with none left out)
        and whether each of them is that form unchanged."""
        return self._indexed[2]

    @cached_property
    def _indexed(self):
        # Made once: every rule walks the forms, some of them more than once, and most rules look
        # texts up by key.
        written, by_key, compared = [], {}, {}
        english, keys = self.english, self.schema.by_path
        for e in self.entries:
            theirs = english.get(e.path)
            base_forms = theirs.forms if theirs is not None and theirs.forms else {}
            kind = keys[e.path].kind
            if not e.plural:  # most entries: the one form "other"
                t = Text(e.path, "other", e.path, e.line, e.forms["other"], base_forms.get("other"), kind)
                written.append(t)
                by_key[e.path] = {"other": t}
                if "other" in base_forms:
                    compared[e.path] = ((t,), t.text == t.base)
                continue
            forms = by_key[e.path] = {}
            for form, text in e.forms.items():
                base = base_forms[form] if form in base_forms else base_forms.get("other")
                forms[form] = Text(e.path, form, f"{e.path}[{form}]", e.line, text, base, kind)
                written.append(forms[form])
            # A plural form that the language's rule needs and English lacks ("many") has no
            # English text of its own to be compared with.
            theirs_too = tuple(t for t in forms.values() if t.form in base_forms)
            if theirs_too:
                compared[e.path] = (theirs_too, all(t.text == t.base for t in theirs_too))
        return tuple(written), by_key, compared

    def keys_within(self, within):
        """The keys of by_key that lie within the key prefixes (a whole key, or a namespace:
        "chart" holds "chart.live", not "chartType"; "chart." the same), in the table's order;
        every key when within is None. A language checks a dozen lists, each of a few
        namespaces: each is found in the sorted keys rather than every key tested against it."""
        if within is None:
            return list(self.by_key)
        ordered, position = self._sorted_keys
        found = set()
        for prefix in within:
            if prefix in position:
                found.add(prefix)
            namespace = prefix if prefix.endswith(".") else prefix + "."
            # Every key that starts with "x." sorts from "x." up to "x/" ("/" follows ".").
            found.update(ordered[bisect_left(ordered, namespace):bisect_left(ordered, namespace[:-1] + "/")])
        return sorted(found, key=position.__getitem__)

    @cached_property
    def _sorted_keys(self):
        return sorted(self.by_key), {key: i for i, key in enumerate(self.by_key)}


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


def compiled(patterns):
    """The (pattern, message) pairs with each pattern compiled once, as matching() takes them."""
    return tuple((re.compile(pattern), message) for pattern, message in patterns)


def matching(t, patterns):
    """t.says(message) for every (pattern, message) of compiled() whose pattern occurs in the text."""
    return [t.says(message) for pattern, message in patterns if pattern.search(t.text)]


def characters(t, names):
    """t.says() for every character of the text that names (character: what it is) lists."""
    return [t.says(f"{names[c]} (U+{ord(c):04X})") for c in sorted(set(t.text) & set(names))]


def parameter_order(text):
    """The parameters of a text in the order of their first use."""
    order = []
    if "{" not in text:
        return order
    for name in PLACEHOLDER.findall(text):
        if name not in order:
            order.append(name)
    return order


BIDI_CONTROLS = "\u061c\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"
PERCENT_SPACED = (r"[\d}]%", 'a number and % are parted by a space ("{percent} %")')


def by_key(table):
    """The written forms of the table by key: {key: {form: Text}} (shared: read, never change it)."""
    return table.by_key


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
# The texts that name options of the build ("-D" and the option's name): each language names the
# ones the English text names, as the English table's constants write them.
BUILD_OPTION = re.compile(r"-D[A-Z][A-Z0-9_]*")
NAMING_BUILD_OPTIONS = ("signIn.notConfigured",)
# The marks that may end a sentence (or the bracket or quotation mark after its last word).
SENTENCE_END = re.compile(r"[.!?\u2026\u3002\uff1f\uff01\u0964\u061f)\uff09\u300d\u00bb\u201d]\s*$")


def every_language(table):
    """Every text writes an ellipsis as the one character; the two texts of a pair of opposites
    (buy and sell, one tick lower and higher) differ, and so do the three order kinds; a text
    whose English text ends a sentence ends one too (or ends with a value), a parameter that
    the English text repeats is repeated, and a text that names options of the build names those
    of its English text."""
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
        repeated = repeated_parameters(t.base)
        if repeated:
            found = PLACEHOLDER.findall(t.text)
            for name, wanted in repeated:
                if found.count(name) < wanted:
                    yield t.says(f"{{{name}}} stands {wanted} times in the English text, and as often here")
    for one, other in OPPOSITES:
        ones, others = texts.get(one, {}), texts.get(other, {})
        for form, t in others.items():
            if form in ones and ones[form].text == t.text:
                yield t.says(f"reads as {one} does, though the two say opposite things")
    for key in NAMING_BUILD_OPTIONS:
        for t in texts.get(key, {}).values():
            wanted = sorted(BUILD_OPTION.findall(t.base or ""))
            if t.base is not None and sorted(BUILD_OPTION.findall(t.text)) != wanted:
                yield t.says(f"names the build's options as the English text does: {', '.join(wanted)}")
    kinds = [texts[k]["other"] for k in ORDER_KINDS if "other" in texts.get(k, {})]
    for i, t in enumerate(kinds):
        for earlier in kinds[:i]:
            if earlier.text == t.text:
                yield t.says(f"reads as {earlier.key} does: each order kind is its own word")


@cache
def repeated_parameters(text):
    """The parameters that the text uses more than once, with how often, by name (kept: every table
    asks it of the same English texts)."""
    found = PLACEHOLDER.findall(text)
    return tuple((name, found.count(name)) for name in sorted(set(found)) if found.count(name) > 1)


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


def english_exactly_where_listed(table, keys, within=None):
    """A language that lists the texts it keeps in English keeps exactly those: a listed key
    that the table translates, and a key of the list's scope that the table leaves English
    without the list naming it, are both faults. within: the key prefixes the list covers
    (every key when None). A key is English when each of its written forms that the English
    table also gives is that form unchanged."""
    with_english = table.compared_with_english
    for key in table.keys_within(within):
        if key not in with_english:
            continue
        compared, english = with_english[key]
        if key in keys and not english:
            first = next(t for t in compared if t.text != t.base)
            yield first.says(f'stays the English text "{first.base}", as the language lists it')
        elif key not in keys and english:
            yield compared[0].says("the English text unchanged, though the language keeps only its listed "
                                   "texts in English")


def keys_under(schema, prefixes):
    """The keys of the schema that are one of the prefixes or lie below one (a language's list that
    names a group, such as every value of a choice input, names each key of it)."""
    ordered = schema.sorted_paths
    found = set()
    for prefix in prefixes:
        if prefix in schema.by_path:
            found.add(prefix)
        # Every key below "x" sorts from "x." up to "x/" ("/" follows ".").
        found.update(ordered[bisect_left(ordered, prefix + "."):bisect_left(ordered, prefix + "/")])
    return found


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

    inside = set(table.keys_within(within))
    for t in table.texts():
        if t.base is None or (t.key not in orders and t.key not in inside):
            continue
        ours = parameter_order(t.text)
        if len(ours) < 2:
            continue  # one parameter stands in every order
        wanted = held(orders.get(t.key) or parameter_order(t.base), ours)
        if held(ours, wanted) != wanted:
            how = "as the language writes it" if t.key in orders else "the English order"
            yield t.says(f"the parameters stand in the order {', '.join(ours)}, not {', '.join(wanted)} ({how})")


def study_texts(names="", shorts="", labels=()):
    """The keys of a list of study texts: the names and the short names of the studies whose ids
    names and shorts hold (blank-separated), and the labels by their path below "studies."."""
    return frozenset([f"studies.{i}.name" for i in names.split()] + [f"studies.{i}.short" for i in shorts.split()]
                     + [f"studies.{path}" for path in labels])


@dataclass(frozen=True)
class Counted:
    """How many texts of a language hold a mark or a word: a key counts once whatever its forms, and
    only a text's own words count, never a parameter's name. studies: whether the study texts count;
    within: the key prefixes whose texts alone count (every key when empty); placed: the pattern is
    matched against the whole template, so that it can say where a parameter stands ("{percent} %");
    plain: only the plain texts count, no template; occurrences: every time the pattern occurs
    counts, in each form of a plural text, rather than each text that holds it.
    described: the figure the language's description gives where the table holds another, with
    why (the rule, glossary entry or quoted text that settles the table's figure, or that none
    accounts for the description's); such a count is one of the language's counts apart.
    besides: keys whose texts do not count (UNDESCRIBED_KEYS, for a count over the texts that the
    language's description holds)."""
    what: str
    pattern: re.Pattern
    texts: int
    studies: bool = True
    within: tuple = ()
    placed: bool = False
    plain: bool = False
    occurrences: bool = False
    described: object = None
    why: str = ""
    besides: frozenset = frozenset()

    def unit(self, n):
        return f"{n} times" if self.occurrences else f"in {n} texts"


def counted(what, pattern, texts, studies=True, within=(), placed=False, plain=False, occurrences=False,
            described=None, why="", besides=frozenset()):
    if (described is None) != (not why) or described == texts:
        raise ValueError(f"{what}: a count apart gives the description's other figure and why the table keeps its own")
    return Counted(what, re.compile(pattern), texts, studies, tuple(within), placed, plain, occurrences, described,
                   why, frozenset(besides))


# The keys that the languages' descriptions do not hold: the Linux desktop's settings path, the two
# introductions of the username page for a GitHub handle that cannot be the floor name, the phone's
# back button, the backtest card's drawdown and whole-test tips, the activity card's line of a
# holding a rebalance kept off its share with its reasons, and the account line of Settings that
# names a GitHub handle other than the floor name. A description's count covers the texts it
# holds, so a language that counts as its description does leaves these out.
UNDESCRIBED_KEYS = frozenset({
    "settings.notifications.linuxSettings", "username.introGithubTaken", "username.introGithubInvalid",
    "phone.more.back", "strategy.backtest.drawdownTip", "strategy.backtest.wholeTestTip",
    "strategy.activity.offShare", "strategy.activity.offShareWhy", "strategy.activity.atLimit",
    "strategy.activity.marginShare", "strategy.activity.belowContract", "strategy.activity.riskBelowContract",
    "settings.account.floorNameNotHandle",
})


# By language tag, the counts whose figure the language's description gives otherwise: the list of
# where the descriptions part from the tables, which the check reports beside its verdict.
APART = {}


def counts_apart(tag, *counts):
    """Registers the counts of a language (as counted_texts takes them) whose figure its
    description gives otherwise; the check lists them for the tag, and holds the table to its own."""
    APART[tag] = APART.get(tag, ()) + tuple(c for group in counts for c in group if c.described is not None)


def described_apart(tag):
    """The lines of the list of where the description of the language tag parts from its table."""
    return [f"{tag}: {count.what}: the description writes it {count.unit(count.described)}, the table "
            f"{count.unit(count.texts)}; {count.why}" for count in APART.get(tag, ())]


# The product's, its currency's and its partners' names stand in Latin letters in the same texts
# of every table, so a table that counts them counts each the same.
KEPT_NAME_TEXTS = {"PloverMint": 15, "plovermint": 9, "ZLD": 4, "KESTRAVON": 1, "OpenRouter": 30,
                   "GitHub": 16, "Apple": 6, "Google": 5, "Sentry": 1}


def kept_names(*names):
    return tuple(counted(f'"{name}"', name, KEPT_NAME_TEXTS[name]) for name in names)


def counted_texts(table, counts):
    """A language that counts the texts holding its marks holds the table to each count: a text
    that gains or loses one of them is a fault until its count says so."""
    found = [0] * len(counts)
    for key, forms in by_key(table).items():
        study = key.startswith("studies.")
        fixed = next(iter(forms.values())).kind == "fixed"
        templates = [t.text for t in forms.values()]
        words = [PLACEHOLDER.sub("", t) if "{" in t else t for t in templates]
        for i, count in enumerate(counts):
            if ((count.studies or not study) and (fixed or not count.plain)
                    and (not count.within or key.startswith(count.within)) and key not in count.besides):
                seen = templates if count.placed else words
                if count.occurrences:
                    found[i] += sum(len(count.pattern.findall(w)) for w in seen)
                elif any(count.pattern.search(w) for w in seen):
                    found[i] += 1
    for count, found in zip(counts, found):
        if found != count.texts:
            if count.occurrences:
                yield f"0: {count.what}: it stands {found} times, where the language writes it {count.texts} times"
            else:
                yield f"0: {count.what}: {found} texts hold it, where the language writes it in {count.texts}"


def study_text_counts(table, distinct=None, short_as_name=None, serving_several=None):
    """A language that counts its study texts holds the table to how many different texts they are
    (distinct), to how many studies give their short name as their full name (short_as_name) and to
    how many of its texts serve several different English texts (serving_several): two labels that
    come to read alike, or apart, change these counts."""
    texts = by_key(table)
    keys = table.keys_within(("studies",))
    if serving_several is not None:
        english = {}
        for key in keys:
            t = texts[key]["other"]
            english.setdefault(t.text, set()).add(t.base)
        found = sum(1 for bases in english.values() if len(bases) > 1)
        if found != serving_several:
            yield (f"0: {found} study texts serve several English texts, where the language writes "
                   f"{serving_several}")
    if distinct is not None:
        found = len({t.text for key in keys for t in texts[key].values()})
        if found != distinct:
            yield f"0: the study texts are {found} different texts, where the language writes {distinct}"
    if short_as_name is not None:
        found = 0
        for key in keys:
            if key.count(".") == 2 and key.endswith(".name"):
                short = texts.get(key[:-len("name")] + "short", {}).get("other")
                found += short is not None and short.text == texts[key]["other"].text
        if found != short_as_name:
            yield (f"0: {found} studies give their short name as their full name, where the language writes "
                   f"{short_as_name}")


def plain_text_figures(table, distinct, sharing, shared, besides=frozenset()):
    """A language that counts its plain texts holds the table to how many different texts they are
    (distinct), how many keys give a text another key gives too (sharing) and how many texts those
    are (shared), over the plain texts outside besides: two texts that come to read alike, or
    apart, change these figures."""
    keys = {}
    for key, forms in by_key(table).items():
        t = forms.get("other")
        if t is not None and t.kind == "fixed" and key not in besides:
            keys.setdefault(t.text, []).append(key)
    groups = [k for k in keys.values() if len(k) > 1]
    found = (len(keys), sum(len(k) for k in groups), len(groups))
    if found != (distinct, sharing, shared):
        yield (f"0: the plain texts are {found[0]} different texts, {found[1]} keys sharing {found[2]} of them, "
               f"where the language writes {distinct}, {sharing} and {shared}")


def shared_texts(table, groups, spare_english=False, only_within=None):
    """Each group of keys gives one text: the keys after the first read as the first does.
    spare_english: a text kept as in English is not judged. only_within: namespaces whose plain
    texts share a text only as the groups say, so that two plain texts of them that read alike
    stand in one group."""
    texts = by_key(table)
    for first, *rest in groups:
        for key in rest:
            for form, t in texts.get(key, {}).items():
                theirs = texts.get(first, {}).get(form)
                if spare_english and t.text == t.base:
                    continue
                if theirs is not None and theirs.text != t.text:
                    yield t.says(f"gives the text of {first}: \"{theirs.text}\"")
    if only_within is not None:
        yield from shared_only_in_groups(texts, groups, tuple(f"{ns}." for ns in only_within))


def shared_only_in_groups(texts, groups, prefixes):
    group_of = {key: i for i, group in enumerate(groups) for key in group}
    first_with = {}
    for key, forms in texts.items():
        t = forms.get("other")
        if t is None or t.kind != "fixed" or not key.startswith(prefixes):
            continue
        earlier = first_with.setdefault(t.text, t)
        if earlier is not t and (key not in group_of or group_of.get(earlier.key) != group_of[key]):
            yield t.says(f"reads as {earlier.key} does (\"{t.text}\"), though only the listed groups share a text")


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
