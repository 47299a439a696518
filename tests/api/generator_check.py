#!/usr/bin/env python3
"""Checks that the record generator refuses malformed schemas with a message that names the
file and line, and accepts a well-formed one. Run by CTest."""

import importlib.util
import os
import sys
import tempfile

module_spec = importlib.util.spec_from_file_location("generate_records", sys.argv[1])
generator = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(generator)

BAD = {
    "duplicate field number": ("record A\n  1 x int\n  1 y int\nend\n", "declared twice"),
    "unknown type": ("record A\n  1 x Missing\nend\n", "unknown type Missing"),
    "fallback not a value": ("enum E fallback=z\n  a b\nend\n", "fallback z is not a value"),
    "enum without fallback": ("enum E\n  a\nend\n", "names its fallback"),
    "unclosed block": ("record A\n  1 x int\n", "has no 'end'"),
    "record holds itself": ("record A\n  1 a A\nend\n", "holds itself"),
    "error table names a plain record": ("record A\nend\nremote-error A \"A\"\n", "not an error record"),
    "bad option": ("record A wrong\nend\n", "unknown option wrong"),
    "method without reply": ("endpoint EndpointX x\n  method m read\nend\n", "method <name>"),
    "list of lists": ("record A\n  1 x list<list<int>>\nend\n", "a list of lists"),
    "reopened with another route": ("endpoint EndpointX x\nend\nendpoint EndpointX y\nend\n",
                                    "was declared with route x"),
}

GOOD = """
enum E fallback=b
  a b
end
record R model fromjson
  1 e E
  2 m map<string,list<double>>
  3 l list<R2> optional
end
record R2
  1 s string secret
end
endpoint EndpointX x
  method get read -> =R
  method put change nobearer -> void
    1 v int
end
"""


def run(text):
    """Gives (0, "") for an accepted schema, else (1, the error text)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "case.schema")
        with open(path, "w") as f:
            f.write(text)
        schema = generator.Schema()
        try:
            generator.parse_file(schema, path)
            generator.resolve(schema)
            out = os.path.join(folder, "out")
            os.makedirs(out)
            generator.generate_records(schema, out)
            generator.generate_remote_errors(schema, out)
            generator.generate_endpoints(schema, out)
        except generator.SchemaError as error:
            return 1, str(error)
        return 0, ""


failures = 0
for name, (text, expected) in BAD.items():
    code, err = run(text)
    if code == 0 or expected not in err or "case.schema:" not in err:
        print(f"FAIL {name}: rc={code} stderr={err!r}")
        failures += 1
code, err = run(GOOD)
if code != 0:
    print(f"FAIL well-formed schema: {err}")
    failures += 1
print(f"{len(BAD) + 1 - failures} of {len(BAD) + 1} schema checks passed")
sys.exit(1 if failures else 0)
