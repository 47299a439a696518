"""Every term table of every language's description, transcribed once (glossaries/terms/<tag>.json),
and how a table's text uses a term's word.

A language's file holds its term tables in the order its description gives them. A table names the
area it covers (`area`) and the key prefixes of that area (`within`; "" is the whole table), and
lists its terms, one a line: the term as the description names it (`term`), the words the language
writes for it (`words`), and where the description says so, the keys whose texts show it (`keys`)
and the counts it gives (`counts`). Every word stands in at least one text of the area, and every
key's text uses one of the term's words. Where the texts write a word in another form than the
description does (a case its sentences need: "den heutigen Top 10" for "die heutigen Top 10"),
`forms` gives that form, which the texts are held to instead. A key whose text words the term
otherwise is kept, with why, in `kept`; a word no text of the area holds is kept, with why, in
`unused`.

`counts` holds what the description counts of a term, each with what it counts:
- `{"texts": n, "word": w}`: n texts outside the study texts hold the word w (anywhere in the table);
- `{"rows": [used, of], "english": pattern}`: of the texts outside the study texts whose English
  text holds the English pattern, `of` in all, `used` use one of the term's words;
- `{"whole": n, "word": w}`: n texts of the area read w and nothing else.
Each count leaves out the texts that the descriptions do not hold (`language_rules.UNDESCRIBED_KEYS`).
"""

import json
import os
import re
from dataclasses import dataclass, field

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terms")

# Words of the Latin and Cyrillic scripts, which a text may inflect: such a word is found by its stem
# (all but its last three letters, never fewer than four, in Cyrillic three) with any ending, so
# that "Guardar" is found in "Guardando…", "dein" in "deinem", "биржа" in "биржи" and "бары" in
# "барах". Words of other scripts are found whole.
INFLECTED = re.compile(r"[A-Za-z\u00c0-\u024f\u0400-\u04ff]+")
CYRILLIC = re.compile("[\u0400-\u04ff]")
TOKEN = re.compile(r"\{[^}]*\}|^…(?=\s)|\s…(?=\s|$)|[A-Za-z\u00c0-\u024f\u0400-\u04ff]+|\s+|.", re.DOTALL)
# Marks that change nothing a reader sees: the word joiner and the bidirectional isolates.
INVISIBLE = re.compile("[\u2060\u2066-\u2069]")


def plain(text):
    return INVISIBLE.sub("", text).casefold()


def word_pattern(word):
    """The pattern that finds a term's word in a text (both case-folded): a parameter stands for any
    parameter, "…" at the start, at the end or between spaces for any words, a Latin or Cyrillic
    word for its inflected forms."""
    parts = []
    for token in TOKEN.findall(plain(word)):
        if token.startswith("{") and token.endswith("}"):
            parts.append(r"\{[^}]*\}")
        elif token == "…" and not parts:
            continue
        elif token[0].isspace() and token.strip() == "…":
            parts.append(r"\s.*?")
        elif token.isspace():
            parts.append(r"\s+")
        elif INFLECTED.fullmatch(token):
            shortest = 3 if CYRILLIC.match(token) else 4
            parts.append(re.escape(token[:max(shortest, len(token) - 3)]) + r"\w*")
        else:
            parts.append(re.escape(token))
    return re.compile("".join(parts))


@dataclass(frozen=True)
class TableTerm:
    term: str
    words: tuple
    keys: tuple = ()
    counts: tuple = ()
    kept: dict = field(default_factory=dict)
    unused: dict = field(default_factory=dict)
    forms: dict = field(default_factory=dict)

    def patterns(self):
        """The patterns of the words, each found in the form the texts write it."""
        return [word_pattern(self.forms.get(w, w)) for w in self.words]


@dataclass(frozen=True)
class TermTable:
    area: str
    within: tuple
    terms: tuple

    def holds(self, key):
        return key.startswith(self.within)


def term_of(row):
    return TableTerm(row["term"], tuple(row["words"]), tuple(row.get("keys", ())), tuple(row.get("counts", ())),
                     dict(row.get("kept", {})), dict(row.get("unused", {})), dict(row.get("forms", {})))


def read_term_tables(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return tuple(TermTable(t["area"], tuple(t["within"]), tuple(term_of(row) for row in t["terms"]))
                 for t in data["tables"])


def term_tables():
    """By language tag, the term tables of its description."""
    return {name[:-len(".json")]: read_term_tables(os.path.join(HERE, name))
            for name in sorted(os.listdir(HERE)) if name.endswith(".json")}
