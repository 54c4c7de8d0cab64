#!/usr/bin/env python3
"""Turns a groups module's binding table into the registrations of its
handlers.

Usage: bindings.py --table TABLE.tsv --rows N --module CLASS --namespace NS
                   --area AREA --header MODULE.h --out OUT.cpp
                   [--enabled ENABLED.txt] [--processors PROCESSORS.txt]

TABLE.tsv has a header line, then one row per bus message type the module
serves. Two layouts are read, told apart by their header:
  - "Row", "Bus type", "Request or message (response)", "Binder" (SWA, S,
    PWA, P), "Handler", ... : the message class with its response in
    brackets ("none" for plain messages);
  - "Type", "Request", "Binder" (audit, plain), "Handler", ... : requests
    only, each answered by the class named like it with "Response".
A message class without a namespace is in Brix::Common::Message::AREA.

ENABLED.txt names, one a line, the handlers that are built; only their rows
are registered (every row when the file is not given). Every row still gets a
line in the output, so the table and the registrations read side by side.

PROCESSORS.txt gives the module's function-call processors in order, one a
line: a name and the range of table rows it serves ("request 1-18"). Without
it every row goes to one processor named "processor".

With --test-rows ROWS.inc it also writes the rows as C++ initialisers for a
table test: {bus type, "message class", "handler", "binder", enabled}.

The generated member function RegisterBindings takes the processors in that
order. A catalogue class is checked at compile time to report the table's bus
type. The generator refuses a broken table: a wrong row count, an unknown
binder, a duplicate bus type, class or handler, a row outside every
processor's range, an enabled handler that no row names.
"""
import argparse
import re
import sys

KINDS = {
    "SWA": "BindSynchronousWithAuditLog",
    "S": "BindSynchronous",
    "PWA": "BindProcedureWithAuditLog",
    "P": "BindProcedure",
}
SHORT_KINDS = {"audit": "SWA", "plain": "S"}
CLASS = re.compile(r"(?:[A-Za-z][A-Za-z0-9]*::)*C[A-Za-z0-9]+")
HANDLER = re.compile(r"[A-Z][A-Za-z0-9]*")
MESSAGE_WITH_RESPONSE = re.compile(r"(\S+) \((\S+)\)")
RANGE = re.compile(r"([a-z][a-zA-Z0-9]*) (\d+)-(\d+)")


def fail(where, text):
    sys.exit(f"{where}: {text}")


def check_class(where, name):
    if not CLASS.fullmatch(name):
        fail(where, f"not a message class: {name!r}")
    return name


def read_rows(path, expected):
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    if not lines:
        fail(path, "empty table")
    header = [c.strip() for c in lines[0].split("\t")]
    long_form = header[:5] == ["Row", "Bus type", "Request or message (response)", "Binder", "Handler"]
    short_form = header[:4] == ["Type", "Request", "Binder", "Handler"]
    if not (long_form or short_form):
        fail(path, f"unknown table header {header!r}")
    rows = []
    for number, line in enumerate(lines[1:], 2):
        if not line.strip():
            continue
        cells = [c.strip() for c in line.split("\t")]
        where = f"{path}:{number}"
        width = 5 if long_form else 4
        if len(cells) < width:
            fail(where, f"expected at least {width} columns, found {len(cells)}")
        if long_form:
            index, bus_type, classes, kind, handler = cells[:5]
            match = MESSAGE_WITH_RESPONSE.fullmatch(classes)
            if not match:
                fail(where, f"expected a message class and its response in brackets: {classes!r}")
            message, response = check_class(where, match.group(1)), match.group(2)
            response = None if response == "none" else check_class(where, response)
        else:
            bus_type, message, kind, handler = cells[:4]
            index = str(len(rows) + 1)
            check_class(where, message)
            if kind not in SHORT_KINDS:
                fail(where, f"unknown binder {kind!r}")
            kind = SHORT_KINDS[kind]
            if not message.endswith("Request"):
                fail(where, f"a request class ends with Request: {message!r}")
            response = message[: -len("Request")] + "Response"
        if not bus_type.isdigit():
            fail(where, f"bus type is not a number: {bus_type!r}")
        if kind not in KINDS:
            fail(where, f"unknown binder {kind!r}")
        if kind in ("SWA", "S") and response is None:
            fail(where, "a synchronous binding needs a response class")
        if kind in ("PWA", "P") and response is not None:
            fail(where, f"a procedure has no response, found {response!r}")
        if not HANDLER.fullmatch(handler):
            fail(where, f"not a handler name: {handler!r}")
        rows.append(dict(index=int(index), type=int(bus_type), message=message, response=response, kind=kind,
                         handler=handler))
    if len(rows) != expected:
        fail(path, f"expected {expected} rows, found {len(rows)}")
    for key in ("type", "message", "handler"):
        seen = set()
        for row in rows:
            if row[key] in seen:
                fail(path, f"{key} {row[key]} appears twice")
            seen.add(row[key])
    return rows


def read_enabled(path, rows):
    if path is None:
        return {row["handler"] for row in rows}
    handlers = {row["handler"] for row in rows}
    enabled = []
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line not in handlers:
                fail(f"{path}:{number}", f"no row of the table has the handler {line!r}")
            if line in enabled:
                fail(f"{path}:{number}", f"handler {line} listed twice")
            enabled.append(line)
    return set(enabled)


def read_processors(path, rows):
    if path is None:
        processors = [("processor", 1, len(rows))]
    else:
        processors = []
        with open(path, encoding="utf-8") as stream:
            for number, line in enumerate(stream, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                match = RANGE.fullmatch(line)
                if not match:
                    fail(f"{path}:{number}", f"expected a name and a row range: {line!r}")
                processors.append((match.group(1), int(match.group(2)), int(match.group(3))))
    for row in rows:
        owners = [name for name, first, last in processors if first <= row["index"] <= last]
        if len(owners) != 1:
            fail(path or "processors", f"row {row['index']} belongs to {len(owners)} processors")
        row["processor"] = owners[0]
    return [name for name, _, _ in processors]


def qualified(name, area):
    return name if "::" in name else f"Brix::Common::Message::{area}::{name}"


def write(args, rows, enabled, processors):
    module = args.module
    parameters = ", ".join(f"Brix::Common::Module::CFunctionCallMessageProcessor& {name}" for name in processors)
    out = [
        f"// Generated from {args.table_label} by groups/gen/bindings.py; do not edit.",
        '#include "groups/common/BindingRegistration.h"',
        f'#include "{args.header}"',
        *[f'#include "{extra}"' for extra in args.include],
        "",
        f"namespace {args.namespace}",
        "{",
        "",
        f"void {module}::RegisterBindings({parameters})",
        "{",
        "    using Brix::Common::Kernel::MessageType;",
        "    using namespace Brix::Groups::Common;",
    ]
    out += [f"    static_cast<void>({name});" for name in processors]
    for row in rows:
        label = f"    // {row['index']}: {row['message']} ({row['kind']}, {row['processor']}) -> {row['handler']}"
        if row["handler"] not in enabled:
            out.append(label + ": not built, not registered")
            continue
        out.append(label)
        message = qualified(row["message"], args.area)
        classes = f"{module}, {message}"
        if row["response"]:
            classes += ", " + qualified(row["response"], args.area)
        if "::" not in row["message"]:
            out.append(f"    static_assert({message}::GetClassType() == MessageType({row['type']}));")
        out.append(f"    {KINDS[row['kind']]}<{classes}>(*this, {row['processor']}, MessageType({row['type']}),")
        out.append(f"        &{module}::{row['handler']});")
    out += ["}", "", f"}}  // namespace {args.namespace}", ""]
    with open(args.out, "w", encoding="utf-8") as stream:
        stream.write("\n".join(out))


def write_test_rows(path, rows, enabled):
    out = [f"// Generated by groups/gen/bindings.py; do not edit."]
    for row in rows:
        on = "true" if row["handler"] in enabled else "false"
        out.append(f'{{{row["type"]}, "{row["message"]}", "{row["handler"]}", "{row["kind"]}", {on}}},')
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", required=True)
    parser.add_argument("--table-label", help="the table's path as the generated comment names it")
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--area", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--out", required=True)
    parser.add_argument("--enabled")
    parser.add_argument("--processors")
    parser.add_argument("--test-rows")
    args = parser.parse_args()
    args.table_label = args.table_label or args.table
    rows = read_rows(args.table, args.rows)
    enabled = read_enabled(args.enabled, rows)
    processors = read_processors(args.processors, rows)
    write(args, rows, enabled, processors)
    if args.test_rows:
        write_test_rows(args.test_rows, rows, enabled)


if __name__ == "__main__":
    main()
