#!/usr/bin/env python3
"""Joins the routine script parts of one engine, in the order of its order
file, into a C++ source that returns the whole text. The text must stay cut
the way the engine's tokenizer expects, so the joiner refuses what would
break that: carriage returns, non-ASCII bytes, a missing final line feed, a
line with an odd number of single quotes, a separator of the other engine,
the wrong last lines, a part listed twice and the installation's default
database name. The output depends on nothing but the parts: no time stamps,
so a rebuild yields the same text and the set-up sees no change."""
import os
import sys

DEFAULT_DATABASE_NAME = "brix_test"


def fail(message):
    sys.exit(f"join_scripts.py: {message}")


def read_order(path):
    names = []
    with open(path, encoding="ascii") as order:
        for raw in order:
            name = raw.strip()
            if name and not name.startswith("#"):
                if name in names:
                    fail(f"{path}: {name} is listed twice")
                names.append(name)
    if not names:
        fail(f"{path}: no parts listed")
    return names


def check_part(path, engine):
    data = open(path, "rb").read()
    if b"\r" in data:
        fail(f"{path}: carriage return")
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        fail(f"{path}: not 7-bit ASCII")
    if not text.endswith("\n"):
        fail(f"{path}: the last line has no line feed")
    for number, line in enumerate(text.split("\n")[:-1], 1):
        if line.count("'") % 2:
            fail(f"{path}:{number}: odd number of single quotes")
        words = line.split()
        if engine == "mysql" and line.strip().upper() == "GO":
            fail(f"{path}:{number}: GO separator in the MySQL script")
        if engine == "mssql" and words and words[0].upper() == "DELIMITER":
            fail(f"{path}:{number}: DELIMITER line in the SQL Server script")
        if DEFAULT_DATABASE_NAME in line.lower():
            fail(f"{path}:{number}: names the installation's default database")
    return text


def main():
    if len(sys.argv) not in (5, 6):
        fail("usage: join_scripts.py ENGINE ORDER_FILE OUTPUT_CPP FUNCTION [NAMESPACE]")
    engine, order_path, output, function = sys.argv[1:5]
    namespace = sys.argv[5] if len(sys.argv) == 6 else "Brix::Database::Routines"
    # "-tables" marks the installer's table scripts, which end as they like.
    dialect, _, kind = engine.partition("-")
    if dialect not in ("mysql", "mssql") or kind not in ("", "tables"):
        fail(f"unknown engine {engine}")
    folder = os.path.dirname(order_path)
    text = "".join(check_part(os.path.join(folder, name), dialect) for name in read_order(order_path))
    ending = "DELIMITER ;\n\n" if dialect == "mysql" else "GO\n\n"
    if not kind and not text.endswith(ending):
        fail(f"the {engine} script must end with {ending!r}")
    # Raw string pieces of bounded size; the marker never occurs in SQL.
    marker = "BRIXSQL"
    if ")" + marker in text:
        fail("the script holds the raw-string marker")
    pieces = [text[i:i + 8000] for i in range(0, len(text), 8000)]
    out = ["// Generated from the routine script parts; do not edit.", "#include <string>", "",
           f"namespace {namespace}", "{", "",
           f"const std::string& {function}()", "{", "    static const std::string text ="]
    for piece in pieces:
        out.append(f'        R"{marker}({piece}){marker}"')
    out[-1] += ";"
    out += ["    return text;", "}", "", f"}}  // namespace {namespace}", ""]
    result = "\n".join(out)
    try:
        if open(output, encoding="ascii").read() == result:
            return
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="ascii") as cpp:
        cpp.write(result)


if __name__ == "__main__":
    main()
