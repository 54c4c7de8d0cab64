#!/usr/bin/env python3
"""Writes the log-record symbol numbers and the fixed enumeration values that
the server's own log records carry, from messages/logs/symbols.txt, as one
header: an enumeration per group and a name lookup for each kind.

Table lines: "<kind> <Group> <Name> <number>"
  symbol  a symbol number of the group's record, in decimal
  value   a 64-bit enumeration value of the symbol catalogue, in hexadecimal

Refuses a malformed line, an unknown kind, a group used with both kinds, a
name twice in one group, a symbol number twice and an enumeration value
twice, so a mistake in the table stops the build.

usage: log_symbols.py TABLE OUTPUT_HEADER"""
import re
import sys

LINE = re.compile(r"^(symbol|value) ([A-Z][A-Za-z0-9]*) ([A-Z][A-Za-z0-9]*) (\S+)$")


def parse_number(kind, text):
    if kind == "symbol":
        if not re.fullmatch(r"\d+", text):
            return None
        return int(text)
    if not re.fullmatch(r"0x[0-9A-Fa-f]{1,16}", text):
        return None
    return int(text, 16)


def read(path):
    groups = {}  # group -> (kind, [(name, number)])
    seen = {"symbol": {}, "value": {}}
    with open(path, encoding="utf-8") as table:
        for lineno, raw in enumerate(table, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            where = f"{path}:{lineno}"
            match = LINE.match(text)
            if not match:
                sys.exit(f"{where}: malformed line: {text!r}")
            kind, group, name, number_text = match.groups()
            number = parse_number(kind, number_text)
            if number is None:
                sys.exit(f"{where}: {number_text!r} is not a valid {kind} number")
            entry = groups.setdefault(group, (kind, []))
            if entry[0] != kind:
                sys.exit(f"{where}: group {group} holds both symbols and values")
            if any(existing == name for existing, _ in entry[1]):
                sys.exit(f"{where}: duplicate name {group}.{name}")
            if number in seen[kind]:
                sys.exit(f"{where}: duplicate {kind} {number_text} (already {seen[kind][number]})")
            seen[kind][number] = f"{group}.{name}"
            entry[1].append((name, number))
    return groups


def lookup(out, function, argument, entries):
    out.append(f"constexpr const char* {function}({argument} number)\n{{\n    switch (number)\n    {{")
    for number, label in sorted(entries):
        out.append(f"        case {number:#x}ULL:" if argument.startswith("std::uint") else f"        case {number}:")
        out.append(f'            return "{label}";')
    out.append("        default:\n            return nullptr;\n    }\n}\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: log_symbols.py TABLE OUTPUT_HEADER")
    groups = read(sys.argv[1])
    out = []
    out.append("#pragma once\n// Generated from messages/logs/symbols.txt; do not edit.\n")
    out.append("#include <cstdint>\n\nnamespace Brix::Common::Logs::Symbols\n{\n")
    symbols, values = [], []
    for group, (kind, entries) in groups.items():
        if kind == "symbol":
            out.append(f"/// Symbol numbers of the {group} record.")
            out.append(f"namespace {group}\n{{\nenum Symbol : std::int64_t\n{{")
            for name, number in entries:
                out.append(f"    {name} = {number},")
                symbols.append((number, f"{group}.{name}"))
        else:
            out.append(f"/// {group} values of the symbol catalogue.")
            out.append(f"namespace {group}\n{{\nenum Value : std::uint64_t\n{{")
            for name, number in entries:
                out.append(f"    {name} = {number:#018x}ULL,")
                values.append((number, f"{group}.{name}"))
        out.append("};\n}  // namespace " + group + "\n")
    out.append('/// "<Group>.<Name>" of a symbol number; null for a number the table does not hold.')
    lookup(out, "GetSymbolName", "std::int64_t", symbols)
    out.append('/// "<Group>.<Name>" of an enumeration value; null for a value the table does not hold.')
    lookup(out, "GetValueName", "std::uint64_t", values)
    out.append("}  // namespace Brix::Common::Logs::Symbols\n")
    with open(sys.argv[2], "w", encoding="utf-8") as header:
        header.write("\n".join(out))


if __name__ == "__main__":
    main()
