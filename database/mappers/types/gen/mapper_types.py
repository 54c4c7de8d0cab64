#!/usr/bin/env python3
"""Writes the MapperType enumeration and its name lookup from the mapper type
table. Refuses a duplicate number or name, a negative number, an unknown kind
and a malformed line, so a mistake in the table stops the build."""
import re
import sys

LINE = re.compile(r"^(\d+) (core|report) ([A-Za-z_][A-Za-z0-9_]*)$")


def read(path):
    entries, numbers, names = [], set(), set()
    with open(path, encoding="utf-8") as table:
        for lineno, raw in enumerate(table, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            match = LINE.match(text)
            if not match:
                sys.exit(f"{path}:{lineno}: malformed line: {text!r}")
            number, kind, name = int(match.group(1)), match.group(2), match.group(3)
            if number in numbers:
                sys.exit(f"{path}:{lineno}: duplicate mapper type number {number}")
            if name in names:
                sys.exit(f"{path}:{lineno}: duplicate mapper type name {name}")
            numbers.add(number)
            names.add(name)
            entries.append((number, kind, name))
    return sorted(entries)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mapper_types.py TABLE OUTPUT_HEADER")
    entries = read(sys.argv[1])
    out = []
    out.append("#pragma once\n// Generated from database/mappers/types/data/mapper_types.txt; do not edit.\n")
    out.append("#include <cstdint>\n\nnamespace Brix::Common::Database\n{\n")
    out.append("/// The type number under which each data mapper is filed in the builder.")
    out.append("enum class MapperType : std::int32_t\n{")
    for number, _, name in entries:
        out.append(f"    {name} = {number},")
    out.append("};\n")
    out.append(f"/// How many mapper types the table holds.\ninline constexpr int kMapperTypeCount = {len(entries)};\n")
    out.append("/// The enumerator name of a type number; null for a number that names no mapper type.")
    out.append("constexpr const char* GetMapperTypeEnumeratorName(std::int32_t type)\n{\n    switch (type)\n    {")
    for number, _, name in entries:
        out.append(f'        case {number}: return "{name}";')
    out.append("        default: return nullptr;\n    }\n}\n")
    out.append('/// "MapperType::" followed by the enumerator name, the type-name text of a report')
    out.append("/// data mapper; null for a number that names no mapper type.")
    out.append("constexpr const char* GetMapperTypeQualifiedName(std::int32_t type)\n{\n    switch (type)\n    {")
    for number, _, name in entries:
        out.append(f'        case {number}: return "MapperType::{name}";')
    out.append("        default: return nullptr;\n    }\n}\n")
    out.append("/// Whether the number belongs to a report data mapper.")
    out.append("constexpr bool IsReportMapperType(std::int32_t type)\n{\n    switch (type)\n    {")
    for number, kind, _ in entries:
        if kind == "report":
            out.append(f"        case {number}:")
    out.append("            return true;\n        default:\n            return false;\n    }\n}\n")
    out.append("}  // namespace Brix::Common::Database\n")
    text = "\n".join(out)
    try:
        with open(sys.argv[2], encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(sys.argv[2], "w", encoding="utf-8") as header:
        header.write(text)


if __name__ == "__main__":
    main()
