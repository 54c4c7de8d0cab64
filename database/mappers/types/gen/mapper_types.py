#!/usr/bin/env python3
"""Writes the MapperType enumeration and its name lookups from the mapper type
table. Refuses a duplicate number or name, a negative number, an unknown kind,
an unused number that also names a type and a malformed line, so a mistake in
the table stops the build."""
import re
import sys

LINE = re.compile(r"^(\d+) (core|report) ([A-Za-z_][A-Za-z0-9_]*)(?: ([A-Za-z_][A-Za-z0-9_]*))?$")
UNUSED = re.compile(r"^(\d+) unused$")


def read(path):
    entries, numbers, names, unused = [], set(), set(), set()
    with open(path, encoding="utf-8") as table:
        for lineno, raw in enumerate(table, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            spare = UNUSED.match(text)
            if spare:
                number = int(spare.group(1))
                if number in unused:
                    sys.exit(f"{path}:{lineno}: unused mapper type number {number} is listed twice")
                if number in numbers:
                    sys.exit(f"{path}:{lineno}: mapper type number {number} is named and listed as unused")
                unused.add(number)
                continue
            match = LINE.match(text)
            if not match:
                sys.exit(f"{path}:{lineno}: malformed line: {text!r}")
            number, kind, name = int(match.group(1)), match.group(2), match.group(3)
            type_name = match.group(4) or f"MapperType::{name}"
            if number in unused:
                sys.exit(f"{path}:{lineno}: mapper type number {number} is listed as unused")
            if number in numbers:
                sys.exit(f"{path}:{lineno}: duplicate mapper type number {number}")
            if name in names:
                sys.exit(f"{path}:{lineno}: duplicate mapper type name {name}")
            numbers.add(number)
            names.add(name)
            entries.append((number, kind, name, type_name))
    return sorted(entries), sorted(unused)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mapper_types.py TABLE OUTPUT_HEADER")
    entries, unused = read(sys.argv[1])
    out = []
    out.append("#pragma once\n// Generated from database/mappers/types/data/mapper_types.txt; do not edit.\n")
    out.append("#include <cstdint>\n\nnamespace Brix::Common::Database\n{\n")
    out.append("/// The type number under which each data mapper is filed in the builder.")
    out.append("enum class MapperType : std::int32_t\n{")
    for number, _, name, _ in entries:
        out.append(f"    {name} = {number},")
    out.append("};\n")
    out.append(f"/// How many mapper types the table holds.\ninline constexpr int kMapperTypeCount = {len(entries)};\n")
    out.append("/// The enumerator name of a type number; null for a number that names no mapper type.")
    out.append("constexpr const char* GetMapperTypeEnumeratorName(std::int32_t type)\n{\n    switch (type)\n    {")
    for number, _, name, _ in entries:
        out.append(f'        case {number}: return "{name}";')
    out.append("        default: return nullptr;\n    }\n}\n")
    out.append('/// The type-name text of a mapper type: "MapperType::" followed by the enumerator')
    out.append("/// name, or the text that the table gives the type instead; null for a number")
    out.append("/// that names no mapper type.")
    out.append("constexpr const char* GetMapperTypeName(std::int32_t type)\n{\n    switch (type)\n    {")
    for number, _, _, type_name in entries:
        out.append(f'        case {number}: return "{type_name}";')
    out.append("        default: return nullptr;\n    }\n}\n")
    out.append("/// Whether the number belongs to a report data mapper.")
    out.append("constexpr bool IsReportMapperType(std::int32_t type)\n{\n    switch (type)\n    {")
    for number, kind, _, _ in entries:
        if kind == "report":
            out.append(f"        case {number}:")
    out.append("            return true;\n        default:\n            return false;\n    }\n}\n")
    out.append("/// Whether no mapper class uses the number: it is never filed.")
    out.append("constexpr bool IsUnusedMapperType(std::int32_t type)\n{\n    switch (type)\n    {")
    for number in unused:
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
