#!/usr/bin/env python3
"""Writes the access-right pairs that let a user ask for login tokens.

Usage: orvathrights.py RIGHTS.tsv OUT.cpp

RIGHTS.tsv has the header "order<TAB>right<TAB>kinds" and one row per right
in checking order; kinds are "read", "use" and "write" joined by ",". The
output defines OrvathRights() (security/OrvathRights.h): one pair per right
and kind, in the file's order. Refuses a gap in the order, a repeated right,
a malformed uuid text or an unknown kind.
"""
import re
import sys

KINDS = {"read": 0, "use": 1, "write": 2}
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def fail(text):
    sys.exit(f"orvathrights.py: {text}")


def read(path):
    with open(path, encoding="utf-8") as stream:
        lines = [line.rstrip("\n") for line in stream if line.strip()]
    if not lines or lines[0].split("\t") != ["order", "right", "kinds"]:
        fail(f"{path}: header must be order, right, kinds")
    pairs, seen = [], set()
    for number, line in enumerate(lines[1:], start=1):
        cells = line.split("\t")
        if len(cells) != 3:
            fail(f"{path}: row {number} has {len(cells)} cells")
        order, right, kinds = cells
        if order != str(number):
            fail(f"{path}: row {number} is numbered {order}")
        if not UUID.match(right):
            fail(f"{path}: row {number}: {right!r} is no uuid text")
        if right in seen:
            fail(f"{path}: row {number}: {right} repeated")
        seen.add(right)
        for kind in kinds.split(","):
            if kind not in KINDS:
                fail(f"{path}: row {number}: unknown kind {kind!r}")
            pairs.append((right, KINDS[kind]))
    if not pairs:
        fail(f"{path}: no rights")
    return pairs


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    pairs = read(argv[1])
    out = [
        "// Generated from security/data/orvath-rights.tsv by security/gen/orvathrights.py; do not edit.",
        '#include "security/OrvathRights.h"',
        "",
        "namespace Brix::Security::Server",
        "{",
        "",
        "namespace",
        "{",
        "",
        f"constexpr OrvathRight kRights[{len(pairs)}] = {{",
    ]
    out += [f'    {{"{right}", {kind}}},' for right, kind in pairs]
    out += ["};", "", "}  // namespace", "", "std::span<const OrvathRight> OrvathRights()", "{",
            "    return kRights;", "}", "", "}  // namespace Brix::Security::Server", ""]
    with open(argv[2], "w", encoding="utf-8") as stream:
        stream.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)
