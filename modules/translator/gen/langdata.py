#!/usr/bin/env python3
"""Turns the data file of the server's texts (data/server-texts.tsv) and the
symbol catalogue's label file into the source of the language package's root
bundle (genrb's text format) and the list of built-in text identifiers.

Fails when the data file's identifiers are not in the fixed runs, when one
occurs twice, or when the data file gives a catalogue label another text than
the catalogue does (run data/make-server-texts.py again). Catalogue labels
the data file lacks are added to the package, so every label has its text.

usage: langdata.py SERVER_TEXTS SYMBOL_LABELS ROOT_TXT IDS_CPP
"""
import csv
import sys

# (high half, number of entries) in the order of the list; None stands for
# the single identifier 0xFFFFFFFFFFFFFFFF.
RUNS = [(3, 26), (4, 52), (5, 8), (6, 23), (187, 5), (7, 2), (8, 3), (9, 6), (None, 1), (1, 790), (64, 10),
        (16842752, 4), (2, 10), (15, 53), (118489088, 1704)]
TOTAL = 2697
ALL_ONES = 0xFFFFFFFFFFFFFFFF


def read(path, key):
    with open(path, encoding="utf-8") as stream:
        return [(int(row[key], 16), row["text"]) for row in csv.DictReader(stream, delimiter="\t")]


def check_runs(entries, source):
    if len(entries) != TOTAL:
        sys.exit(f"{source}: {len(entries)} identifiers, expected {TOTAL}")
    seen = set()
    at = 0
    for high, count in RUNS:
        for identifier, _ in entries[at:at + count]:
            if identifier in seen:
                sys.exit(f"{source}: identifier 0x{identifier:016x} listed twice")
            seen.add(identifier)
            if (identifier != ALL_ONES) if high is None else (identifier >> 32 != high or identifier == ALL_ONES):
                sys.exit(f"{source}: identifier 0x{identifier:016x} outside its run of high half {high}")
        at += count


def escape(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def main(texts_path, labels_path, root_out, ids_out):
    entries = read(texts_path, "id")
    check_runs(entries, texts_path)
    package = dict(entries)
    for identifier, text in read(labels_path, "label"):
        if package.setdefault(identifier, text) != text:
            sys.exit(f"{texts_path}: label 0x{identifier:016x} has the text {package[identifier]!r}, the catalogue "
                     f"{text!r}: run modules/translator/data/make-server-texts.py")

    with open(root_out, "w", encoding="utf-8") as out:
        out.write("// Generated from modules/translator/data/server-texts.tsv; do not edit.\nroot {\n")
        for identifier in sorted(package):
            out.write(f'    "0x{identifier:016x}" {{ "{escape(package[identifier])}" }}\n')
        out.write("}\n")

    with open(ids_out, "w", encoding="utf-8") as out:
        out.write("// Generated from modules/translator/data/server-texts.tsv; do not edit.\n")
        out.write('#include "modules/translator/BuiltInResourceIds.h"\n\n')
        out.write("namespace Brix::Translator::Server\n{\n\n")
        out.write(f"const std::array<std::uint64_t, {TOTAL}> kBuiltInResourceIds{{{{\n")
        for identifier, _ in entries:
            out.write(f"    0x{identifier:016x}ULL,\n")
        out.write("}};\n\n}  // namespace Brix::Translator::Server\n")


if __name__ == "__main__":
    main(*sys.argv[1:5])
