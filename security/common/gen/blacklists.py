#!/usr/bin/env python3
"""Writes the built-in lists of the hardware-identifier blacklist from
data/blacklists.json: for every kind, the SHA-1 digest of each identifier text
(its UTF-8 bytes, as agents hash the identifiers they report), as a constant
table that CBlacklistStorage fills its lists from.

Checks the table as shipped and refuses a data file that breaks it, so a
mistake stops the build:
  - the four kinds BiosSerialNumber (0), BiosUuid (1), HddSerialNumber (2)
    and MacAddress (3), in this order, with 117, 59, 198 and 9 entries;
  - every list holds the empty text (whose digest is in all four lists) and
    no text twice;
  - lists 0 and 2 share exactly ten entries, the empty text among them; no
    other entry stands in two lists;
  - 383 entries, 371 distinct digests.

usage: blacklists.py DATA_FILE OUTPUT_CPP
"""
import hashlib
import json
import sys

KINDS = [("BiosSerialNumber", 117), ("BiosUuid", 59), ("HddSerialNumber", 198), ("MacAddress", 9)]
SHARED_BY_BIOS_AND_DISK_SERIALS = 10
TOTAL_ENTRIES = 383
DISTINCT_ENTRIES = 371


def fail(message):
    sys.exit(f"blacklists.py: {message}")


def read(path):
    with open(path, encoding="utf-8") as data_file:
        data = json.load(data_file)
    lists = data.get("lists")
    if not isinstance(lists, list):
        fail(f"{path}: no \"lists\" array")
    names = [entry.get("kind") for entry in lists]
    if names != [name for name, _ in KINDS]:
        fail(f"{path}: the kinds are {names}, expected {[name for name, _ in KINDS]}")
    texts = {}
    for entry, (name, count) in zip(lists, KINDS):
        values = entry.get("values")
        if not isinstance(values, list) or not all(isinstance(value, str) for value in values):
            fail(f"{path}: {name}: \"values\" is not an array of texts")
        seen = set()
        for value in values:
            if value in seen:
                fail(f"{path}: {name}: {value!r} is listed twice")
            seen.add(value)
        if len(values) != count:
            fail(f"{path}: {name} has {len(values)} entries, expected {count}")
        if "" not in seen:
            fail(f"{path}: {name} lacks the empty text")
        texts[name] = values
    return texts


def check_sharing(texts):
    names = [name for name, _ in KINDS]
    sets = {name: set(values) for name, values in texts.items()}
    bios, disk = names[0], names[2]
    shared = sets[bios] & sets[disk]
    if len(shared) != SHARED_BY_BIOS_AND_DISK_SERIALS:
        fail(f"{bios} and {disk} share {len(shared)} entries, expected {SHARED_BY_BIOS_AND_DISK_SERIALS}")
    for index, first in enumerate(names):
        for second in names[index + 1:]:
            allowed = shared if {first, second} == {bios, disk} else {""}
            extra = (sets[first] & sets[second]) - allowed
            if extra:
                fail(f"{first} and {second} share {sorted(extra)!r}")


def digest(text):
    return hashlib.sha1(text.encode("utf-8")).digest()


def check_digests(texts):
    digests = [digest(value) for values in texts.values() for value in values]
    if len(digests) != TOTAL_ENTRIES:
        fail(f"the lists hold {len(digests)} entries, expected {TOTAL_ENTRIES}")
    if len(set(digests)) != DISTINCT_ENTRIES:
        fail(f"the lists hold {len(set(digests))} distinct entries, expected {DISTINCT_ENTRIES}")


def literal(data):
    return '"' + "".join(f"\\x{byte:02x}" for byte in data) + '"'


def comment(text):
    # The identifier text, escaped so that no character can end the comment line.
    return json.dumps(text, ensure_ascii=True)


def render(texts):
    out = ["// Generated from security/common/data/blacklists.json by security/common/gen/blacklists.py; do not edit.",
           '#include "security/common/BuiltInBlacklists.h"', "", "#include <array>", "",
           "namespace Brix::Authentication::Common", "{", "", "namespace", "{", "",
           "using namespace std::string_view_literals;", ""]
    for name, values in texts.items():
        out.append(f"constexpr std::array<std::string_view, {len(values)}> k{name}{{")
        for value in values:
            out.append(f"    {literal(digest(value))}sv,  // {comment(value)}")
        out.append("};")
        out.append("")
    out.append(f"constexpr std::array<BuiltInBlacklist, {len(texts)}> kBlacklists{{{{")
    for name in texts:
        out.append(f"    {{BlacklistType::{name}, k{name}}},")
    out.append("}};")
    out += ["", "}  // namespace", "", "std::span<const BuiltInBlacklist> GetBuiltInBlacklists()", "{",
            "    return kBlacklists;", "}", "", "}  // namespace Brix::Authentication::Common", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: blacklists.py DATA_FILE OUTPUT_CPP")
    texts = read(sys.argv[1])
    check_sharing(texts)
    check_digests(texts)
    write_if_changed(sys.argv[2], render(texts))


if __name__ == "__main__":
    main()
