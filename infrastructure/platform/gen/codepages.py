#!/usr/bin/env python3
"""Turns data/CodePages.tsv into the constant code-page table (C++ source)."""
import sys


def main(source, target):
    rows = []
    with open(source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4 or not fields[0].isdigit():
                sys.exit(f"{source}:{number}: expected code page and three names")
            rows.append(fields)
    seen = set()
    for fields in rows:
        key = tuple(fields)
        if key in seen:
            sys.exit(f"{source}: duplicate row {fields}")
        seen.add(key)

    def text(value):
        if value == "-":
            return "nullptr"
        if '"' in value or "\\" in value:
            sys.exit(f"{source}: bad name {value!r}")
        return f'"{value}"'

    with open(target, "w", encoding="utf-8") as out:
        out.write("// Generated from data/CodePages.tsv by gen/codepages.py; do not edit.\n")
        out.write('#include "infrastructure/platform/CodePageTable.h"\n\n')
        out.write("const CodePageRow kCodePageTable[] = {\n")
        for number, first, second, converter in rows:
            out.write(f"    {{{number}, {text(first)}, {text(second)}, {text(converter)}}},\n")
        out.write("};\n\n")
        out.write(f"const uint32_t kCodePageTableSize = {len(rows)};\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
