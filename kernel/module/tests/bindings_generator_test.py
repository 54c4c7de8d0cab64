#!/usr/bin/env python3
"""The bindings generator accepts a module's real table and refuses tables and
handler lists made from it that would give wrong or missing registrations:

bindings_generator_test.py GENERATOR MODULE.json TABLE.tsv [--processors PROCESSORS.txt]
                           [--enable HANDLER]... [--expect TEXT]...

With --enable the generator gets a handler list naming those handlers only;
with --processors the module's processor list, and processor lists that leave
a row without its processor are refused; each --expect text must stand in the
output for the real table."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile


def run(generator, description, table_text, enabled_text, processors_text=None):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "table.tsv")
        out = os.path.join(folder, "out.cpp")
        with open(table, "w", encoding="utf-8") as stream:
            stream.write(table_text)
        command = [sys.executable, generator]
        if processors_text is not None:
            processors = os.path.join(folder, "processors.txt")
            with open(processors, "w", encoding="utf-8") as stream:
                stream.write(processors_text)
            command += ["--processors", processors]
        command += [description, table]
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
        """The first row whose kind is (or is not) a synchronous call, None when there is none."""
        kinds = self.module["kinds"]
        return next((i for i, row in enumerate(self.rows)
                     if ("Synchronous" in kinds[self.cell(row, "kind")]) == synchronous), None)

    def with_response(self, row, response):
        """The row with its response class replaced, in the table's layout."""
        if "message (response)" in self.module["columns"]:
            message = self.cell(row, "message").split(" ")[0]
            return self.changed(row, "message", f"{message} ({response})")
        return self.changed(row, "response", response)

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
    foreign = handler.replace("::", "Other::") if "::" in handler else "Other::" + handler
    renamed = message[: -len("Request")] + "AgainRequest" if message.endswith("Request") else message + "Again"
    again = table.changed(table.changed(first, "message", table.cell(first, "message").replace(message, renamed)),
                          "handler", handler + "Again")
    bus_type = re.search(r"\d+", table.cell(first, "message") if typed else table.cell(first, "type")).group(0)
    synchronous, procedure = table.first(True), table.first(False)
    cases = [
        ("a missing row", rows[:-1], f"expected {len(rows)} rows"),
        ("a row twice", rows[:-1] + [first], "appears twice"),
        ("a duplicate bus type", rows[:-1] + [again], f"type {bus_type} appears twice"),
        ("a missing column", replace_row(0, first[:-1]), "columns"),
        ("an unknown kind", replace_row(0, table.changed(first, "kind", "XX")), "unknown binding kind"),
        ("a foreign handler", replace_row(0, table.changed(first, "handler", foreign)), "not a handler of the module"),
    ]
    if module.get("responses") == "from request":
        if synchronous is not None:
            cases.append(("a request class not named as one",
                          replace_row(synchronous, table.changed(rows[synchronous], "message", "CSomething")),
                          "a request class ends with Request"))
    else:
        if synchronous is not None:
            cases.append(("a synchronous call without a response",
                          replace_row(synchronous, table.with_response(rows[synchronous], "none")),
                          "needs a response class"))
        if procedure is not None:
            cases.append(("a procedure with a response",
                          replace_row(procedure, table.with_response(rows[procedure],
                                                                     "CSomeResponse (1)" if typed else "CSomeResponse")),
                          "a procedure has no response class"))
    if "processor" in table.columns:
        cases.append(("an unknown processor", replace_row(0, table.changed(first, "processor", "nowhere")),
                      "unknown processor"))
    if "message (response)" in module["columns"]:
        cases.append(("a class without its response", replace_row(0, table.changed(first, "message", message)),
                      "not a message class with its response in brackets"))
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
    parser.add_argument("--processors")
    parser.add_argument("--enable", action="append")
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args(argv)
    with open(args.description, encoding="utf-8") as stream:
        table = Table(args.table, json.load(stream))
    enabled = "".join(f"{handler}\n" for handler in args.enable) if args.enable else None
    processors = open(args.processors, encoding="utf-8").read() if args.processors else None
    real = table.text(table.rows)
    failures = []

    def expect_refused(name, table_text, enabled_text, fragment, processors_text=processors):
        code, output, _ = run(args.generator, args.description, table_text, enabled_text, processors_text)
        if code == 0 or fragment not in output:
            failures.append(f"{name}: exit {code}, output {output!r}")

    code, output, generated = run(args.generator, args.description, real, enabled, processors)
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
    if processors is not None:
        lines = [line for line in processors.splitlines() if line.split("#", 1)[0].strip()]
        expect_refused("a processor list without its last range", real, enabled,
                       "belongs to 0 processors", "\n".join(lines[:-1]) + "\n")
        expect_refused("overlapping processor ranges", real, enabled, "belongs to 2 processors",
                       processors + "\n" + lines[0] + "\n")
        expect_refused("a processor line without its range", real, enabled, "a row range", "request\n")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
