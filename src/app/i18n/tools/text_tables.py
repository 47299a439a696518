"""Reading the key schema and the locale tables (shared by the generator and the check tool)."""

import json
import re
from dataclasses import dataclass, field
from functools import cached_property

PARAM_TYPES = ("text", "int", "real", "any")
KINDS = ("fixed", "params", "plural")
CATEGORIES = ("zero", "one", "two", "few", "many", "other")
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9_]*)\}")


class TableError(Exception):
    pass


@dataclass
class Param:
    name: str
    type: str


@dataclass
class Key:
    path: str
    kind: str
    params: list  # of Param, alphabetical
    line: int

    @property
    def segments(self):
        return self.path.split(".")

    @property
    def namespace(self):
        return ".".join(self.segments[:-1])

    @property
    def leaf(self):
        return self.segments[-1]


@dataclass
class Schema:
    keys: list
    keyonly: list
    maps: list
    by_path: dict = field(default_factory=dict)

    @cached_property
    def sorted_paths(self):
        """The keys' paths in sorted order, where the keys below a namespace stand together."""
        return sorted(self.by_path)

    @cached_property
    def parameter_names(self):
        """Each key's parameter names, by path."""
        return {key.path: frozenset(p.name for p in key.params) for key in self.keys}

    def typed(self, key):
        """Whether the key has a typed accessor (it lies in no key-only or map namespace)."""
        return not any(key.path.startswith(ns + ".") for ns in self.keyonly + self.maps)


BARE_KEY = re.compile(r"[A-Za-z0-9_.]+")


def split_key(line, where):
    """Splits a line into its key (bare, or a quoted string for a map key with other characters)
    and the rest of the line."""
    if line.startswith('"'):
        try:
            key, end = json.JSONDecoder().raw_decode(line)
        except json.JSONDecodeError:
            raise TableError(f"{where}: the quoted key is not closed")
        if not isinstance(key, str) or not key:
            raise TableError(f"{where}: a quoted key must be a non-empty string")
        return key, line[end:]
    m = BARE_KEY.match(line)
    if not m:
        raise TableError(f"{where}: a line starts with a key")
    return m.group(0), line[m.end():]


def read_schema(path):
    keys, keyonly, maps = [], [], []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            if line.startswith("@"):
                directive = line.split()
                if len(directive) != 2 or directive[0] not in ("@keyonly", "@map"):
                    raise TableError(f"{where}: expected '@keyonly <namespace>' or '@map <namespace>'")
                (keyonly if directive[0] == "@keyonly" else maps).append(directive[1])
                continue
            key_path, rest = split_key(line, where)
            fields = [key_path] + rest.split()
            if len(fields) < 2 or fields[1] not in KINDS:
                raise TableError(f"{where}: expected '<key> <kind> [params]'")
            params = []
            for entry in fields[2:]:
                name, _, type_ = entry.partition(":")
                if type_ not in PARAM_TYPES:
                    raise TableError(f"{where}: parameter '{entry}' needs a type of {PARAM_TYPES}")
                params.append(Param(name, type_))
            names = [p.name for p in params]
            if names != sorted(names) or len(set(names)) != len(names):
                raise TableError(f"{where}: parameters must be unique and in alphabetical order")
            kind = fields[1]
            if (kind == "fixed") != (not params):
                raise TableError(f"{where}: a fixed text has no parameters, the others have some")
            if kind == "plural" and "n" not in names:
                raise TableError(f"{where}: a plural text is chosen by the parameter n")
            keys.append(Key(fields[0], kind, params, number))
    schema = Schema(keys, keyonly, maps)
    for key in keys:
        if key.path in schema.by_path:
            raise TableError(f"{path}:{key.line}: key {key.path} is listed twice")
        schema.by_path[key.path] = key
    paths = set(schema.by_path)
    for key in keys:
        for i in range(1, len(key.segments)):
            if ".".join(key.segments[:i]) in paths:
                raise TableError(f"{path}:{key.line}: {key.path} lies below the key {'.'.join(key.segments[:i])}")
    return schema


@dataclass
class Entry:
    """One key's text in a table: forms by category ("other" alone for a non-plural text);
    None when the key is listed as not written yet."""
    path: str
    forms: dict
    line: int
    plural: bool = False


ENTRY_REST = re.compile(r"^(?:\[([a-z]+)\])?\s*=\s*(.*)$")
# Most lines: a bare key and a quoted text with no escape and no control character, which reads
# as the characters between its quotes (decoding it would give the same).
PLAIN_ENTRY = re.compile(r'([A-Za-z0-9_.]+)(?:\[([a-z]+)\])?\s*=\s*"([^"\\\x00-\x1f]*)"')
# A text that several texts (and languages) must quote alike, such as an outside address:
# defined once as '@const name = "text"' and written {@name} inside a text.
CONST_LINE = re.compile(r"^@const\s+([A-Za-z][A-Za-z0-9_]*)\s*=\s*(.*)$")
CONST_REF = re.compile(r"\{@([A-Za-z][A-Za-z0-9_]*)\}")


def read_constants(path):
    """The constants that a table defines, by name."""
    return constants_of(table_lines(path), path)


def table_lines(path):
    """The lines of a table file without their line ends (split where iterating the file would)."""
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def constants_of(lines, path):
    """The constants that the lines of the table at path define, by name."""
    constants = {}
    for number, line in enumerate(lines, 1):
        m = line.startswith("@const") and CONST_LINE.match(line)
        if not m:
            continue
        where = f"{path}:{number}"
        name, value = m.groups()
        try:
            text = json.loads(value)
        except json.JSONDecodeError as e:
            raise TableError(f"{where}: the constant is not a valid quoted string ({e.msg})")
        if not isinstance(text, str) or not text:
            raise TableError(f"{where}: a constant is a quoted, non-empty string")
        if name in constants:
            raise TableError(f"{where}: the constant {name} is defined twice")
        constants[name] = text
    return constants


def resolve_constants(text, constants, where):
    def value(m):
        if m.group(1) not in constants:
            raise TableError(f"{where}: {{@{m.group(1)}}} is no constant of the table")
        return constants[m.group(1)]
    return CONST_REF.sub(value, text)


def read_table(path, shared_constants=None):
    """Returns the entries in file order, each {@name} replaced by its constant (the table's own,
    else one of shared_constants); raises TableError on a malformed line."""
    entries = []
    by_path = {}
    lines = table_lines(path)
    constants = dict(shared_constants or {})
    constants.update(constants_of(lines, path))
    for number, line in enumerate(lines, 1):
        plain = PLAIN_ENTRY.fullmatch(line)
        if plain:
            key, category, text = plain.groups()
        elif not line.strip() or line.lstrip().startswith("#") or CONST_LINE.match(line):
            continue
        else:
            key, category, text = entry_of(line, f"{path}:{number}")
        if text is not None and "{@" in text:
            text = resolve_constants(text, constants, f"{path}:{number}")
        if category is None and text is not None and key not in by_path:
            # Most lines: the one text of a key, which add_form would take without a check failing.
            entry = by_path[key] = Entry(key, {"other": text}, number)
            entries.append(entry)
            continue
        add_form(entries, by_path, key, category, text, f"{path}:{number}", number)
    return entries


def add_form(entries, by_path, key, category, text, where, number):
    """Adds one line's text (None: not written yet) to the entries, or raises TableError."""
    if category is not None and category not in CATEGORIES:
        raise TableError(f"{where}: unknown plural category '{category}'")
    entry = by_path.get(key)
    if entry is None:
        entry = Entry(key, None if text is None else {}, number)
        by_path[key] = entry
        entries.append(entry)
    elif entry.forms is None or text is None or entries[-1] is not entry:
        raise TableError(f"{where}: key {key} is listed twice")
    if text is not None:
        form = category or "other"
        if form in entry.forms:
            raise TableError(f"{where}: {key} has its '{form}' form twice")
        if category is None and entry.forms:
            raise TableError(f"{where}: {key} mixes a plain text with plural forms")
        entry.forms[form] = text
        entry.plural = category is not None


def entry_of(line, where):
    """The key, the category (None: none) and the text (None: not written yet) of an entry line."""
    key, rest = split_key(line, where)
    m = ENTRY_REST.match(rest)
    if not m:
        raise TableError(f"{where}: expected '<key> = \"text\"', '<key>[category] = \"text\"' or '<key> = ?'")
    category, value = m.groups()
    if value == "?":
        if category:
            raise TableError(f"{where}: a key not written yet is marked once, without a category")
        return key, category, None
    try:
        text = json.loads(value)
    except json.JSONDecodeError as e:
        raise TableError(f"{where}: the text is not a valid quoted string ({e.msg})")
    if not isinstance(text, str):
        raise TableError(f"{where}: the text must be a quoted string")
    return key, category, text


def split_pattern(text):
    """Splits a text into literal pieces (str) and parameter names (('param', name))."""
    pieces, pos = [], 0
    for m in PLACEHOLDER.finditer(text):
        if m.start() > pos:
            pieces.append(text[pos:m.start()])
        pieces.append(("param", m.group(1)))
        pos = m.end()
    if pos < len(text):
        pieces.append(text[pos:])
    return pieces


def stray_braces(text):
    """Braces that are not part of a {name} placeholder."""
    return "{" in PLACEHOLDER.sub("", text) or "}" in PLACEHOLDER.sub("", text)
