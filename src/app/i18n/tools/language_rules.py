"""The rules of single languages that the table check enforces, so that a later edit cannot break
a language's conventions silently.

A rule is registered with @language_rule(tag) and takes the table's texts (a TableTexts); it
yields its problems, each made by Text.says(). A language whose rule is registered with
every_plural_form=True gives every category of its plural rule in each plural text even when its
table is not required to be complete. The rule of every language (every_language) comes first.
One block a language; the helpers above the blocks are shared.
"""

import re
from dataclasses import dataclass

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
        for e in self.entries:
            theirs = self.english.get(e.path)
            base_forms = theirs.forms if theirs is not None and theirs.forms else {}
            for form, text in e.forms.items():
                base = base_forms.get(form, base_forms.get("other"))
                if unlike_english and text == base:
                    continue
                label = f"{e.path}[{form}]" if e.plural else e.path
                yield Text(e.path, form, label, e.line, text, base, self.schema.by_path[e.path].kind)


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
    """The problems of a table of the language tag: those of every language, then its own."""
    found = list(every_language(table))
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


def every_language(table):
    """Every text writes an ellipsis as the one character."""
    return [t.says('three full stops: an ellipsis is the one character "\u2026"')
            for t in table.texts() if "..." in t.text]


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


@language_rule("de")
def german_rules(table):
    return [p for t in table.texts(unlike_english=True) for p in matching(t, GERMAN_PATTERNS)]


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


@language_rule("fr")
def french_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, FRENCH_PATTERNS)
        if t.key not in FRENCH_PLAIN_SPACE and re.search(r" [:;?]", t.text):
            yield t.says('a plain space before ":", ";" or "?": French puts U+202F there')
        if t.key not in FRENCH_TU and re.search(r"(?i)\b(tu|toi|ton|tes|ta|te)\b(?!\.)", t.text):
            yield t.says('"tu": the French texts say "vous"')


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


@language_rule("es")
def spanish_rules(table):
    for t in table.texts(unlike_english=True):
        yield from matching(t, SPANISH_PATTERNS)
        for closing, opening in (("?", "¿"), ("!", "¡")):
            if closed_before_opened(t.text, opening, closing):
                yield t.says(f'"{closing}" without its opening "{opening}"')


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


# --- he (Hebrew) ---------------------------------------------------------------------------------
# Texts are stored in logical order. A direction mark stands only where a text needs one, once;
# prefix letters take the maqaf only in the texts written so, never before a parameter.
HE_MARKS = {
    "username.status.invalid": "\u200e",
    "username.status.rules": "\u200e",
    "signIn.notConfigured": "\u200e",
    "journal.windowLocal": "\u200f",
}
HE_MAQAF_KEYS = {"settings.notifications.rankHint", "settings.notifications.mentionsHint", "pushPrompt.body",
                 "email.welcomeBody1"}


@language_rule("he", every_plural_form=True)
def hebrew_rules(table):
    for t in table.texts():
        marks = [c for c in t.text if c in "\u200e\u200f"]
        expected = HE_MARKS.get(t.key)
        if expected is None and marks:
            yield t.says(f"a direction mark (U+{ord(marks[0]):04X}) in a text that takes none")
        elif expected is not None and marks != [expected]:
            yield t.says(f"needs exactly one U+{ord(expected):04X} and no other direction mark")
        control = next((c for c in t.text if c in BIDI_CONTROLS), None)
        if control is not None:
            yield t.says(f"the bidirectional control U+{ord(control):04X}; texts rely on the display's layout")
        if "\u05be" in t.text and t.key not in HE_MAQAF_KEYS:
            yield t.says("a maqaf (U+05BE); prefix letters take the hyphen-minus here")
        if "\u05be{" in t.text:
            yield t.says("a maqaf before a parameter; a prefix letter joins it with a hyphen-minus")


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
AR_UNJOINED_PREPOSITION = re.compile(r"(?<![\u0621-\u064a])[\u0628\u0644](?=[A-Za-z{@#])")


@language_rule("ar", every_plural_form=True)
def arabic_rules(table):
    for t in table.texts():
        yield from characters(t, AR_FORBIDDEN)
        if t.key not in AR_LATIN_COMMA_KEYS and re.search(r"(?<!\d),|,(?!\d)", t.text):
            yield t.says("a Latin comma outside a number (Arabic: \u060c)")
        if AR_UNJOINED_PREPOSITION.search(t.text):
            yield t.says("a one-letter preposition before Latin text or a parameter needs the tatweel")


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
HI_SAME_AS_ENGLISH = {"shell.deleteConfirmWord"}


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
        if t.key in HI_SAME_AS_ENGLISH and t.text != t.base:
            yield t.says(f"must stay the English \"{t.base}\"")


# --- is (Icelandic) ------------------------------------------------------------------------------
# Guillemets only mark example values where the texts are described, so no stored text holds one;
# the study labels stay within Latin-1 with no blank at either end and no two blanks in a row; the
# service name OpenRouter joins an Icelandic noun with a hyphen ("OpenRouter-aðgangur").
IS_OPENROUTER_JOINED = re.compile(r"OpenRouter(?=[^\W\d_])")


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


# --- ru (Russian) --------------------------------------------------------------------------------
# Guillemets, the spaced em dash, the letter ё in its common words, plain spaces, the polite plural
# address and the parameters in the order of the English text.
# Words whose ё is never in doubt (a word that takes ё in only some of its forms is not listed).
RU_YO_WORDS = re.compile(r"(?<![а-яё])(еще|объем\w*|темн(?:ый|ая|ое|ые|ой|ого|ую|ом|ых|ым)|отчет\w*|учет\w*|"
                         r"ждет|счет|отменен|перенесен|включен)(?![а-яё])", re.IGNORECASE)
RU_FAMILIAR = re.compile(r"(?<![а-яё])(ты|тебя|тебе|тобой|твой|твоя|твоё|твои|твоего|твоей|твоих)(?![а-яё])",
                         re.IGNORECASE)
RU_PATTERNS = [
    ("[\u00a0\u202f\u2009\u2007]", "a non-breaking or thin space; Russian texts use plain spaces"),
    ('["\u201c\u201d\u201e]', "a straight or curly double quote; Russian texts quote with « »"),
    ("[^ ]\u2014|\u2014[^ ]", "the em dash needs a space on each side"),
    (RU_FAMILIAR, "the familiar singular; address the user with the polite plural"),
]


@language_rule("ru", every_plural_form=True)
def russian_rules(table):
    for t in table.texts():
        if t.base is not None:
            ours = parameter_order(t.text)
            shared = [n for n in parameter_order(t.base) if n in ours]
            if [n for n in ours if n in shared] != shared:
                yield t.says(f"the parameters stand in the order {', '.join(ours)}; the English order is kept")
        yield from matching(t, RU_PATTERNS)
        m = RU_YO_WORDS.search(t.text)
        if m and "ё" not in m.group(0).lower():
            yield t.says(f"'{m.group(0)}' is written with ё")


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


@language_rule("zh-Hans", every_plural_form=True)
def simplified_chinese_rules(table):
    for t in table.texts():
        order = [n for n in parameter_order(t.text) if n in DATE_ORDER]
        if order != sorted(order, key=DATE_ORDER.index):
            yield t.says(f"the date runs {', '.join(order)}; Chinese dates run year, month, day")
        yield from matching(t, ZH_HANS_PATTERNS)
        if "您" in t.text and t.key not in ZH_HANS_POLITE_KEYS:
            yield t.says("您; the user is addressed as 你")


# --- zh-Hant (Traditional Chinese) ---------------------------------------------------------------
# Full-width punctuation with no space beside it and no exclamation mark, no half-width question
# mark or semicolon, 「」 as the only quotation marks, a final 。 or ？ exactly where the English
# text ends with . or ? (but in the study texts), one space between Han characters and Latin
# letters or digits, a spaced middle dot and 你 as the address (您 in one row only).
ZH_HANT_FULL_WIDTH = "，。：；？（）「」、"
ZH_HANT_POLITE_KEYS = {"listing.dailyLimit"}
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


@language_rule("ja", every_plural_form=True)
def japanese_rules(table):
    for t in table.texts():
        yield from matching(t, JA_PATTERNS)
        if t.label.startswith("studies.") and t.label.endswith(".name") and "\u00b7" in t.text:
            yield t.says("a study name joins its words with the katakana middle dot \u30fb")


# --- ko (Korean) ---------------------------------------------------------------------------------
# A particle after a placeholder is written as its pair (을(를), 이(가), 은(는), 와(과)), since the
# value's last sound is not known.
KO_BARE_PARTICLE = re.compile(r"\}(?:(을|를|은|는|와|과)(?!\()|(이|가)(?=[\s,.:]|$))")


@language_rule("ko", every_plural_form=True)
def korean_rules(table):
    for t in table.texts():
        m = KO_BARE_PARTICLE.search(t.text)
        if m:
            yield t.says(f"the particle '{m.group(1) or m.group(2)}' after a placeholder is written as a pair,"
                         " such as 을(를)")


# --- da (Danish) ---------------------------------------------------------------------------------
# The genitive without an apostrophe and informal address (du, not De).
DA_PATTERNS = [
    (r"\w['\u2019]s\b", "a genitive with an apostrophe (Danish adds s directly)"),
    (r"(?<=[a-z\u00e6\u00f8\u00e5,;:] )(?:De|Dem|Deres)\b", "formal address (De, Dem, Deres): the user is addressed as du"),
]


@language_rule("da", every_plural_form=True)
def danish_rules(table):
    return [p for t in table.texts() for p in matching(t, DA_PATTERNS)]


# --- fi (Finnish) --------------------------------------------------------------------------------
# A case ending on a numeral or an abbreviation after a colon ("10:een", "UTC:sta", never "10een").
FI_PATTERNS = [
    (r"\d[a-z\u00e4\u00f6]|(?<![A-Za-z])[A-Z]{2,}[a-z\u00e4\u00f6]",
     "a case ending glued to a numeral or an abbreviation (Finnish puts a colon before it)"),
]


@language_rule("fi", every_plural_form=True)
def finnish_rules(table):
    return [p for t in table.texts() for p in matching(t, FI_PATTERNS)]


# --- nb (Norwegian Bokmål) -----------------------------------------------------------------------
# A blank before a trailing ellipsis ("Laster inn …"; the menu item "Innstillinger…" and the key
# prefix "sk-or-…" are written without one).
NORWEGIAN_TIGHT_ELLIPSIS = {"macMenu.settings", "strategyChat.connect.keyHint"}


@language_rule("nb", every_plural_form=True)
def norwegian_rules(table):
    for t in table.texts():
        if t.key not in NORWEGIAN_TIGHT_ELLIPSIS and re.search(r"[^\s]\u2026$", t.text):
            yield t.says("a trailing ellipsis without a blank before it")


# --- pt (Portuguese, Brazil) ---------------------------------------------------------------------
# "você" and Brazilian words (no "tu", "teu", "utilizador", "ecrã", "telemóvel", "registo").
PT_PATTERNS = [
    (r"(?i)\b(?:tu|teu|tua|teus|tuas|contigo)\b", "the address is você, never tu"),
    (r"(?i)\b(?:utilizador\w*|ecr\u00e3|telem\u00f3ve\w*|registo\w*)",
     "a European Portuguese word where Brazilian Portuguese is written"),
]


@language_rule("pt", every_plural_form=True)
def portuguese_rules(table):
    return [p for t in table.texts() for p in matching(t, PT_PATTERNS)]


# --- sv (Swedish) --------------------------------------------------------------------------------
# A spaced en dash where English has a spaced hyphen, and no quotation mark or apostrophe in a
# plain text outside the study texts.
SV_SPACED_HYPHEN = (r"(?<=[\w)}]) - (?=[\w{])", "a spaced hyphen where Swedish writes a spaced en dash")
SV_PLAIN_QUOTE = ("[\"'\u2018\u2019\u201c\u201d\u00ab\u00bb]", "a quotation mark or apostrophe in a plain text")


@language_rule("sv", every_plural_form=True)
def swedish_rules(table):
    for t in table.texts():
        yield from matching(t, [SV_SPACED_HYPHEN])
        if t.kind == "fixed" and not t.key.startswith("studies."):
            yield from matching(t, [SV_PLAIN_QUOTE])
