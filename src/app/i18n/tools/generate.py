#!/usr/bin/env python3
"""Generates the text keys, the typed accessor tree, the index by dotted key and the compiled
locale tables from keys.schema and tables/<locale>.txt.

    generate.py --schema keys.schema --out DIR [--table CODE=FILE ...]
    generate.py --schema keys.schema --out DIR --table-only NAME --table CODE=FILE [--constants EN]

The second form compiles one extra table (for example a test table) into DIR/table_NAME.cpp,
defining pm::app::i18n::generated::kTable_NAME; with --constants it may quote the constants of
that table, as the shipped tables quote the English ones.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from text_tables import CATEGORIES, TableError, read_constants, read_schema, read_table, split_pattern  # noqa: E402

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq signals slots emit foreach forever Q_SIGNALS Q_SLOTS Q_EMIT
""".split())

HASH_BITS = 13  # 8192 slots for 2,613 keys keeps probe chains short


def ident(name):
    return name + "_" if name in CPP_KEYWORDS else name


def enum_name(path):
    return re.sub(r"[^A-Za-z0-9]+", "_", path).rstrip("_")


def class_name(ns):
    return "Translations_" + ns.replace(".", "_")


def args_name(leaf):
    return leaf[0].upper() + leaf[1:] + "Args"


def fnv1a(text):
    h = 0x811C9DC5
    data = text.encode("utf-16-le")
    for i in range(0, len(data), 2):
        h ^= data[i] | (data[i + 1] << 8)
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def u16_literal(text):
    """A C++ u"" literal for text, with everything outside printable ASCII escaped."""
    out = []
    for ch in text:
        c = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "?":
            out.append("\\?")
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        elif c <= 0xFFFF:
            if 0xD800 <= c <= 0xDFFF:
                raise TableError("lone surrogate in a text")
            out.append(f"\\u{c:04X}")
        else:
            out.append(f"\\U{c:08X}")
    return 'u"' + "".join(out) + '"'


HEADER = "// Generated from keys.schema and tables/*.txt by tools/generate.py. Do not edit.\n"


# ---------------------------------------------------------------------------------------------
# text_keys.h and text_schema.cpp


def gen_keys_header(schema):
    lines = [HEADER, "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "",
             "namespace pm::app::i18n {", "",
             "// Every text key, in table order.",
             "enum class TextKey : std::uint16_t {"]
    seen = set()
    for key in schema.keys:
        name = enum_name(key.path)
        if name in seen:
            raise TableError(f"two keys give the enumerator {name}")
        seen.add(name)
        lines.append(f"    {name},")
    lines += ["};", "",
              f"inline constexpr std::size_t kTextKeyCount = {len(schema.keys)};", ""]
    for ns in schema.maps:
        inside = [i for i, k in enumerate(schema.keys) if k.path.startswith(ns + ".")]
        first, last = inside[0], inside[-1]
        if inside != list(range(first, last + 1)):
            raise TableError(f"the keys of the map {ns} must stand together")
        name = map_constant(ns)
        lines.append(f"// The keys of the map {ns}: [{name}First, {name}End).")
        lines.append(f"inline constexpr std::size_t {name}First = {first};")
        lines.append(f"inline constexpr std::size_t {name}End = {last + 1};")
    lines += ["", "} // namespace pm::app::i18n", ""]
    return "\n".join(lines)


def gen_schema_source(schema):
    kinds = {"fixed": "Fixed", "params": "Params", "plural": "Plural"}
    ptypes = {"text": "Text", "int": "Int", "real": "Real", "any": "Any"}
    lines = [HEADER, '#include "app/i18n/text_schema.h"', "", "namespace pm::app::i18n::generated {", ""]
    # Key paths, one literal of all of them; each key is an (offset, length) slice.
    chars, offsets = [], []
    pos = 0
    for key in schema.keys:
        offsets.append((pos, len(key.path)))
        chars.append(key.path)
        pos += len(key.path)
    lines.append("const char16_t kKeyChars[] =")
    blob = "".join(chars)
    for i in range(0, len(blob), 96):
        lines.append("    " + u16_literal(blob[i:i + 96]))
    lines.append(";")
    # Parameters.
    params, param_start = [], []
    names = {}
    for key in schema.keys:
        param_start.append(len(params))
        for p in key.params:
            params.append(p)
    lines.append("")
    lines.append("const ParamInfo kParams[] = {")
    for p in params:
        lines.append(f"    {{{u16_literal(p.name)}, {len(p.name)}, ParamType::{ptypes[p.type]}}},")
    if not params:
        lines.append("    {}")
    lines.append("};")
    lines.append("")
    lines.append("const KeyInfo kKeys[] = {")
    for key, (off, n), ps in zip(schema.keys, offsets, param_start):
        typed = "true" if schema.typed(key) else "false"
        lines.append(f"    {{{off}, {n}, TextKind::{kinds[key.kind]}, {ps}, {len(key.params)}, {typed}}},")
    lines.append("};")
    # Open-addressing index by dotted key.
    size = 1 << HASH_BITS
    if len(schema.keys) * 2 > size:
        raise TableError("too many keys for the index")
    slots = [0] * size
    for i, key in enumerate(schema.keys):
        s = fnv1a(key.path) & (size - 1)
        while slots[s]:
            s = (s + 1) & (size - 1)
        slots[s] = i + 1
    lines.append("")
    lines.append(f"const std::uint16_t kIndex[{size}] = {{")
    for i in range(0, size, 24):
        lines.append("    " + ", ".join(str(v) for v in slots[i:i + 24]) + ",")
    lines.append("};")
    lines.append(f"const std::uint32_t kIndexMask = {size - 1};")
    lines += ["", "} // namespace pm::app::i18n::generated", ""]
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# translation_tree.h: the typed accessors


class Namespace:
    def __init__(self, path):
        self.path = path
        self.children = []  # Namespace, in order of their first key
        self.keys = []


def build_tree(schema):
    roots = []
    by_path = {}
    for key in schema.keys:
        if not schema.typed(key):
            continue
        segs = key.segments[:-1]
        parent = None
        for i in range(1, len(segs) + 1):
            path = ".".join(segs[:i])
            ns = by_path.get(path)
            if ns is None:
                ns = Namespace(path)
                by_path[path] = ns
                (parent.children if parent else roots).append(ns)
            parent = ns
        parent.keys.append(key)
    return roots, by_path


def arg_type(p):
    return {"text": "TextArg", "int": "IntArg", "real": "RealArg", "any": "AnyArg"}[p.type]


def map_constant(ns):
    return "k" + "".join(s[0].upper() + s[1:] for s in ns.split("."))


def gen_namespace(ns, out, schema):
    for child in ns.children:
        gen_namespace(child, out, schema)
    name = class_name(ns.path)
    members = {}

    def claim(member, what):
        if member in members:
            raise TableError(f"{ns.path}: '{member}' names both {members[member]} and {what}")
        members[member] = what

    maps = [m for m in schema.maps if m.rpartition(".")[0] == ns.path]
    # A group of groups alone reads no text itself, and keeps no pointer it would not use.
    reads_texts = bool(ns.keys or maps)
    out.append(f"// {ns.path}")
    out.append(f"class {name} {{")
    if reads_texts:
        out.append("    const LocaleTexts* texts_;")
        out.append("")
    out.append("public:")
    inits = (["texts_(texts)"] if reads_texts else []) + [
        f"{ident(c.path.split('.')[-1])}(texts)" for c in ns.children]
    param = "texts" if inits else "/*texts*/"
    out.append(f"    explicit {name}(const LocaleTexts* {param})")
    out.append(f"        {': ' + ', '.join(inits) + ' ' if inits else ''}{{}}")
    out.append(f"    {name}(const {name}&) = delete;")
    out.append(f"    {name}& operator=(const {name}&) = delete;")
    out.append("")
    for key in ns.keys:
        member = ident(key.leaf)
        claim(member, key.path)
        enum = f"TextKey::{enum_name(key.path)}"
        if key.kind == "fixed":
            out.append(f"    const QString& {member}() const {{ return texts_->fixed({enum}); }}")
            continue
        struct = args_name(key.leaf)
        claim(struct, key.path + " (arguments)")
        fields = " ".join(f"{arg_type(p)} {ident(p.name)};" for p in key.params)
        out.append(f"    struct {struct} {{ {fields} }};")
        values = ", ".join(f"a.{ident(p.name)}.text()" for p in key.params)
        out.append(f"    QString {member}(const {struct}& a) const")
        out.append("    {")
        out.append(f"        const QString values[] = {{{values}}};")
        if key.kind == "params":
            out.append(f"        return texts_->format({enum}, values);")
        else:
            out.append(f"        return texts_->plural({enum}, a.n.count(), values);")
        out.append("    }")
    for map_ns in maps:
        member = ident(map_ns.rpartition(".")[2])
        claim(member, map_ns)
        const = map_constant(map_ns)
        out.append(f"    // The texts of {map_ns} by the key's last segment, in table order.")
        out.append(f"    OrderedTexts {member}() const {{ return texts_->mapTexts({const}First, {const}End); }}")
    if ns.children:
        out.append("")
    for child in ns.children:
        member = ident(child.path.split(".")[-1])
        claim(member, child.path)
        out.append(f"    const {class_name(child.path)} {member};")
    out.append("};")
    out.append("")


def gen_tree_header(schema):
    roots, _ = build_tree(schema)
    out = [HEADER, "#pragma once", "",
           '#include "app/i18n/generated/text_keys.h"', '#include "app/i18n/locale_texts.h"',
           '#include "app/i18n/text_args.h"', "", "#include <QString>", "",
           "namespace pm::app::i18n {", ""]
    for ns in roots:
        gen_namespace(ns, out, schema)
    out.append("// The typed accessors of every namespace that has them; the root of a text tree.")
    out.append("class TranslationTree {")
    out.append("public:")
    init = ", ".join(f"{ident(ns.path)}(texts)" for ns in roots)
    out.append(f"    explicit TranslationTree(const LocaleTexts* texts) : {init} {{}}")
    out.append("    TranslationTree(const TranslationTree&) = delete;")
    out.append("    TranslationTree& operator=(const TranslationTree&) = delete;")
    out.append("")
    for ns in roots:
        out.append(f"    const {class_name(ns.path)} {ident(ns.path)};")
    out.append("};")
    out += ["", "} // namespace pm::app::i18n", ""]
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------
# table_<name>.cpp: one compiled locale table


def gen_table_source(schema, name, code, path, shared_constants=None):
    entries = read_table(path, shared_constants)
    by_path = {}
    for e in entries:
        if e.path not in schema.by_path:
            raise TableError(f"{path}:{e.line}: {e.path} is not a key of the schema")
        by_path[e.path] = e
    chars = []
    char_pos = 0
    literal_at = {}
    pieces, forms, key_forms = [], [], []

    def literal(text):
        nonlocal char_pos
        if text not in literal_at:
            literal_at[text] = char_pos
            chars.append(text)
            char_pos += len(text.encode("utf-16-le")) // 2
        return literal_at[text]

    for key in schema.keys:
        key_forms.append(len(forms))
        entry = by_path.get(key.path)
        if entry is None or entry.forms is None:
            continue
        names = [p.name for p in key.params]
        for category in CATEGORIES:
            text = entry.forms.get(category)
            if text is None:
                continue
            first = len(pieces)
            for piece in split_pattern(text):
                if isinstance(piece, tuple):
                    if piece[1] not in names:
                        raise TableError(f"{path}:{entry.line}: {key.path} has no parameter {{{piece[1]}}}")
                    pieces.append((0, 0, names.index(piece[1])))
                else:
                    units = len(piece.encode("utf-16-le")) // 2
                    if units > 0xFFFF:
                        raise TableError(f"{path}:{entry.line}: text too long")
                    pieces.append((literal(piece), units, -1))
            forms.append((category, first, len(pieces) - first))
    key_forms.append(len(forms))
    lines = [HEADER, '#include "app/i18n/compiled_table.h"', "",
             "namespace pm::app::i18n::generated {", "",
             # A namespace of the table's own: every table names its arrays alike, and a unity
             # build compiles several tables as one file.
             f"namespace table_{name} {{", "namespace {", "",
             "const char16_t kChars[] ="]
    blob = "".join(chars)
    if not blob:
        lines.append('    u""')
    for i in range(0, len(blob), 80):
        lines.append("    " + u16_literal(blob[i:i + 80]))
    lines.append(";")
    lines.append("")
    lines.append("const TextPiece kPieces[] = {")
    for off, n, p in pieces:
        lines.append(f"    {{{off}, {n}, {p}}},")
    if not pieces:
        lines.append("    {}")
    lines.append("};")
    lines.append("")
    lines.append("const TextForm kForms[] = {")
    for cat, first, n in forms:
        lines.append(f"    {{PluralCategory::{cat.capitalize()}, {first}, {n}}},")
    if not forms:
        lines.append("    {}")
    lines.append("};")
    lines.append("")
    lines.append(f"const std::uint32_t kKeyForms[{len(key_forms)}] = {{")
    for i in range(0, len(key_forms), 16):
        lines.append("    " + ", ".join(str(v) for v in key_forms[i:i + 16]) + ",")
    lines.append("};")
    lines += ["", "} // namespace", f"}} // namespace table_{name}", "",
              f"extern const CompiledTable kTable_{name};",
              f'const CompiledTable kTable_{name}{{"{code}", table_{name}::kChars, table_{name}::kPieces, '
              f'table_{name}::kForms, table_{name}::kKeyForms}};',
              "", "} // namespace pm::app::i18n::generated", ""]
    return "\n".join(lines)


def gen_registry(tables):
    lines = [HEADER, '#include "app/i18n/compiled_table.h"', "", "#include <cstring>", "",
             "namespace pm::app::i18n::generated {", ""]
    for name, _code, _path in tables:
        lines.append(f"extern const CompiledTable kTable_{name};")
    lines += ["", "const CompiledTable* builtInTable(const char* code)", "{"]
    for name, code, _path in tables:
        lines.append(f'    if (std::strcmp(code, "{code}") == 0)')
        lines.append(f"        return &kTable_{name};")
    lines += ["    return nullptr;", "}", "", "} // namespace pm::app::i18n::generated", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--table", action="append", default=[], metavar="CODE=FILE")
    parser.add_argument("--table-only", metavar="NAME")
    parser.add_argument("--constants", metavar="FILE",
                        help="with --table-only: a table (the English one) whose constants the table may quote")
    args = parser.parse_args()
    try:
        schema = read_schema(args.schema)
        os.makedirs(args.out, exist_ok=True)
        tables = []
        for entry in args.table:
            code, _, path = entry.partition("=")
            tables.append((code.replace("-", "_"), code, path))
        if args.table_only:
            if len(tables) != 1:
                raise TableError("--table-only takes exactly one --table")
            _, code, path = tables[0]
            shared = read_constants(args.constants) if args.constants else {}
            write_if_changed(os.path.join(args.out, f"table_{args.table_only}.cpp"),
                             gen_table_source(schema, args.table_only, code, path, shared))
            return 0
        write_if_changed(os.path.join(args.out, "text_keys.h"), gen_keys_header(schema))
        write_if_changed(os.path.join(args.out, "text_schema.cpp"), gen_schema_source(schema))
        write_if_changed(os.path.join(args.out, "translation_tree.h"), gen_tree_header(schema))
        # Every language may quote the constants of the English table.
        english = next((path for _name, code, path in tables if code == "en"), None)
        shared = read_constants(english) if english else {}
        for name, code, path in tables:
            write_if_changed(os.path.join(args.out, f"table_{name}.cpp"),
                             gen_table_source(schema, name, code, path, shared))
        write_if_changed(os.path.join(args.out, "tables.cpp"), gen_registry(tables))
    except (TableError, OSError) as e:
        print(f"generate.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
