#!/usr/bin/env python3
"""Turns the authentication module's binding table
(data/authentication-bindings.tsv) into the registrations of its handlers.

Usage: bindings.py TABLE.tsv ENABLED.txt OUT.cpp

TABLE.tsv has one row per bus message type the module answers: number, bus
type, message class, response class ("none" for a procedure), kind (S for a
synchronous call, P for a procedure), handler (CAuthenticationModule::<name>)
and processor (the service whose processor receives it, or "module").
ENABLED.txt names, one a line, the handlers that are built; only their rows
are registered, every row still gets a comment line in the output.

The generated function registers each enabled row on its processor and
checks, when it runs, that the message class reports the table's bus type.
"""
import re
import sys

KINDS = {"S": "BindSynchronous", "P": "BindProcedure"}
PROCESSORS = ("enrollmentServer", "enrollmentAgent", "identityProvider", "agentAuthentication",
              "identityVerifier", "module")
IDENTIFIER = re.compile(r"C[A-Za-z0-9]+")
HANDLER = re.compile(r"CAuthenticationModule::([A-Za-z][A-Za-z0-9]*)")
EXPECTED_ROWS = 21


def fail(where, text):
    sys.exit(f"{where}: {text}")


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    for number, line in enumerate(lines[1:], 2):
        if not line.strip():
            continue
        cells = [c.strip() for c in line.split("\t")]
        where = f"{path}:{number}"
        if len(cells) != 7:
            fail(where, f"expected 7 columns, found {len(cells)}")
        index, bus_type, message, response, kind, handler, processor = cells
        if not bus_type.isdigit():
            fail(where, f"bus type is not a number: {bus_type!r}")
        if not IDENTIFIER.fullmatch(message):
            fail(where, f"not a message class: {message!r}")
        if kind not in KINDS:
            fail(where, f"unknown binding kind {kind!r}")
        if kind == "S" and not IDENTIFIER.fullmatch(response):
            fail(where, f"a synchronous binding needs a response class, found {response!r}")
        if kind == "P" and response != "none":
            fail(where, f"a procedure has no response class, found {response!r}")
        match = HANDLER.fullmatch(handler)
        if not match:
            fail(where, f"not a handler of the module: {handler!r}")
        if processor not in PROCESSORS:
            fail(where, f"unknown processor {processor!r}")
        rows.append(dict(index=index, type=int(bus_type), message=message, response=response, kind=kind,
                         handler=match.group(1), processor=processor))
    if len(rows) != EXPECTED_ROWS:
        fail(path, f"expected {EXPECTED_ROWS} rows, found {len(rows)}")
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


def write(path, rows, enabled):
    out = [
        "// Generated from security/authentication/data/authentication-bindings.tsv and",
        "// data/enabled-handlers.txt by security/authentication/gen/bindings.py; do not edit.",
        '#include "messages/catalogue/Authentication.h"',
        '#include "security/authentication/AuthenticationModule.h"',
        '#include "security/authentication/BindingRegistration.h"',
        "",
        "namespace Brix::Authentication::Server",
        "{",
        "",
        "void CAuthenticationModule::RegisterBindings(const Processors& processors)",
        "{",
        "    namespace Msg = Brix::Common::Message::Authentication;",
        "    using MessageType = Brix::Common::Kernel::MessageType;",
        "    static_cast<void>(processors);",
    ]
    for row in rows:
        label = f"    // {row['index']}: {row['message']} ({row['kind']}, {row['processor']}) -> {row['handler']}"
        if row["handler"] not in enabled:
            out.append(label + ": not built, not registered")
            continue
        out.append(label)
        classes = f"Msg::{row['message']}"
        if row["kind"] == "S":
            classes += f", Msg::{row['response']}"
        out.append(f"    {KINDS[row['kind']]}<{classes}>(*this, *processors.{row['processor']},")
        out.append(f"        MessageType({row['type']}), &CAuthenticationModule::{row['handler']});")
    out += ["}", "", "}  // namespace Brix::Authentication::Server", ""]
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(out))


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rows = read_rows(argv[0])
    enabled = read_enabled(argv[1], rows)
    write(argv[2], rows, enabled)


if __name__ == "__main__":
    main(sys.argv[1:])
