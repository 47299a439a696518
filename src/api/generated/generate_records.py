#!/usr/bin/env python3
"""Generates the C++ records, enums, remote-error table and endpoint objects of the server API
from the schema files (src/api/generated/schema/*.schema). The build runs it; its output goes to
the build tree only. The schema format is described in schema/README.md."""

import argparse
import os
import shlex
import sys
from dataclasses import dataclass, field as dc_field
from typing import Dict, List, Optional

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq",
    "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor",
    "xor_eq", "errno", "NAN", "INFINITY", "signals", "slots", "emit", "foreach",
    # Names the generated records use themselves.
    "toJson", "fromJson", "jsonForm", "toString", "writeTo", "writeToBuffer", "fromBuffer", "readFrom",
    "readField", "finishRead", "byteSize",
}

SCALARS = {"int", "int64", "double", "bool", "string", "bytes", "uuid", "time"}
PACKABLE = {"int", "int64", "double", "bool", "time"}  # and enums
SECRET_TEXT = "<redacted>"
NAMESPACE = "pm::api"
INCLUDE_PREFIX = "api/generated"


class SchemaError(Exception):
    pass


def cpp_name(name: str) -> str:
    """The nearest legal C++ spelling of a schema name."""
    name = name.replace("$", "_")
    return name + "_" if name in CPP_KEYWORDS else name


@dataclass
class Type:
    kind: str  # a scalar kind, "enum", "record", "list", "set" or "map"
    name: str = ""  # enum or record name
    elem: Optional["Type"] = None  # list, set, map value
    key: Optional["Type"] = None  # map key

    def __str__(self):
        if self.kind in ("list", "set"):
            return f"{self.kind}<{self.elem}>"
        if self.kind == "map":
            return f"map<{self.key},{self.elem}>"
        return self.name or self.kind


@dataclass
class Field:
    number: int
    name: str
    type: Type
    optional: bool = False
    secret: bool = False
    always: bool = False
    packed: bool = False
    fixed: Optional[str] = None
    json_default: bool = False  # fromJson: a missing or null key reads as the default
    group: Optional[str] = None  # the one-of group the field belongs to
    where: str = ""

    @property
    def cpp(self):
        return cpp_name(self.name)


@dataclass
class Record:
    name: str
    where: str
    stem: str
    class_name: Optional[str] = None  # JSON "__className__"; set for server (ApiModel) records
    call: bool = False
    error: bool = False
    text: str = "json"
    from_json: bool = False
    wire: bool = True  # False: an in-memory record with only its JSON and text forms
    copy_with: Optional[List[str]] = None  # the fields copyWith may replace; None: no copyWith
    fields: List[Field] = dc_field(default_factory=list)

    def group_members(self, group: str) -> List[Field]:
        return [f for f in self.fields if f.group == group]


@dataclass
class Enum:
    name: str
    where: str
    stem: str
    values: List[str] = dc_field(default_factory=list)
    wire: List[int] = dc_field(default_factory=list)
    positional: bool = True
    fallback: str = ""


@dataclass
class Method:
    name: str
    where: str
    stem: str
    change: bool
    bearer: bool
    returns: str  # "void", "record" or "value"
    result_type: Optional[Type] = None
    result_optional: bool = False
    request: Optional[Record] = None
    response: Optional[Record] = None


@dataclass
class Endpoint:
    cls: str
    route: str
    prefix: str
    where: str
    base: str = "EndpointBase"
    include: Optional[str] = None
    methods: List[Method] = dc_field(default_factory=list)


@dataclass
class RemoteErrorEntry:
    code: str
    record: str
    where: str


class Schema:
    def __init__(self):
        self.records: Dict[str, Record] = {}
        self.enums: Dict[str, Enum] = {}
        self.endpoints: Dict[str, Endpoint] = {}
        self.remote_errors: List[RemoteErrorEntry] = []
        self.stems: List[str] = []

    def add_record(self, record: Record):
        if record.name in self.records or record.name in self.enums:
            raise SchemaError(f"{record.where}: {record.name} is declared twice")
        self.records[record.name] = record

    def add_enum(self, enum: Enum):
        if enum.name in self.records or enum.name in self.enums:
            raise SchemaError(f"{enum.where}: {enum.name} is declared twice")
        self.enums[enum.name] = enum


# ---------------------------------------------------------------------------------------------
# Parsing


def parse_type(text: str, where: str) -> Type:
    text = text.strip()
    for outer in ("list", "set"):
        if text.startswith(outer + "<") and text.endswith(">"):
            return Type(outer, elem=parse_type(text[len(outer) + 1:-1], where))
    if text.startswith("map<") and text.endswith(">"):
        inner = text[4:-1]
        depth = 0
        for i, c in enumerate(inner):
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
            elif c == "," and depth == 0:
                key = parse_type(inner[:i], where)
                if key.kind not in ("string", "int", "int64"):
                    raise SchemaError(f"{where}: map keys must be string or int")
                return Type("map", key=key, elem=parse_type(inner[i + 1:], where))
        raise SchemaError(f"{where}: malformed map type {text}")
    if not text.replace("_", "").isalnum():
        raise SchemaError(f"{where}: malformed type {text}")
    if text in SCALARS:
        return Type(text)
    return Type("named", name=text)  # resolved once every file is read


def options_of(tokens, where, allowed):
    out = {}
    for token in tokens:
        key, _, value = token.partition("=")
        if key not in allowed:
            raise SchemaError(f"{where}: unknown option {token}")
        out[key] = value if "=" in token else True
    return out


def parse_field(tokens, where) -> Field:
    if len(tokens) < 3 or not tokens[0].isdigit():
        raise SchemaError(f"{where}: a field is '<number> <name> <type> [flags]'")
    number = int(tokens[0])
    if number < 1 or number >= (1 << 29):
        raise SchemaError(f"{where}: field number {number} out of range")
    opts = options_of(tokens[3:], where,
                      {"optional", "secret", "always", "packed", "fixed", "jsondefault"})
    f = Field(number, tokens[1], parse_type(tokens[2], where), optional="optional" in opts,
              secret="secret" in opts, always="always" in opts, packed="packed" in opts,
              fixed=opts.get("fixed") if isinstance(opts.get("fixed"), str) else None,
              json_default="jsondefault" in opts, where=where)
    if f.fixed is not None:
        f.always = True
    return f


def parse_file(schema: Schema, path: str):
    stem = os.path.splitext(os.path.basename(path))[0]
    if not stem.replace("_", "").isalnum():
        raise SchemaError(f"{path}: schema file names are lower_case words")
    schema.stems.append(stem)
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    block = None  # the record, enum or endpoint being read
    method = None
    group = None  # the one-of group being read inside a record
    for index, raw in enumerate(lines):
        where = f"{path}:{index + 1}"
        try:
            tokens = shlex.split(raw, comments=True)
        except ValueError as e:
            raise SchemaError(f"{where}: {e}")
        if not tokens:
            continue
        head = tokens[0]
        if head == "end":
            if block is None:
                raise SchemaError(f"{where}: 'end' without a block")
            if group is not None:
                if not block.group_members(group):
                    raise SchemaError(f"{where}: one-of group {group} has no fields")
                group = None
                continue
            if isinstance(block, Enum):
                finish_enum(block)
            block = None
            method = None
            continue
        if block is None:
            if head == "record":
                if len(tokens) < 2:
                    raise SchemaError(f"{where}: record needs a name")
                opts = options_of(tokens[2:], where,
                                  {"model", "call", "error", "text", "fromjson", "nowire", "copywith"})
                record = Record(tokens[1], where, stem)
                if "model" in opts or "error" in opts:
                    model = opts.get("model", True)
                    record.class_name = tokens[1] if model is True else model
                record.call = "call" in opts
                record.error = "error" in opts
                record.text = opts.get("text", "fields" if record.error else "json")
                if record.text not in ("json", "fields"):
                    raise SchemaError(f"{where}: text= is json or fields")
                record.from_json = "fromjson" in opts
                record.wire = "nowire" not in opts
                if "copywith" in opts:
                    chosen = opts["copywith"]
                    record.copy_with = chosen.split(",") if isinstance(chosen, str) else []
                schema.add_record(record)
                block = record
            elif head == "enum":
                opts = options_of(tokens[2:], where, {"fallback"})
                if not isinstance(opts.get("fallback"), str):
                    raise SchemaError(f"{where}: every enum names its fallback=<value>")
                block = Enum(tokens[1], where, stem, fallback=opts["fallback"])
                schema.add_enum(block)
            elif head == "endpoint":
                if len(tokens) < 3:
                    raise SchemaError(f"{where}: endpoint needs a class and a route name")
                opts = options_of(tokens[3:], where, {"prefix", "base", "include"})
                cls, route = tokens[1], tokens[2]
                prefix = opts.get("prefix", cls[len("Endpoint"):] if cls.startswith("Endpoint") else cls)
                existing = schema.endpoints.get(cls)
                if existing is None:
                    existing = Endpoint(cls, route, prefix, where)
                    schema.endpoints[cls] = existing
                elif existing.route != route:
                    raise SchemaError(f"{where}: {cls} was declared with route {existing.route}")
                if "base" in opts:
                    existing.base = opts["base"]
                    existing.include = opts.get("include")
                block = existing
            elif head == "remote-error":
                if len(tokens) < 3:
                    raise SchemaError(f"{where}: remote-error <Record> \"code\" ...")
                for code in tokens[2:]:
                    schema.remote_errors.append(RemoteErrorEntry(code, tokens[1], where))
            else:
                raise SchemaError(f"{where}: unknown statement {head}")
            continue
        if isinstance(block, Enum):
            for token in tokens:
                name, _, number = token.partition("=")
                if number:
                    block.positional = False
                    block.wire.append(int(number, 0))
                else:
                    block.wire.append(len(block.values) + 1)
                block.values.append(name)
        elif isinstance(block, Record):
            if head == "oneof":
                if group is not None or len(tokens) != 2:
                    raise SchemaError(f"{where}: 'oneof <name>' opens a group inside a record")
                group = tokens[1]
                continue
            if not block.wire:
                # In-memory records have no field numbers: the file order is the JSON order.
                tokens = [str(len(block.fields) + 1)] + tokens
            f = parse_field(tokens, where)
            if group is not None:
                f.group = group
                f.optional = True
                if f.type.kind in ("list", "set", "map"):
                    raise SchemaError(f"{where}: one-of members are single values")
            block.fields.append(f)
        elif isinstance(block, Endpoint):
            if head == "method":
                method = parse_method(tokens, where, stem, block)
                block.methods.append(method)
            elif method is not None:
                method.request.fields.append(parse_field(tokens, where))
            else:
                raise SchemaError(f"{where}: request fields go below a method line")
    if block is not None:
        raise SchemaError(f"{path}: block opened at {block.where} has no 'end'")


def finish_enum(enum: Enum):
    if not enum.values:
        raise SchemaError(f"{enum.where}: enum {enum.name} has no values")
    if enum.fallback not in enum.values:
        raise SchemaError(f"{enum.where}: fallback {enum.fallback} is not a value of {enum.name}")
    if not enum.positional and any(w != i + 1 for i, w in enumerate(enum.wire)):
        return
    enum.positional = all(w == i + 1 for i, w in enumerate(enum.wire))


def upper_first(name: str) -> str:
    return name[:1].upper() + name[1:]


def parse_method(tokens, where, stem, endpoint: Endpoint) -> Method:
    # method <name> read|change [nobearer] -> void | -> =Record | -> <type> [optional]
    if "->" not in tokens or len(tokens) < 4:
        raise SchemaError(f"{where}: method <name> read|change [nobearer] -> <reply>")
    arrow = tokens.index("->")
    flags = tokens[2:arrow]
    reply = tokens[arrow + 1:]
    if not flags or flags[0] not in ("read", "change") or any(f != "nobearer" for f in flags[1:]):
        raise SchemaError(f"{where}: a method is read or change, optionally nobearer")
    name = tokens[1]
    if any(m.name == name for m in endpoint.methods):
        raise SchemaError(f"{where}: {endpoint.cls}.{name} is declared twice")
    m = Method(name, where, stem, change=flags[0] == "change", bearer="nobearer" not in flags,
               returns="void")
    base = endpoint.prefix + upper_first(name)
    m.request = Record(base + "Request", where, stem, call=True)
    if not reply:
        raise SchemaError(f"{where}: the reply is missing after ->")
    if reply[0] == "void":
        m.returns = "void"
    elif reply[0].startswith("="):
        m.returns = "record"
        m.result_type = Type("named", name=reply[0][1:])
    else:
        m.returns = "value"
        m.result_type = parse_type(reply[0], where)
        m.result_optional = "optional" in reply[1:]
        m.response = Record(base + "Response", where, stem, call=True)
        m.response.fields.append(Field(1, "value", m.result_type, optional=m.result_optional,
                                       where=where))
    return m


def resolve(schema: Schema):
    for endpoint in schema.endpoints.values():
        for m in endpoint.methods:
            schema.add_record(m.request)
            if m.response is not None:
                schema.add_record(m.response)

    def fix(t: Type, where: str):
        if t.kind == "named":
            if t.name in schema.enums:
                t.kind = "enum"
            elif t.name in schema.records:
                t.kind = "record"
            else:
                raise SchemaError(f"{where}: unknown type {t.name}")
        if t.elem is not None:
            fix(t.elem, where)
            if t.elem.kind in ("list", "set", "map") and t.kind != "map":
                raise SchemaError(f"{where}: a list of lists or maps needs a record between")
        if t.kind == "map" and t.elem.kind in ("set", "map"):
            raise SchemaError(f"{where}: map values are scalars, records or lists")

    for record in schema.records.values():
        numbers = set()
        names = set()
        for f in record.fields:
            fix(f.type, f.where)
            if f.number in numbers or f.name in names:
                raise SchemaError(f"{f.where}: field {f.number} {f.name} is declared twice")
            numbers.add(f.number)
            names.add(f.name)
            if f.packed and not is_packable(f.type.elem if f.type.elem else f.type):
                raise SchemaError(f"{f.where}: only lists of numbers can be packed")
            if f.optional and f.type.kind in ("set", "map"):
                raise SchemaError(f"{f.where}: optional sets and maps are not supported")
            if record.wire:
                for r in nested_records(f.type):
                    if not schema.records[r].wire:
                        raise SchemaError(f"{f.where}: {r} has no wire form (nowire)")
        record.fields.sort(key=lambda f: f.number)
        if record.copy_with is not None:
            unknown = [n for n in record.copy_with if n not in names]
            if unknown:
                raise SchemaError(f"{record.where}: copywith names unknown fields {unknown}")
            if not record.copy_with:
                record.copy_with = [f.name for f in record.fields]
    for endpoint in schema.endpoints.values():
        for m in endpoint.methods:
            if m.result_type is not None:
                fix(m.result_type, m.where)
                if m.returns == "record" and m.result_type.kind != "record":
                    raise SchemaError(f"{m.where}: -> =X needs a record")
    for entry in schema.remote_errors:
        record = schema.records.get(entry.record)
        if record is None or not record.error:
            raise SchemaError(f"{entry.where}: {entry.record} is not an error record")
    codes = [e.code for e in schema.remote_errors]
    if len(codes) != len(set(codes)):
        raise SchemaError("a remote-error code is listed twice")
    # fromjson reaches every record a reading record nests.
    changed = True
    while changed:
        changed = False
        for record in schema.records.values():
            if record.from_json:
                for f in record.fields:
                    for r in nested_records(f.type):
                        target = schema.records[r]
                        if not target.from_json:
                            target.from_json = True
                            changed = True


def is_packable(t: Type) -> bool:
    return t.kind in PACKABLE or t.kind == "enum"


def nested_records(t: Type):
    if t.kind == "record":
        yield t.name
    if t.elem is not None:
        yield from nested_records(t.elem)


def ordered_records(schema: Schema) -> List[Record]:
    """Records in an order where every record comes after the records it holds."""
    done, out, visiting = set(), [], set()

    def visit(record: Record):
        if record.name in done:
            return
        if record.name in visiting:
            raise SchemaError(f"{record.where}: {record.name} holds itself")
        visiting.add(record.name)
        for f in record.fields:
            for r in nested_records(f.type):
                visit(schema.records[r])
        visiting.discard(record.name)
        done.add(record.name)
        out.append(record)

    for record in schema.records.values():
        visit(record)
    return out


# ---------------------------------------------------------------------------------------------
# C++ pieces


def cpp_type(t: Type) -> str:
    return {
        "int": "int64_t", "int64": "int64_t", "double": "double", "bool": "bool",
        "string": "QString", "bytes": "QByteArray", "uuid": "QUuid", "time": "QDateTime",
    }.get(t.kind) or (
        t.name if t.kind in ("enum", "record") else
        f"std::vector<{cpp_type(t.elem)}>" if t.kind in ("list", "set") else
        f"core::InsertionOrderedMap<{cpp_type(t.key)}, {cpp_type(t.elem)}>")


def field_cpp_type(f: Field) -> str:
    base = cpp_type(f.type)
    return f"std::optional<{base}>" if f.optional else base


def cpp_string(text: str) -> str:
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\u%04x" % ord(ch) if ord(ch) < 0x10000 else "\\U%08x" % ord(ch))
    return '"' + "".join(out) + '"'


def fixed_init(f: Field) -> str:
    """The assignment of a fixed request value; the endpoint method sets it on every call."""
    t = f.type
    if t.kind == "string":
        return f" = QStringLiteral({cpp_string(f.fixed)})"
    if t.kind == "enum":
        return f" = {t.name}::{cpp_name(f.fixed)}"
    return f" = {f.fixed}"


def default_init(f: Field, schema: Schema) -> str:
    # A fixed field starts at its type's default like any other, so a decoded request that
    # lacks it reads as the default, not as the value the client sends.
    if f.optional:
        return ""
    t = f.type
    return {
        "int": " = 0", "int64": " = 0", "double": " = 0.0", "bool": " = false",
        "time": " = pbDateTime(0)",
    }.get(t.kind) or (f" = {t.name}::{cpp_name(schema.enums[t.name].fallback)}"
                      if t.kind == "enum" else "")


WIRE = {"int": "varint", "int64": "varint", "double": "fixed64", "bool": "varint",
        "string": "lengthDelimited", "bytes": "lengthDelimited", "uuid": "lengthDelimited",
        "time": "varint", "enum": "varint", "record": "lengthDelimited"}


def tag(number: int, t: Type) -> str:
    return f"pbTag({number}, WireType::{WIRE[t.kind]})"


def read_expr(t: Type, reader="reader") -> str:
    return {
        "int": f"{reader}.readInt64()", "int64": f"{reader}.readInt64()",
        "double": f"{reader}.readDouble()", "bool": f"{reader}.readBool()",
        "string": f"{reader}.readString()", "bytes": f"{reader}.readBytes()",
        "uuid": f"pbUuid({reader}.readString())",
        "time": f"pbDateTime({reader}.readInt64())",
    }.get(t.kind) or (
        f"enumFromWire<{t.name}>({reader}.readInt32())" if t.kind == "enum" else
        f"{t.name}::fromBuffer({reader}.readLengthDelimited())")


def write_stmt(number: int, t: Type, expr: str, w="writer") -> str:
    return {
        "int": f"{w}.int64({number}, {expr});", "int64": f"{w}.int64({number}, {expr});",
        "double": f"{w}.float64({number}, {expr});", "bool": f"{w}.boolean({number}, {expr});",
        "string": f"{w}.string({number}, {expr});", "bytes": f"{w}.bytes({number}, {expr});",
        "uuid": f"{w}.string({number}, uuidText({expr}));",
        "time": f"{w}.int64({number}, pbMillis({expr}));",
    }.get(t.kind) or (
        f"{w}.enumValue({number}, enumToWire({expr}));" if t.kind == "enum" else
        f"{w}.message({number}, {expr});")


# The most bytes a scalar field's value takes after its tag (a negative int is ten bytes long).
SCALAR_LIMIT = {"int": 10, "int64": 10, "time": 10, "enum": 10, "double": 8, "bool": 1}


def varint_size(value: int) -> int:
    size = 1
    while value >= 0x80:
        value >>= 7
        size += 1
    return size


def field_limit(f: Field) -> Optional[int]:
    """The most bytes field f takes, tag included, for a scalar field; None for the others."""
    if f.type.kind not in SCALAR_LIMIT:
        return None
    return varint_size(f.number << 3) + SCALAR_LIMIT[f.type.kind]


def fields_limit(r: Record) -> Optional[int]:
    """The most bytes of a record of scalar fields alone, when its length fits one byte."""
    limits = [field_limit(f) for f in r.fields]
    if not r.fields or any(x is None for x in limits) or sum(limits) >= 0x80:
        return None
    return sum(limits)


def put_stmt(number: int, t: Type, expr: str) -> str:
    """Writes one scalar field at the cursor `out` (room reserved)."""
    if t.kind == "time":
        return f"out = pbput::int64(out, {number}, pbMillis({expr}));"
    if t.kind == "enum":
        return f"out = pbput::enumValue(out, {number}, enumToWire({expr}));"
    fn = {"int": "int64", "int64": "int64", "double": "float64", "bool": "boolean"}[t.kind]
    return f"out = pbput::{fn}(out, {number}, {expr});"


def put_field(f: Field, ind: str) -> List[str]:
    if f.optional:
        return [f"{ind}if ({f.cpp}) {{", f"{ind}    {put_stmt(f.number, f.type, '(*' + f.cpp + ')')}",
                f"{ind}}}"]
    cond = None if f.always else present_cond(f.type, f.cpp)
    if cond is None:
        return [f"{ind}{put_stmt(f.number, f.type, f.cpp)}"]
    return [f"{ind}if ({cond}) {{", f"{ind}    {put_stmt(f.number, f.type, f.cpp)}", f"{ind}}}"]


def write_fields(r: Record, ind: str) -> List[str]:
    """writeTo's body: runs of two or more scalar fields go through one reservation."""
    lines: List[str] = []
    run: List[Field] = []

    def flush():
        if len(run) >= 2:
            limit = sum(field_limit(f) for f in run)
            lines.append(f"{ind}writer.fields({limit}, [&](char* out) {{")
            for f in run:
                lines.extend(put_field(f, ind + "    "))
            lines.append(f"{ind}    return out;")
            lines.append(f"{ind}}});")
        else:
            for f in run:
                lines.extend(write_field(f, ind))
        run.clear()

    for f in r.fields:
        if field_limit(f) is not None:
            run.append(f)
            continue
        flush()
        lines.extend(write_field(f, ind))
    flush()
    return lines


def present_cond(t: Type, expr: str) -> Optional[str]:
    """The condition under which a non-optional singular value is written; None: always."""
    return {
        "int": f"{expr} != 0", "int64": f"{expr} != 0", "double": f"{expr} != 0.0",
        "bool": expr, "string": f"!{expr}.isEmpty()", "bytes": f"!{expr}.isEmpty()",
        "uuid": f"!{expr}.isNull()", "time": f"pbMillis({expr}) != 0",
    }.get(t.kind)


def append_stmt(t: Type, target: str) -> str:
    """Appends one element read from the reader; a record is read in place, not moved in."""
    if t.kind == "record":
        return f"{target}.emplace_back().readFrom(reader.readLengthDelimited());"
    return f"{target}.push_back({read_expr(t)});"


def element_cases(number: int, t: Type, target: str, ind: str) -> List[str]:
    """Switch cases that append elements of type t read from field `number` to `target`."""
    lines = [f"{ind}case {tag(number, t)}:",
             f"{ind}    {append_stmt(t, target)}",
             f"{ind}    return;"]
    if is_packable(t):
        lines += [f"{ind}case pbTag({number}, WireType::lengthDelimited):",
                  f"{ind}    pbPacked(reader.readLengthDelimited(), [&](PbReader& reader) {{",
                  f"{ind}        {target}.push_back({read_expr(t)});",
                  f"{ind}    }});",
                  f"{ind}    return;"]
    return lines


def read_list_block(t: Type, target: str, ind: str) -> List[str]:
    """Reads one wrapper record (field 1 repeated) from the current length-delimited value."""
    return ([f"{ind}pbMessage(reader.readLengthDelimited(), [&](PbReader& reader, uint32_t tag) {{",
             f"{ind}    switch (tag) {{"] +
            element_cases(1, t, target, ind + "        ") +
            [f"{ind}        default:",
             f"{ind}            reader.skipField(tag);",
             f"{ind}    }}",
             f"{ind}}});"])


def read_cases(f: Field, ind: str) -> List[str]:
    # Members through this->: a field may be named like readField's parameters ("tag").
    t, name = f.type, "this->" + f.cpp
    if t.kind in ("list", "set"):
        if f.optional:
            return ([f"{ind}case pbTag({f.number}, WireType::lengthDelimited): {{",
                     f"{ind}    {cpp_type(t)} list;"] +
                    read_list_block(t.elem, "list", ind + "    ") +
                    [f"{ind}    {name} = std::move(list);", f"{ind}    return;", f"{ind}}}"])
        return element_cases(f.number, t.elem, name, ind)
    if t.kind == "map":
        key_default = "0" if t.key.kind != "string" else ""
        lines = [f"{ind}case pbTag({f.number}, WireType::lengthDelimited): {{",
                 f"{ind}    {cpp_type(t.key)} key{{{key_default}}};",
                 f"{ind}    {cpp_type(t.elem)} value{{{map_value_default(t.elem)}}};",
                 f"{ind}    pbMessage(reader.readLengthDelimited(), [&](PbReader& reader, uint32_t tag) {{",
                 f"{ind}        switch (tag) {{",
                 f"{ind}            case {tag(1, t.key)}:",
                 f"{ind}                key = {read_expr(t.key)};",
                 f"{ind}                return;"]
        if t.elem.kind == "list":
            lines += ([f"{ind}            case pbTag(2, WireType::lengthDelimited):",
                       f"{ind}                value.clear();"] +
                      read_list_block(t.elem.elem, "value", ind + "                ") +
                      [f"{ind}                return;"])
        else:
            lines += [f"{ind}            case {tag(2, t.elem)}:",
                      f"{ind}                value = {read_expr(t.elem)};",
                      f"{ind}                return;"]
        lines += [f"{ind}            default:",
                  f"{ind}                reader.skipField(tag);",
                  f"{ind}        }}",
                  f"{ind}    }});",
                  f"{ind}    {name}.insertOrAssign(key, std::move(value));",
                  f"{ind}    return;",
                  f"{ind}}}"]
        return lines
    if t.kind == "record" and f.optional:
        # A later occurrence replaces the record: emplace starts it again from its defaults.
        return [f"{ind}case {tag(f.number, t)}:",
                f"{ind}    {name}.emplace().readFrom(reader.readLengthDelimited());",
                f"{ind}    return;"]
    return [f"{ind}case {tag(f.number, t)}:",
            f"{ind}    {name} = {read_expr(t)};",
            f"{ind}    return;"]


MAP_VALUE_DEFAULT = {"int": "0", "int64": "0", "double": "0.0", "bool": "false",
                     "time": "pbDateTime(0)"}


def map_value_default(t: Type) -> str:
    if t.kind == "enum":
        return "PbEnum<%s>::fallback" % t.name
    return MAP_VALUE_DEFAULT.get(t.kind, "")


def write_elements(number: int, t: Type, expr: str, ind: str, packed: bool) -> List[str]:
    if packed and t.kind == "double":
        return [f"{ind}writer.packedFloat64({number}, {expr});"]
    if packed:
        return ([f"{ind}if (!{expr}.empty()) {{",
                 f"{ind}    const qsizetype mark = writer.beginLengthDelimited({number});",
                 f"{ind}    for (const auto& element : {expr}) {{",
                 f"{ind}        writer.varint(static_cast<uint64_t>({varint_of(t, 'element')}));",
                 f"{ind}    }}",
                 f"{ind}    writer.endLengthDelimited(mark);",
                 f"{ind}}}"])
    return [f"{ind}for (const auto& element : {expr}) {{",
            f"{ind}    {write_stmt(number, t, 'element')}",
            f"{ind}}}"]


def varint_of(t: Type, expr: str) -> str:
    return {"bool": f"{expr} ? 1 : 0", "time": f"pbMillis({expr})",
            "enum": f"static_cast<int64_t>(enumToWire({expr}))"}.get(t.kind, expr)


def write_field(f: Field, ind: str) -> List[str]:
    t, name = f.type, f.cpp
    if t.kind in ("list", "set"):
        if f.optional:
            return ([f"{ind}if ({name}) {{",
                     f"{ind}    writer.nested({f.number}, [&](PbWriter& writer) {{"] +
                    write_elements(1, t.elem, f"*{name}", ind + "        ", f.packed) +
                    [f"{ind}    }});", f"{ind}}}"])
        return write_elements(f.number, t.elem, name, ind, f.packed)
    if t.kind == "map":
        if t.key.kind == "string":
            keys = f"pbSortedKeys({name}.keys())"
            key_cond = "!key.isEmpty()"
        else:
            keys = f"pbSortedNumbers({name}.keys())"
            key_cond = "key != 0"
        lines = [f"{ind}for (const auto& key : {keys}) {{",
                 f"{ind}    const auto& value = {name}.at(key);",
                 f"{ind}    writer.nested({f.number}, [&](PbWriter& writer) {{",
                 f"{ind}        if ({key_cond}) {{",
                 f"{ind}            {write_stmt(1, t.key, 'key')}",
                 f"{ind}        }}"]
        if t.elem.kind == "list":
            lines += ([f"{ind}        if (!value.empty()) {{",
                       f"{ind}            writer.nested(2, [&](PbWriter& writer) {{"] +
                      write_elements(1, t.elem.elem, "value", ind + "                ",
                                     t.elem.elem.kind == "double") +
                      [f"{ind}            }});", f"{ind}        }}"])
        else:
            cond = present_cond(t.elem, "value")
            stmt = write_stmt(2, t.elem, "value")
            lines += ([f"{ind}        if ({cond}) {{", f"{ind}            {stmt}", f"{ind}        }}"]
                      if cond else [f"{ind}        {stmt}"])
        lines += [f"{ind}    }});", f"{ind}}}"]
        return lines
    if f.optional:
        return [f"{ind}if ({name}) {{", f"{ind}    {write_stmt(f.number, t, '(*' + name + ')')}",
                f"{ind}}}"]
    cond = None if f.always else present_cond(t, name)
    if cond is None:
        return [f"{ind}{write_stmt(f.number, t, name)}"]
    return [f"{ind}if ({cond}) {{", f"{ind}    {write_stmt(f.number, t, name)}", f"{ind}}}"]


# Sizing mirrors writing: every nested record, wrapper and map entry that write_field puts
# through writer.nested or writer.message is measured through sizer.nested in the same order.
def size_expr(number: int, t: Type, expr: str) -> str:
    """The size of one field occurrence of type t holding `expr`."""
    if t.kind in ("int", "int64"):
        return f"PbSizer::tagSize({number}) + PbSizer::varintSize(static_cast<uint64_t>({expr}))"
    if t.kind == "time":
        return (f"PbSizer::tagSize({number}) + "
                f"PbSizer::varintSize(static_cast<uint64_t>(pbMillis({expr})))")
    if t.kind == "double":
        return f"PbSizer::tagSize({number}) + 8"
    if t.kind == "bool":
        return f"PbSizer::tagSize({number}) + 1"
    if t.kind == "string":
        return f"PbSizer::stringSize({number}, {expr})"
    if t.kind == "uuid":
        return f"PbSizer::stringSize({number}, uuidText({expr}))"
    if t.kind == "bytes":
        return f"PbSizer::lengthDelimitedSize({number}, {expr}.size())"
    if t.kind == "enum":
        return (f"PbSizer::tagSize({number}) + "
                f"PbSizer::varintSize(static_cast<uint64_t>(static_cast<int64_t>(enumToWire({expr}))))")
    return f"sizer.message({number}, {expr})"


def size_elements(number: int, t: Type, expr: str, ind: str, packed: bool) -> List[str]:
    if packed and t.kind == "double":
        return [f"{ind}if (!{expr}.empty()) {{",
                f"{ind}    total += PbSizer::lengthDelimitedSize({number}, "
                f"static_cast<qsizetype>({expr}.size() * 8));",
                f"{ind}}}"]
    if packed:
        return ([f"{ind}if (!{expr}.empty()) {{",
                 f"{ind}    qsizetype run = 0;",
                 f"{ind}    for (const auto& element : {expr}) {{",
                 f"{ind}        run += PbSizer::varintSize(static_cast<uint64_t>({varint_of(t, 'element')}));",
                 f"{ind}    }}",
                 f"{ind}    total += PbSizer::lengthDelimitedSize({number}, run);",
                 f"{ind}}}"])
    if t.kind in ("double", "bool"):
        return [f"{ind}total += static_cast<qsizetype>({expr}.size()) * ({size_expr(number, t, '0')});"]
    return [f"{ind}for (const auto& element : {expr}) {{",
            f"{ind}    total += {size_expr(number, t, 'element')};",
            f"{ind}}}"]


def size_field(f: Field, ind: str) -> List[str]:
    t, name = f.type, "this->" + f.cpp
    if t.kind in ("list", "set"):
        if f.optional:
            return ([f"{ind}if ({name}) {{",
                     f"{ind}    total += sizer.nested({f.number}, [&]([[maybe_unused]] PbSizer& sizer) {{",
                     f"{ind}        qsizetype total = 0;"] +
                    size_elements(1, t.elem, f"*{name}", ind + "        ", f.packed) +
                    [f"{ind}        return total;", f"{ind}    }});", f"{ind}}}"])
        return size_elements(f.number, t.elem, name, ind, f.packed)
    if t.kind == "map":
        if t.key.kind == "string":
            keys = f"pbSortedKeys({name}.keys())"
            key_cond = "!key.isEmpty()"
        else:
            keys = f"pbSortedNumbers({name}.keys())"
            key_cond = "key != 0"
        lines = [f"{ind}for (const auto& key : {keys}) {{",
                 f"{ind}    const auto& value = {name}.at(key);",
                 f"{ind}    total += sizer.nested({f.number}, [&]([[maybe_unused]] PbSizer& sizer) {{",
                 f"{ind}        qsizetype total = 0;",
                 f"{ind}        if ({key_cond}) {{",
                 f"{ind}            total += {size_expr(1, t.key, 'key')};",
                 f"{ind}        }}"]
        if t.elem.kind == "list":
            lines += ([f"{ind}        if (!value.empty()) {{",
                       f"{ind}            total += sizer.nested(2, [&]([[maybe_unused]] PbSizer& sizer) {{",
                       f"{ind}                qsizetype total = 0;"] +
                      size_elements(1, t.elem.elem, "value", ind + "                ",
                                    t.elem.elem.kind == "double") +
                      [f"{ind}                return total;", f"{ind}            }});", f"{ind}        }}"])
        else:
            cond = present_cond(t.elem, "value")
            stmt = f"total += {size_expr(2, t.elem, 'value')};"
            lines += ([f"{ind}        if ({cond}) {{", f"{ind}            {stmt}", f"{ind}        }}"]
                      if cond else [f"{ind}        {stmt}"])
        lines += [f"{ind}        return total;", f"{ind}    }});", f"{ind}}}"]
        return lines
    if f.optional:
        return [f"{ind}if ({name}) {{", f"{ind}    total += {size_expr(f.number, t, '(*' + name + ')')};",
                f"{ind}}}"]
    cond = None if f.always else present_cond(t, name)
    stmt = f"total += {size_expr(f.number, t, name)};"
    if cond is None:
        return [f"{ind}{stmt}"]
    return [f"{ind}if ({cond}) {{", f"{ind}    {stmt}", f"{ind}}}"]


def json_value(t: Type, expr: str, redact: str = "redactSecrets") -> str:
    k = t.kind
    if k in ("int", "int64"):
        return f"Json(static_cast<int64_t>({expr}))"
    if k in ("double", "bool"):
        return f"Json({expr})"
    if k == "string":
        return f"toJsonText({expr})"
    if k == "bytes":
        return f"toJsonBytes({expr})"
    if k == "uuid":
        return f"toJsonText(uuidText({expr}))"
    if k == "time":
        return f"toJsonText(isoTimeText({expr}))"
    if k == "enum":
        return f"Json(std::string(enumName({expr})))"
    if k == "record":
        return f"{expr}.jsonForm({redact})"
    if k in ("list", "set"):
        return (f"[&] {{ Json array = Json::array(); for (const auto& element : {expr}) "
                f"{{ array.push_back({json_value(t.elem, 'element', redact)}); }} return array; }}()")
    key = "entry.first.toStdString()" if t.key.kind == "string" else "std::to_string(entry.first)"
    return (f"[&] {{ Json object = Json::object(); for (const auto& entry : {expr}) "
            f"{{ object[{key}] = {json_value(t.elem, 'entry.second', redact)}; }} return object; }}()")


def from_json_value(t: Type, expr: str, what: str, depth: int = 0) -> str:
    k = t.kind
    if k in ("int", "int64"):
        return f"core::asInt({expr}, {what})"
    if k == "double":
        return f"core::asDouble({expr}, {what})"
    if k == "bool":
        return f"jsonBool({expr})"
    if k == "string":
        return f"jsonText({expr}, {what})"
    if k == "bytes":
        return f"jsonBytes({expr}, {what})"
    if k == "uuid":
        return f"jsonUuid({expr})"
    if k == "time":
        return f"jsonDateTime({expr})"
    if k == "enum":
        return (f"enumFromName<{t.name}>(core::asString({expr}, {what}))"
                f".value_or(PbEnum<{t.name}>::fallback)")
    if k == "record":
        return f"{t.name}::fromJson({expr})"
    element = f"element{depth}"
    if k in ("list", "set"):
        inner = from_json_value(t.elem, element, what, depth + 1)
        return (f"[&] {{ {cpp_type(t)} list; for (const Json& {element} : jsonArray({expr}, {what})) "
                f"{{ list.push_back({inner}); }} return list; }}()")
    key = (f"QString::fromStdString({element}.key())" if t.key.kind == "string"
           else f"jsonMapKey({element}.key())")
    inner = from_json_value(t.elem, f"{element}.value()", what, depth + 1)
    return (f"[&] {{ {cpp_type(t)} map; for (const auto& {element} : jsonObject({expr}, {what}).items()) "
            f"{{ map.insertOrAssign({key}, {inner}); }} return map; }}()")


def text_value(t: Type, expr: str) -> str:
    k = t.kind
    if k in ("int", "int64"):
        return f"QString::number({expr})"
    if k == "double":
        return f"core::doubleToShortestQString({expr})"
    if k == "bool":
        return f"QString::fromLatin1({expr} ? \"true\" : \"false\")"
    if k == "string":
        return expr
    if k == "bytes":
        return f"bytesText({expr})"
    if k == "uuid":
        return f"uuidText({expr})"
    if k == "time":
        return f"timeText({expr})"
    if k == "enum":
        return f"enumText({expr})"
    if k == "record":
        return f"{expr}.toString()"
    if k in ("list", "set"):
        return (f"[&] {{ QStringList parts; for (const auto& element : {expr}) "
                f"{{ parts.append({text_value(t.elem, 'element')}); }} "
                f"return u'[' + parts.join(u\", \") + u']'; }}()")
    return (f"[&] {{ QStringList parts; for (const auto& entry : {expr}) "
            f"{{ parts.append({text_value(t.key, 'entry.first')} + u\": \" + "
            f"{text_value(t.elem, 'entry.second')}); }} "
            f"return u'{{' + parts.join(u\", \") + u'}}'; }}()")


# ---------------------------------------------------------------------------------------------
# Emitting


HEADER_PRELUDE = """// Generated by src/api/generated/generate_records.py from the schema files; do not edit.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/runtime/pb_enum.h"
#include "api/runtime/pb_reader.h"
#include "api/runtime/pb_values.h"
#include "api/runtime/pb_writer.h"
#include "api/runtime/remote_error.h"
#include "core/json.h"
#include "core/ordered_map.h"
"""


def emit_enum(e: Enum) -> List[str]:
    values = ", ".join(cpp_name(v) for v in e.values)
    return [f"enum class {e.name} : int32_t {{ {values} }};", ""]


def emit_enum_traits(e: Enum) -> List[str]:
    names = ", ".join(cpp_string(v) for v in e.values)
    wire = ", ".join(str(w) for w in e.wire)
    n = len(e.values)
    full = f"::{NAMESPACE}::{e.name}"
    return [
        "template <>",
        f"struct PbEnum<{full}> {{",
        f"    static constexpr std::string_view typeName = {cpp_string(e.name)};",
        f"    static constexpr {full} fallback = {full}::{cpp_name(e.fallback)};",
        f"    static constexpr bool positional = {'true' if e.positional else 'false'};",
        f"    static constexpr std::array<std::string_view, {n}> names = {{{names}}};",
        f"    static constexpr std::array<int32_t, {n}> wire = {{{wire}}};",
        "};",
        "",
    ]


def emit_record_decl(r: Record, schema: Schema) -> List[str]:
    base = " : public RemoteError" if r.error else ""
    lines = [f"struct {r.name}{base} {{"]
    for f in r.fields:
        lines.append(f"    {field_cpp_type(f)} {f.cpp}{default_init(f, schema)};")
    if r.fields:
        lines.append("")
    if r.class_name:
        lines.append(f"    static constexpr std::string_view className = {cpp_string(r.class_name)};")
    groups = []
    for f in r.fields:
        if f.group is not None and f.group not in groups:
            groups.append(f.group)
    for g in groups:
        members = " || ".join(m.cpp for m in r.group_members(g))
        lines.append(f"    // One-of group {g}: at most one member is set.")
        lines.append(f"    bool has{upper_first(g)}() const {{ return {members}; }}")
    if r.wire and fields_limit(r) is not None:
        lines += [
            "    // Scalars alone: at most this many bytes, written at a cursor in reserved room.",
            f"    static constexpr qsizetype kFieldsLimit = {fields_limit(r)};",
            "    char* writeFieldsAt(char* out) const;",
        ]
    if r.wire:
        lines += [
            "    void writeTo(PbWriter& writer) const;",
            "    // The size of the encoding; keeps each nested record's length in `sizer`.",
            "    qsizetype byteSize(PbSizer& sizer) const;",
            "    QByteArray writeToBuffer() const;",
            f"    static {r.name} fromBuffer(QByteArrayView bytes);",
            "    // Reads the fields of `bytes` into this record, which holds its defaults.",
            "    void readFrom(QByteArrayView bytes);",
        ]
    lines += [
        "    // The JSON map; secret fields hold \"" + SECRET_TEXT + "\" when `redactSecrets`.",
        "    Json jsonForm(bool redactSecrets) const;",
        "    Json toJson() const { return jsonForm(false); }",
    ]
    if r.from_json:
        lines.append(f"    static {r.name} fromJson(const Json& json);")
    if r.copy_with is not None:
        lines += copy_with_decl(r)
    lines.append(f"    QString toString() const{' override' if r.error else ''};")
    lines.append(f"    bool operator==(const {r.name}&) const = default;")
    lines.append("};")
    lines.append("")
    return lines


def copy_with_fields(r: Record) -> List[Field]:
    return [f for f in r.fields if f.name in r.copy_with]


def copy_with_decl(r: Record) -> List[str]:
    lines = ["    // The fields a copy may replace; a member left unset keeps the old value. An",
             "    // optional field takes an engaged outer value holding none to clear it.",
             "    struct Changes {"]
    for f in copy_with_fields(r):
        lines.append(f"        std::optional<{field_cpp_type(f)}> {f.cpp};")
    lines += ["    };", f"    {r.name} copyWith(const Changes& changes) const;"]
    return lines


def copy_with_impl(r: Record) -> List[str]:
    lines = [f"{r.name} {r.name}::copyWith(const Changes& changes) const {{",
             f"    {r.name} copy = *this;"]
    for f in copy_with_fields(r):
        lines += [f"    if (changes.{f.cpp}) {{", f"        copy.{f.cpp} = *changes.{f.cpp};", "    }"]
    lines += ["    return copy;", "}", ""]
    return lines


def emit_record_impl(r: Record, schema: Schema) -> List[str]:
    n = r.name
    lines = []
    if fields_limit(r) is not None:
        lines.append(f"char* {n}::writeFieldsAt(char* out) const {{")
        for f in r.fields:
            lines += put_field(f, "    ")
        lines += ["    return out;", "}", ""]
    lines.append(f"void {n}::writeTo([[maybe_unused]] PbWriter& writer) const {{")
    if fields_limit(r) is not None:
        lines.append(f"    writer.fields(kFieldsLimit, [this](char* out) {{ return writeFieldsAt(out); }});")
    else:
        lines += write_fields(r, "    ")
    lines += ["}", "",
              f"qsizetype {n}::byteSize([[maybe_unused]] PbSizer& sizer) const {{",
              "    qsizetype total = 0;"]
    for f in r.fields:
        lines += size_field(f, "    ")
    lines += ["    return total;", "}", "",
              f"QByteArray {n}::writeToBuffer() const {{",
              "    // One pass with lengths patched in after each nested record: measured faster on the",
              "    // floor's frames than a sizing pass first (byteSize), which only tests use.",
              "    PbWriter writer;",
              "    writeTo(writer);",
              "    return std::move(writer).toBytes();",
              "}", "",
              f"{n} {n}::fromBuffer(QByteArrayView bytes) {{",
              f"    {n} record;",
              "    record.readFrom(bytes);",
              "    return record;",
              "}", "",
              f"void {n}::readFrom(QByteArrayView bytes) {{"]
    # Long lists of records and texts are reserved once: growing them element by element costs
    # more than a pass over the tags.
    counted = [f for f in r.fields
               if f.type.kind == "list" and not f.optional and f.type.elem.kind in ("record", "string")]
    if len(counted) == 1:
        f = counted[0]
        lines.append(f"    this->{f.cpp}.reserve(pbCountTag(bytes, {tag(f.number, f.type.elem)}));")
    elif counted:
        # One pass counts every list.
        tags = ", ".join(tag(f.number, f.type.elem) for f in counted)
        lines += [f"    static constexpr uint32_t listTags[] = {{{tags}}};",
                  f"    std::array<qsizetype, {len(counted)}> counts;",
                  "    pbCountTags(bytes, listTags, counts);"]
        for i, f in enumerate(counted):
            lines.append(f"    this->{f.cpp}.reserve(counts[{i}]);")
    # The field switch sits in the tag loop itself: no call per field, and the reader's position
    # can stay in a register.
    ind = "            "
    lines += ["    PbReader reader(bytes);",
              "    while (const uint32_t tag = reader.readTag()) {",
              "        switch (tag) {"]
    for f in r.fields:
        cases = read_cases(f, ind[:-4])
        if f.group is not None:
            # The last member of a one-of group on the wire wins: reading one drops the others.
            resets = [f"{ind}{g.cpp}.reset();" for g in r.group_members(f.group) if g is not f]
            cases = cases[:1] + resets + cases[1:]
        lines += [f"{ind}continue;" if line == f"{ind}return;" else line for line in cases]
    lines += [f"{ind[:-4]}default:", f"{ind}reader.skipField(tag);", "        }", "    }"]
    for f in r.fields:
        if f.type.kind == "set":
            lines.append(f"    dropRepeats(this->{f.cpp});")
    lines += ["}", ""]
    if not r.wire:
        lines = []  # an in-memory record: only its JSON and text forms below
    # JSON
    lines += [f"Json {n}::jsonForm([[maybe_unused]] bool redactSecrets) const {{",
              "    Json json = Json::object();"]
    if r.class_name:
        lines.append(f"    json[\"__className__\"] = {cpp_string(r.class_name)};")
    for f in r.fields:
        key = cpp_string(f.name)
        if f.optional:
            value = json_value(f.type, f"(*{f.cpp})")
            cond = f.cpp
        else:
            value = json_value(f.type, f.cpp)
            cond = None
        if f.secret:
            value = f"redactSecrets ? Json({cpp_string(SECRET_TEXT)}) : {value}"
        stmt = f"json[{key}] = {value};"
        lines += [f"    if ({cond}) {{", f"        {stmt}", "    }"] if cond else [f"    {stmt}"]
    lines += ["    return json;", "}", ""]
    if r.from_json:
        lines += [f"{n} {n}::fromJson(const Json& json) {{",
                  f"    requireJsonObject(json, {cpp_string(n)});",
                  f"    {n} record;"]
        for f in r.fields:
            key = cpp_string(f.name)
            if f.optional:
                lines += [f"    if (const Json* value = jsonMember(json, {key})) {{",
                          f"        record.{f.cpp} = {from_json_value(f.type, '*value', key)};",
                          "    }"]
            elif f.json_default:
                lines += [f"    if (const Json* value = jsonMember(json, {key})) {{",
                          f"        record.{f.cpp} = {from_json_value(f.type, '*value', key)};",
                          "    }"]
            else:
                lines.append(f"    record.{f.cpp} = "
                             f"{from_json_value(f.type, f'requireJsonMember(json, {key})', key)};")
            if f.type.kind == "set":
                lines.append(f"    dropRepeats(record.{f.cpp});")
        lines += ["    return record;", "}", ""]
    if r.copy_with is not None:
        lines += copy_with_impl(r)
    # Text form
    lines.append(f"QString {n}::toString() const {{")
    if r.text == "json":
        lines.append("    return jsonTextForm(jsonForm(true));")
    else:
        parts = []
        for f in r.fields:
            if f.secret:
                value = f"QStringLiteral({cpp_string(SECRET_TEXT)})"
            elif f.optional:
                value = (f"({f.cpp} ? {text_value(f.type, '(*' + f.cpp + ')')} "
                         f": QStringLiteral(\"null\"))")
            else:
                value = text_value(f.type, f.cpp)
            parts.append((f.name, value))
        if not parts:
            lines.append(f"    return QStringLiteral({cpp_string(n + '()')});")
        else:
            lines.append(f"    QString text = QStringLiteral({cpp_string(n + '(')});")
            for i, (name, value) in enumerate(parts):
                sep = "" if i == 0 else ", "
                lines.append(f"    text += QStringLiteral({cpp_string(sep + name + ': ')}) + {value};")
            lines.append("    text += u')';")
            lines.append("    return text;")
    lines += ["}", ""]
    return lines


def generate_records(schema: Schema, out_dir: str):
    ordered = ordered_records(schema)
    h = [HEADER_PRELUDE, f"namespace {NAMESPACE} {{", "", "using core::Json;", ""]
    for e in schema.enums.values():
        h += emit_enum(e)
    h += [f"}}  // namespace {NAMESPACE}", "", "namespace pm::api {", ""]
    for e in schema.enums.values():
        h += emit_enum_traits(e)
    h += ["}  // namespace pm::api", "", f"namespace {NAMESPACE} {{", ""]
    h.append("// Every record is declared before the records that hold it.")
    for r in ordered:
        h.append(f"struct {r.name};")
    h.append("")
    for r in ordered:
        h += emit_record_decl(r, schema)
    h.append(f"}}  // namespace {NAMESPACE}")
    write_if_changed(os.path.join(out_dir, "records.h"), "\n".join(h) + "\n")

    for stem in schema.stems:
        c = ["// Generated by src/api/generated/generate_records.py from schema/%s.schema; do not edit." % stem,
             f'#include "{INCLUDE_PREFIX}/records.h"',
             "",
             "#include <QStringList>",
             "",
             '#include "api/runtime/pb_generated_support.h"',
             '#include "core/number_text.h"',
             "",
             f"namespace {NAMESPACE} {{",
             ""]
        for r in ordered:
            if r.stem == stem:
                c += emit_record_impl(r, schema)
        c.append(f"}}  // namespace {NAMESPACE}")
        write_if_changed(os.path.join(out_dir, f"records_{stem}.cpp"), "\n".join(c) + "\n")


def emit_visitor(name: str, what: str, records: List[Record]) -> List[str]:
    lines = [f"// {what}, in schema order: calls `visit(std::type_identity<Record>{{}})` for the record",
             "// at `index`; false past the last. A new record of the schema is listed here at once.",
             f"inline constexpr std::size_t k{name}Count = {len(records)};",
             "",
             "template <class Visit>",
             f"bool visit{name}(std::size_t index, Visit&& visit) {{",
             "    switch (index) {"]
    for i, r in enumerate(records):
        lines += [f"        case {i}:", f"            visit(std::type_identity<{r.name}>{{}});",
                  "            return true;"]
    lines += ["        default:", "            return false;", "    }", "}", ""]
    return lines


def generate_record_lists(schema: Schema, out_dir: str):
    ordered = ordered_records(schema)
    h = ["// Generated by src/api/generated/generate_records.py from the schema files; do not edit.",
         "#pragma once", "", "#include <cstddef>", "#include <type_traits>", "",
         f'#include "{INCLUDE_PREFIX}/records.h"', "", f"namespace {NAMESPACE} {{", ""]
    h += emit_visitor("WireRecord", "Every record with a wire form", [r for r in ordered if r.wire])
    h += emit_visitor("JsonRecord", "Every record with a JSON reader",
                      [r for r in ordered if r.from_json])
    h.append(f"}}  // namespace {NAMESPACE}")
    write_if_changed(os.path.join(out_dir, "record_lists.h"), "\n".join(h) + "\n")


def generate_remote_errors(schema: Schema, out_dir: str):
    h = ["// Generated by src/api/generated/generate_records.py; do not edit.",
         "#pragma once",
         "",
         "#include <QByteArrayView>",
         "#include <QString>",
         "",
         "#include <exception>",
         "",
         f"namespace {NAMESPACE} {{",
         "",
         "// Makes the exception of one remote error from its payload (a decoding error is thrown).",
         "using RemoteErrorDecoder = std::exception_ptr (*)(QByteArrayView payload);",
         "",
         "// The decoder of an error code (exact, case-sensitive match), or nullptr.",
         "RemoteErrorDecoder findRemoteErrorDecoder(const QString& code);",
         "// Every code in table order, for diagnostics and tests.",
         "const std::vector<QString>& remoteErrorCodes();",
         "",
         f"}}  // namespace {NAMESPACE}",
         ""]
    h.insert(7, "#include <vector>")
    write_if_changed(os.path.join(out_dir, "remote_errors.h"), "\n".join(h))
    c = ["// Generated by src/api/generated/generate_records.py; do not edit.",
         f'#include "{INCLUDE_PREFIX}/remote_errors.h"',
         "",
         "#include <QHash>",
         "",
         f'#include "{INCLUDE_PREFIX}/records.h"',
         "",
         f"namespace {NAMESPACE} {{",
         "",
         "namespace {",
         "",
         "template <class Record>",
         "std::exception_ptr decode(QByteArrayView payload) {",
         "    return std::make_exception_ptr(Record::fromBuffer(payload));",
         "}",
         "",
         "struct Entry {",
         "    const char16_t* code;",
         "    RemoteErrorDecoder decoder;",
         "};",
         "",
         "constexpr Entry kEntries[] = {"]
    for e in schema.remote_errors:
        c.append(f"    {{u{cpp_string(e.code)}, &decode<{e.record}>}},")
    if not schema.remote_errors:
        c.append("    {u\"\", nullptr},")
    c += ["};",
          "",
          "const QHash<QString, RemoteErrorDecoder>& table() {",
          "    // Built once, when first used.",
          "    static const QHash<QString, RemoteErrorDecoder> decoders = [] {",
          "        QHash<QString, RemoteErrorDecoder> map;",
          "        for (const Entry& entry : kEntries) {",
          "            if (entry.decoder != nullptr) {",
          "                map.insert(QString::fromUtf16(entry.code), entry.decoder);",
          "            }",
          "        }",
          "        return map;",
          "    }();",
          "    return decoders;",
          "}",
          "",
          "}  // namespace",
          "",
          "RemoteErrorDecoder findRemoteErrorDecoder(const QString& code) {",
          "    return table().value(code, nullptr);",
          "}",
          "",
          "const std::vector<QString>& remoteErrorCodes() {",
          "    static const std::vector<QString> codes = [] {",
          "        std::vector<QString> list;",
          "        for (const Entry& entry : kEntries) {",
          "            if (entry.decoder != nullptr) {",
          "                list.push_back(QString::fromUtf16(entry.code));",
          "            }",
          "        }",
          "        return list;",
          "    }();",
          "    return codes;",
          "}",
          "",
          f"}}  // namespace {NAMESPACE}",
          ""]
    write_if_changed(os.path.join(out_dir, "remote_errors.cpp"), "\n".join(c))


def method_params(m: Method):
    params = [f for f in m.request.fields if f.fixed is None]
    # Optional request fields default to absent when they all come last.
    trailing = len(params)
    while trailing > 0 and params[trailing - 1].optional:
        trailing -= 1
    out = []
    for i, f in enumerate(params):
        default = " = std::nullopt" if i >= trailing else ""
        out.append((f, f"{field_cpp_type(f)} {f.cpp}{default}"))
    return out


def takes_named_arguments(params) -> bool:
    """Two parameters of one type (optional or not) could be swapped unnoticed by a positional
    call: such a method takes its request record, filled with designated initialisers."""
    types = [cpp_type(f.type) for f, _ in params]
    return len(types) != len(set(types))


def result_cpp(m: Method) -> str:
    if m.returns == "void":
        return "void"
    if m.returns == "record":
        return m.result_type.name
    base = cpp_type(m.result_type)
    return f"std::optional<{base}>" if m.result_optional else base


def generate_endpoints(schema: Schema, out_dir: str):
    h = ["// Generated by src/api/generated/generate_records.py; do not edit.",
         "#pragma once",
         "",
         "#include <QString>",
         "#include <qcorotask.h>",
         "",
         '#include "api/endpoint_caller.h"',
         f'#include "{INCLUDE_PREFIX}/records.h"']
    for ep in schema.endpoints.values():
        if ep.include:
            h.append(f'#include "{ep.include}"')
    h += ["", f"namespace {NAMESPACE} {{", ""]
    c = ["// Generated by src/api/generated/generate_records.py; do not edit.",
         f'#include "{INCLUDE_PREFIX}/endpoints.h"',
         "",
         f"namespace {NAMESPACE} {{",
         ""]
    for ep in schema.endpoints.values():
        h += [f"class {ep.cls} : public {ep.base} {{",
              "public:",
              f"    explicit {ep.cls}(EndpointCaller& caller) : {ep.base}(caller) {{}}",
              "",
              f"    QString name() const {{ return QStringLiteral({cpp_string(ep.route)}); }}"]
        for m in ep.methods:
            ret = result_cpp(m)
            mname = cpp_name(m.name)
            params = method_params(m)
            named = takes_named_arguments(params)
            # Methods that change something take the caller's idempotency key last.
            opt_decl = ["CallOptions options = {}"] if m.change else []
            opt_def = ["CallOptions options"] if m.change else []
            opt_pass = ", std::move(options)" if m.change else ""
            h.append("")
            if named:
                h.append(f"    QCoro::Task<{ret}> {mname}"
                         f"({', '.join([f'{m.request.name} request'] + opt_decl)});")
            elif params:
                h.append(f"    QCoro::Task<{ret}> {mname}"
                         f"({', '.join([p for _, p in params] + opt_decl)});")
                h.append(f"    QCoro::Task<{ret}> {mname}"
                         f"({', '.join([f'{m.request.name} request'] + opt_decl)});")
            else:
                h.append(f"    QCoro::Task<{ret}> {mname}({', '.join(opt_decl)});")
            # Implementation
            body_target = "request"
            if named:
                c.append(f"QCoro::Task<{ret}> {ep.cls}::{mname}"
                         f"({', '.join([f'{m.request.name} request'] + opt_def)}) {{")
            elif params:
                decl = ", ".join([p.split(" = ")[0] for _, p in params] + opt_def)
                c += [f"QCoro::Task<{ret}> {ep.cls}::{mname}({decl}) {{",
                      f"    {m.request.name} request;"]
                for f, _ in params:
                    c.append(f"    request.{f.cpp} = std::move({f.cpp});")
                c += [f"    co_return co_await {mname}(std::move(request){opt_pass});", "}", "",
                      f"QCoro::Task<{ret}> {ep.cls}::{mname}"
                      f"({', '.join([f'{m.request.name} request'] + opt_def)}) {{"]
            else:
                has_fixed = any(f.fixed is not None for f in m.request.fields)
                c += [f"QCoro::Task<{ret}> {ep.cls}::{mname}({', '.join(opt_def)}) {{",
                      f"    {'' if has_fixed else 'const '}{m.request.name} request;"]
            for f in m.request.fields:
                if f.fixed is not None:
                    c.append(f"    request.{f.cpp}{fixed_init(f)};")
            call = (f"co_await caller().call(name(), QStringLiteral({cpp_string(m.name)}), "
                    f"{body_target}.writeToBuffer(), {'true' if m.bearer else 'false'}, "
                    f"{'true' if m.change else 'false'}{opt_pass})")
            if m.returns == "void":
                c += [f"    {call};", "}", ""]
            else:
                c.append(f"    const QByteArray reply = {call};")
                if m.returns == "record":
                    c.append(f"    co_return {m.result_type.name}::fromBuffer(reply);")
                else:
                    c.append(f"    co_return {m.response.name}::fromBuffer(reply).value;")
                c += ["}", ""]
        h += ["};", ""]
    h.append(f"}}  // namespace {NAMESPACE}")
    c.append(f"}}  // namespace {NAMESPACE}")
    write_if_changed(os.path.join(out_dir, "endpoints.h"), "\n".join(h) + "\n")
    write_if_changed(os.path.join(out_dir, "endpoints.cpp"), "\n".join(c) + "\n")


# ---------------------------------------------------------------------------------------------
# Server side: one virtual per endpoint method and a route table that decodes a request body,
# calls the method and encodes its reply. Written only with --server-methods, into its own files,
# for the development server; the client's output is unchanged.


def server_method_name(ep: Endpoint, m: Method) -> str:
    return cpp_name(ep.prefix[:1].lower() + ep.prefix[1:] + upper_first(m.name))


def generate_server_methods(schema: Schema, out_dir: str):
    h = ["// Generated by src/api/generated/generate_records.py; do not edit.",
         "#pragma once",
         "",
         "#include <QByteArray>",
         "#include <QByteArrayView>",
         "#include <QStringView>",
         "",
         "#include <exception>",
         "#include <span>",
         "",
         f'#include "{INCLUDE_PREFIX}/records.h"',
         "",
         f"namespace {NAMESPACE} {{",
         "",
         "// Thrown by a method the server does not serve.",
         "class MethodNotServed : public std::exception {",
         "public:",
         '    const char* what() const noexcept override { return "method not served"; }',
         "};",
         "",
         "// Every endpoint method as the server sees it: the decoded request in, the reply value",
         "// out. A method left alone throws MethodNotServed.",
         "class ServerMethods {",
         "public:",
         "    virtual ~ServerMethods() = default;"]
    c = ["// Generated by src/api/generated/generate_records.py; do not edit.",
         '#include "server_methods.h"',
         "",
         "#include <algorithm>",
         "",
         f"namespace {NAMESPACE} {{",
         ""]
    routes = []
    for ep in schema.endpoints.values():
        for m in ep.methods:
            name = server_method_name(ep, m)
            ret = result_cpp(m)
            req = m.request.name
            h.append(f"    virtual {ret} {name}(const {req}& request);")
            c += [f"{ret} ServerMethods::{name}(const {req}&) {{",
                  "    throw MethodNotServed();",
                  "}",
                  ""]
            if m.returns == "void":
                body = [f"    methods.{name}(request);", "    return {};"]
            elif m.returns == "record":
                body = [f"    return methods.{name}(request).writeToBuffer();"]
            else:
                body = [f"    {m.response.name} response;",
                        f"    response.value = methods.{name}(request);",
                        "    return response.writeToBuffer();"]
            routes.append((ep, m, name, body))
    h += ["};",
          "",
          "struct ServerRoute {",
          "    const char* endpoint;",
          "    const char* method;",
          "    bool change;  // the client sends an idempotency key",
          "    bool bearer;  // the client sends the bearer token",
          "    // Decodes the request (PbFormatError when it does not decode), calls the method and",
          "    // encodes its reply.",
          "    QByteArray (*invoke)(ServerMethods& methods, QByteArrayView body);",
          "};",
          "",
          "// Every endpoint method, in schema order.",
          "std::span<const ServerRoute> serverRoutes();",
          "// The route of \"rpc/<endpoint>/<method>\", or null.",
          "const ServerRoute* findServerRoute(QStringView endpoint, QStringView method);",
          "",
          f"}}  // namespace {NAMESPACE}"]
    c.append("namespace {")
    c.append("")
    for ep, m, name, body in routes:
        c += [f"QByteArray invoke_{name}(ServerMethods& methods, QByteArrayView body) {{",
              f"    const auto request = {m.request.name}::fromBuffer(body);"] + body + ["}", ""]
    c += ["constexpr ServerRoute kRoutes[] = {"]
    for ep, m, name, body in routes:
        c.append(f"    {{{cpp_string(ep.route)}, {cpp_string(m.name)}, "
                 f"{'true' if m.change else 'false'}, {'true' if m.bearer else 'false'}, "
                 f"&invoke_{name}}},")
    c += ["};",
          "",
          "}  // namespace",
          "",
          "std::span<const ServerRoute> serverRoutes() {",
          "    return kRoutes;",
          "}",
          "",
          "const ServerRoute* findServerRoute(QStringView endpoint, QStringView method) {",
          "    const auto* found = std::find_if(std::begin(kRoutes), std::end(kRoutes),",
          "                                     [&](const ServerRoute& route) {",
          "                                         return endpoint == QLatin1String(route.endpoint) &&",
          "                                                method == QLatin1String(route.method);",
          "                                     });",
          "    return found == std::end(kRoutes) ? nullptr : found;",
          "}",
          "",
          f"}}  // namespace {NAMESPACE}"]
    write_if_changed(os.path.join(out_dir, "server_methods.h"), "\n".join(h) + "\n")
    write_if_changed(os.path.join(out_dir, "server_methods.cpp"), "\n".join(c) + "\n")


def write_if_changed(path: str, text: str):
    # Unchanged output keeps its time stamp, so a schema edit rebuilds only what it touches.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    global NAMESPACE, INCLUDE_PREFIX
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="folder of the generated sources")
    parser.add_argument("--stamp", help="file touched after a successful run")
    parser.add_argument("schemas", nargs="+", help="schema files, read in the order given")
    parser.add_argument("--namespace", default=NAMESPACE, help="C++ namespace of the output")
    parser.add_argument("--include-prefix", default=INCLUDE_PREFIX,
                        help="how the output folder is reached in #include lines")
    parser.add_argument("--server-methods", action="store_true",
                        help="write only the server's method table (server_methods.h/.cpp); "
                             "--include-prefix then names where the records are")
    args = parser.parse_args()
    NAMESPACE, INCLUDE_PREFIX = args.namespace, args.include_prefix
    schema = Schema()
    try:
        for path in sorted(args.schemas, key=os.path.basename):
            parse_file(schema, path)
        resolve(schema)
        os.makedirs(args.out, exist_ok=True)
        if args.server_methods:
            generate_server_methods(schema, args.out)
        else:
            generate_records(schema, args.out)
            generate_record_lists(schema, args.out)
            generate_remote_errors(schema, args.out)
            generate_endpoints(schema, args.out)
    except SchemaError as e:
        print(f"schema error: {e}", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
