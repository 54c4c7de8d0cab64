#!/usr/bin/env python3
"""The bindings generator accepts a module's real table and refuses tables and
handler lists made from it that would give wrong or missing registrations:

bindings_generator_test.py GENERATOR MODULE.json TABLE.tsv [--enable HANDLER]... [--expect TEXT]...

With --enable the generator gets a handler list naming those handlers only;
each --expect text must stand in the output for the real table."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile


def run(generator, description, table_text, enabled_text):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "table.tsv")
        out = os.path.join(folder, "out.cpp")
        with open(table, "w", encoding="utf-8") as stream:
            stream.write(table_text)
        command = [sys.executable, generator, description, table]
        if enabled_text is not None:
            enabled = os.path.join(folder, "enabled.txt")
            with open(enabled, "w", encoding="utf-8") as stream:
                stream.write(enabled_text)
            command.append(enabled)
        result = subprocess.run(command + [out], capture_output=True, text=True)
        generated = open(out, encoding="utf-8").read() if result.returncode == 0 else ""
        return result.returncode, result.stderr + result.stdout, generated


class Table:
    """The real table as cells, with the column of each field."""

    def __init__(self, path, module):
        self.header, *lines = open(path, encoding="utf-8").read().splitlines()
        self.rows = [line.split("\t") for line in lines if line.strip()]
        self.module = module
        self.columns = {(name or "").split(" ")[0]: i for i, name in enumerate(module["columns"])}

    def cell(self, row, field):
        return row[self.columns[field]]

    def changed(self, row, field, text):
        copy = list(row)
        copy[self.columns[field]] = text
        return copy

    def first(self, synchronous):
        """The first row whose kind is (or is not) a synchronous call."""
        kinds = self.module["kinds"]
        return next(i for i, row in enumerate(self.rows)
                    if ("Synchronous" in kinds[self.cell(row, "kind")]) == synchronous)

    def text(self, rows):
        return "\n".join([self.header] + ["\t".join(row) for row in rows]) + "\n"


def broken_tables(table):
    """(name, table text, expected fragment) for each table the generator must refuse."""
    rows, module = table.rows, table.module
    typed = "message (type)" in module["columns"]

    def replace_row(index, row):
        return rows[:index] + [row] + rows[index + 1:]

    first = rows[0]
    message = table.cell(first, "message").split(" ")[0]
    handler = table.cell(first, "handler")
    again = table.changed(table.changed(first, "message", table.cell(first, "message").replace(message, message + "Again")),
                          "handler", handler + "Again")
    bus_type = re.search(r"\d+", table.cell(first, "message") if typed else table.cell(first, "type")).group(0)
    synchronous, procedure = table.first(True), table.first(False)
    cases = [
        ("a missing row", rows[:-1], f"expected {len(rows)} rows"),
        ("a row twice", rows[:-1] + [first], "appears twice"),
        ("a duplicate bus type", rows[:-1] + [again], f"type {bus_type} appears twice"),
        ("a missing column", replace_row(0, first[:-1]), "columns"),
        ("an unknown kind", replace_row(0, table.changed(first, "kind", "XX")), "unknown binding kind"),
        ("a synchronous call without a response",
         replace_row(synchronous, table.changed(rows[synchronous], "response", "none")), "needs a response class"),
        ("a procedure with a response",
         replace_row(procedure, table.changed(rows[procedure], "response",
                                              "CSomeResponse (1)" if typed else "CSomeResponse")),
         "a procedure has no response class"),
        ("a foreign handler", replace_row(0, table.changed(first, "handler", handler.replace("::", "Other::"))),
         "not a handler of the module"),
    ]
    if "processor" in table.columns:
        cases.append(("an unknown processor", replace_row(0, table.changed(first, "processor", "nowhere")),
                      "unknown processor"))
    if typed:
        cases.append(("a class without its bus type", replace_row(0, table.changed(first, "message", message)),
                      "not a message class with its bus type"))
    else:
        cases.append(("a bus type that is no number", replace_row(0, table.changed(first, "type", "x1")),
                      "bus type is not a number"))
    return [(name, table.text(changed), fragment) for name, changed, fragment in cases]


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("generator")
    parser.add_argument("description")
    parser.add_argument("table")
    parser.add_argument("--enable", action="append")
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args(argv)
    with open(args.description, encoding="utf-8") as stream:
        table = Table(args.table, json.load(stream))
    enabled = "".join(f"{handler}\n" for handler in args.enable) if args.enable else None
    real = table.text(table.rows)
    failures = []

    def expect_refused(name, table_text, enabled_text, fragment):
        code, output, _ = run(args.generator, args.description, table_text, enabled_text)
        if code == 0 or fragment not in output:
            failures.append(f"{name}: exit {code}, output {output!r}")

    code, output, generated = run(args.generator, args.description, real, enabled)
    if code != 0:
        failures.append(f"the real table is refused: {output}")
    for text in args.expect:
        if code == 0 and text not in generated:
            failures.append(f"the real table does not give {text!r}")

    for name, table_text, fragment in broken_tables(table):
        expect_refused(name, table_text, "" if enabled is not None else None, fragment)
    if enabled is not None:
        expect_refused("an unknown handler", real, "NoSuchHandler\n", "no row of the table has the handler")
        twice = args.enable[0]
        expect_refused("a handler listed twice", real, f"{twice}\n{twice}\n", "listed twice")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
