#!/usr/bin/env python3
"""Runs the blacklist generator on the data file and on broken copies of it:
the data file must generate, every broken copy must be refused with the
finding that names its breach."""
import copy
import json
import subprocess
import sys
import tempfile


def values(data, kind):
    return next(entry for entry in data["lists"] if entry["kind"] == kind)["values"]


def breaches():
    def twice(d):
        serials = values(d, "BiosSerialNumber")
        serials[-1] = serials[-2]
    def short(d):
        values(d, "MacAddress").pop()
    def no_empty(d):
        macs = values(d, "MacAddress")
        macs[macs.index("")] = "12:34:56:78:9A:BC"
    def order(d):
        d["lists"][0], d["lists"][1] = d["lists"][1], d["lists"][0]
    def cross(d):
        # A UUID list entry that the MAC list holds too.
        values(d, "BiosUuid")[-1] = values(d, "MacAddress")[-1]
    def less_shared(d):
        serials, disks = values(d, "BiosSerialNumber"), values(d, "HddSerialNumber")
        shared = next(value for value in serials if value and value in disks)
        disks[disks.index(shared)] = "a disk serial number of no other list"
    def not_text(d):
        values(d, "HddSerialNumber")[-1] = 7
    return [(twice, "is listed twice"), (short, "MacAddress has 8 entries, expected 9"),
            (no_empty, "MacAddress lacks the empty text"), (order, "the kinds are"),
            (cross, "BiosUuid and MacAddress share"), (less_shared, "share 9 entries, expected 10"),
            (not_text, "is not an array of texts")]


def run(generator, data, folder):
    path = f"{folder}/data.json"
    with open(path, "w", encoding="utf-8") as out:
        json.dump(data, out)
    return subprocess.run([sys.executable, generator, path, f"{folder}/out.cpp"], capture_output=True, text=True)


def main():
    generator, data_file = sys.argv[1], sys.argv[2]
    with open(data_file, encoding="utf-8") as f:
        data = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        result = run(generator, data, folder)
        if result.returncode != 0:
            failures.append(f"the data file itself is refused: {result.stderr}")
        for breach, finding in breaches():
            broken = copy.deepcopy(data)
            breach(broken)
            result = run(generator, broken, folder)
            if result.returncode == 0:
                failures.append(f"{breach.__name__}: accepted")
            elif finding not in result.stderr:
                failures.append(f"{breach.__name__}: refused without {finding!r}: {result.stderr.strip()}")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
