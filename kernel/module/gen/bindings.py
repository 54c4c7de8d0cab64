#!/usr/bin/env python3
"""Turns a module's binding table into the registrations of its handlers.

Usage: bindings.py [--processors PROCESSORS.txt] [--test-rows ROWS.inc]
                   MODULE.json TABLE.tsv [ENABLED.txt] OUT.cpp

TABLE.tsv has a header line, then one row per bus message type the module
answers, in the order of registration. MODULE.json describes the module and
its table:

  module, namespace     the module class and the namespace of its code
  signature             the lines that open RegisterBindings
  unused                parameters that no enabled row may use
  includes              headers the generated file needs besides the
                        binding registrations
  messages, area, areas the namespace of the message classes, the area
                        sub-namespace they sit in and the classes of other areas
  columns               the table's columns in order: index, type, message,
                        response, kind, handler, processor; "message (type)"
                        and "response (type)" for classes written with their
                        bus type ("CName (123)"); "message (response)" for the
                        message class with its response in brackets
                        ("CName (CNameResponse)", "none" for no response);
                        null for a column not read. Without an index column
                        the rows are numbered from 1
  responses             "from request": the table has no response column, a
                        synchronous row's request "CNameRequest" is answered
                        by "CNameResponse"
  qualified_handlers    false when the handler column names the member alone
                        ("Name" rather than "CModule::Name")
  kinds                 the table's binding kinds and the function each calls
  processors, processor the processor names of the processor column and the
                        expression of the processor a row is bound to ("{}"
                        stands for the row's name)
  wrap_type             whether the bus type starts the call's second line
  rows                  how many rows the table has

A message class may carry its namespace ("Brix::...::CName"); it is then
written as it stands.

PROCESSORS.txt gives the module's processors in order, one a line: a name and
the range of table rows it serves ("request 1-18"); it takes the place of a
processor column, and every row must fall in exactly one range.

ROWS.inc receives the rows as C++ initialisers for a table test:
{bus type, "message class", "handler", "binding function", enabled}.

ENABLED.txt names, one a line, the handlers that are built; only their rows
are registered, every row still gets a comment line in the output. Without
it every row is registered.

The generated function registers each enabled row on its processor and
checks, when it runs, that the message class reports the table's bus type.
The generator refuses a broken table: a wrong row or column count, an unknown
kind or processor, a synchronous row without a response class, a procedure
with one, a foreign handler, a duplicate bus type, class or handler.
"""
import json
import os
import re
import sys

IDENTIFIER = re.compile(r"(?:[A-Za-z][A-Za-z0-9]*::)*C[A-Za-z0-9]+")
TYPED_CLASS = re.compile(r"(C[A-Za-z0-9]+) \((\d+)\)")
CLASS_WITH_RESPONSE = re.compile(r"(\S+) \((\S+)\)")
RANGE = re.compile(r"([a-z][a-zA-Z0-9]*) (\d+)-(\d+)")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
REGISTRATION_HEADER = "kernel/module/BindingRegistration.h"


def fail(where, text):
    sys.exit(f"{where}: {text}")


def is_synchronous(kinds, kind):
    return "Synchronous" in kinds.get(kind, "")


def no_response(text):
    return text == "none" or text.startswith("none (")


def read_row(module, cells, where):
    """The row's fields by name, its classes and bus type checked."""
    row = {}
    for name, cell in zip(module["columns"], cells):
        if name in ("message (type)", "response (type)"):
            field = name.split(" ")[0]
            match = TYPED_CLASS.fullmatch(cell)
            if match:
                row[field] = match.group(1)
                if field == "message":
                    row["type"] = match.group(2)
            elif field == "response" and no_response(cell):
                row[field] = cell
            else:
                fail(where, f"not a {field} class with its bus type: {cell!r}")
        elif name == "message (response)":
            match = CLASS_WITH_RESPONSE.fullmatch(cell)
            if not match:
                fail(where, f"not a message class with its response in brackets: {cell!r}")
            row["message"], row["response"] = match.group(1), match.group(2)
        elif name:
            row[name] = cell
    if not row["type"].isdigit():
        fail(where, f"bus type is not a number: {row['type']!r}")
    row["type"] = int(row["type"])
    if not IDENTIFIER.fullmatch(row["message"]):
        fail(where, f"not a message class: {row['message']!r}")
    if module.get("responses") == "from request":
        row["response"] = derived_response(module, row, where)
    return row


def derived_response(module, row, where):
    """The response class of a row in a table without a response column."""
    if not is_synchronous(module["kinds"], row.get("kind", "")):
        return "none"
    if not row["message"].endswith("Request"):
        fail(where, f"a request class ends with Request: {row['message']!r}")
    return row["message"][: -len("Request")] + "Response"


def check_row(module, row, where):
    kinds = module["kinds"]
    if row["kind"] not in kinds:
        fail(where, f"unknown binding kind {row['kind']!r}")
    if is_synchronous(kinds, row["kind"]):
        if not IDENTIFIER.fullmatch(row["response"]):
            fail(where, f"a synchronous binding needs a response class, found {row['response']!r}")
    elif not no_response(row["response"]):
        fail(where, f"a procedure has no response class, found {row['response']!r}")
    prefix = module["module"] + "::" if module.get("qualified_handlers", True) else ""
    match = re.fullmatch(prefix + r"([A-Za-z][A-Za-z0-9]*)", row["handler"])
    if not match:
        fail(where, f"not a handler of the module: {row['handler']!r}")
    row["handler"] = match.group(1)
    if "processor" in row and row["processor"] not in module["processors"]:
        fail(where, f"unknown processor {row['processor']!r}")


def read_rows(module, path):
    rows = []
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    columns = len(lines[0].split("\t")) if lines else 0
    for number, line in enumerate(lines[1:], 2):
        if not line.strip():
            continue
        cells = [c.strip() for c in line.split("\t")]
        where = f"{path}:{number}"
        if len(cells) != columns:
            fail(where, f"expected {columns} columns as the header has, found {len(cells)}")
        row = read_row(module, cells, where)
        row.setdefault("index", str(len(rows) + 1))
        check_row(module, row, where)
        rows.append(row)
    if len(rows) != module["rows"]:
        fail(path, f"expected {module['rows']} rows, found {len(rows)}")
    for key in ("type", "message", "handler"):
        seen = set()
        for row in rows:
            if row[key] in seen:
                fail(path, f"{key} {row[key]} appears twice")
            seen.add(row[key])
    return rows


def read_enabled(path, rows):
    handlers = {row["handler"] for row in rows}
    enabled = set()
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line not in handlers:
                fail(f"{path}:{number}", f"no row of the table has the handler {line!r}")
            if line in enabled:
                fail(f"{path}:{number}", f"handler {line} listed twice")
            enabled.add(line)
    return enabled


def read_processors(path, rows):
    """The processor names of PROCESSORS.txt in order; sets each row's."""
    processors = []
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            match = RANGE.fullmatch(line)
            if not match:
                fail(f"{path}:{number}", f"expected a processor name and a row range: {line!r}")
            processors.append((match.group(1), int(match.group(2)), int(match.group(3))))
    for row in rows:
        owners = [name for name, first, last in processors if first <= int(row["index"]) <= last]
        if len(owners) != 1:
            fail(path, f"row {row['index']} belongs to {len(owners)} processors")
        row["processor"] = owners[0]
    return [name for name, _, _ in processors]


def qualified(module, message):
    if "::" in message:
        return message
    area = module.get("areas", {}).get(message, module.get("area"))
    return f"Msg::{area}::{message}" if area else f"Msg::{message}"


def source_name(path):
    return os.path.relpath(os.path.abspath(path), ROOT)


def registration(module, row):
    classes = qualified(module, row["message"])
    if is_synchronous(module["kinds"], row["kind"]):
        classes += ", " + qualified(module, row["response"])
    processor = module["processor"].format(row.get("processor", ""))
    handler = f"&{module['module']}::{row['handler']}"
    call = f"    {module['kinds'][row['kind']]}<{classes}>(*this, {processor},"
    if module.get("wrap_type"):
        return [call, f"        MessageType({row['type']}), {handler});"]
    return [f"{call} MessageType({row['type']}),", f"        {handler});"]


def write(module, path, sources, rows, enabled):
    names = " and\n// ".join(source_name(source) for source in sources)
    out = [f"// Generated from {names}", f"// by {source_name(__file__)}; do not edit."]
    out += [f'#include "{header}"' for header in sorted(module["includes"] + [REGISTRATION_HEADER])]
    out += ["", f"namespace {module['namespace']}", "{", ""]
    out += module["signature"]
    out += ["{", f"    namespace Msg = {module['messages']};", "    using MessageType = Brix::Common::Kernel::MessageType;"]
    out += [f"    static_cast<void>({name});" for name in module.get("unused", [])]
    for row in rows:
        where = f", {row['processor']}" if "processor" in row else ""
        label = f"    // {row['index']}: {row['message']} ({row['kind']}{where}) -> {row['handler']}"
        if enabled is not None and row["handler"] not in enabled:
            out.append(label + ": not built, not registered")
            continue
        out.append(label)
        out += registration(module, row)
    out += ["}", "", f"}}  // namespace {module['namespace']}", ""]
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(out))


def write_test_rows(module, path, rows, enabled):
    out = [f"// Generated by {source_name(__file__)}; do not edit."]
    for row in rows:
        on = "true" if enabled is None or row["handler"] in enabled else "false"
        binding = module["kinds"][row["kind"]]
        out.append(f'{{{row["type"]}, "{row["message"]}", "{row["handler"]}", "{binding}", {on}}},')
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(out) + "\n")


def take_option(argv, name):
    if name not in argv:
        return None
    at = argv.index(name)
    if at + 1 >= len(argv):
        sys.exit(__doc__)
    value = argv[at + 1]
    del argv[at : at + 2]
    return value


def main(argv):
    processors = take_option(argv, "--processors")
    test_rows = take_option(argv, "--test-rows")
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    with open(argv[0], encoding="utf-8") as stream:
        module = json.load(stream)
    rows = read_rows(module, argv[1])
    enabled = read_enabled(argv[2], rows) if len(argv) == 4 else None
    sources = argv[1:-1]
    if processors:
        module["processors"] = read_processors(processors, rows)
        sources.append(processors)
    write(module, argv[-1], sources, rows, enabled)
    if test_rows:
        write_test_rows(module, test_rows, rows, enabled)


if __name__ == "__main__":
    main(sys.argv[1:])
