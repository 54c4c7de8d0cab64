#!/usr/bin/env python3
"""Turns the security module's binding table (data/security-bindings.tsv) into
the registrations of its handlers.

Usage: bindings.py TABLE.tsv ENABLED.txt OUT.cpp

TABLE.tsv has one row per bus message type the module answers: number, bus
type, message class, response class, kind (SA, S, PA, P), handler
(CServerSecurityModule::<name>), processor (main or verification) and one more
column that is not read. ENABLED.txt names, one a line, the handlers that are
built; only their rows are registered. Every row still gets a line in the
output, so the table and the registrations read side by side.

The generated function registers each enabled row with its processor and
checks, when it runs, that the message class reports the table's bus type.
"""
import re
import sys

KINDS = {
    "SA": "BindSynchronousWithAuditLog",
    "S": "BindSynchronous",
    "PA": "BindProcedureWithAuditLog",
    "P": "BindProcedure",
}
PROCESSORS = ("main", "verification")
# Message classes outside the security area of the catalogue.
AREAS = {"CConfigurationChangedMessage": "Configuration"}
IDENTIFIER = re.compile(r"C[A-Za-z0-9]+")
HANDLER = re.compile(r"CServerSecurityModule::([A-Za-z][A-Za-z0-9]*)")
EXPECTED_ROWS = 38


def fail(where, text):
    sys.exit(f"{where}: {text}")


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    for number, line in enumerate(lines[1:], 2):
        if not line.strip():
            continue
        cells = line.split("\t")
        where = f"{path}:{number}"
        if len(cells) < 7:
            fail(where, f"expected at least 7 columns, found {len(cells)}")
        index, bus_type, message, response, kind, handler, processor = (c.strip() for c in cells[:7])
        if not bus_type.isdigit():
            fail(where, f"bus type is not a number: {bus_type!r}")
        if not IDENTIFIER.fullmatch(message):
            fail(where, f"not a message class: {message!r}")
        if kind not in KINDS:
            fail(where, f"unknown binding kind {kind!r}")
        if kind in ("SA", "S") and not IDENTIFIER.fullmatch(response):
            fail(where, f"a synchronous binding needs a response class, found {response!r}")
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


def qualified(message):
    return f"Msg::{AREAS.get(message, 'Security')}::{message}"


def write(path, rows, enabled):
    out = [
        "// Generated from security/data/security-bindings.tsv and",
        "// security/data/enabled-handlers.txt by security/gen/bindings.py; do not edit.",
        '#include "messages/catalogue/Configuration.h"',
        '#include "messages/catalogue/Security.h"',
        '#include "security/BindingRegistration.h"',
        '#include "security/ServerSecurityModule.h"',
        "",
        "namespace Brix::Security::Server",
        "{",
        "",
        "void CServerSecurityModule::RegisterBindings(Brix::Common::Module::CFunctionCallMessageProcessor& main,",
        "                                             Brix::Common::Module::CFunctionCallMessageProcessor& verification)",
        "{",
        "    namespace Msg = Brix::Common::Message;",
        "    using MessageType = Brix::Common::Kernel::MessageType;",
        "    static_cast<void>(main);",
        "    static_cast<void>(verification);",
    ]
    for row in rows:
        label = f"    // {row['index']}: {row['message']} ({row['kind']}, {row['processor']}) -> {row['handler']}"
        if row["handler"] not in enabled:
            out.append(label + ": not built, not registered")
            continue
        out.append(label)
        classes = qualified(row["message"])
        if row["kind"] in ("SA", "S"):
            classes += ", " + qualified(row["response"])
        out.append(f"    {KINDS[row['kind']]}<{classes}>(*this, {row['processor']}, MessageType({row['type']}),")
        out.append(f"        &CServerSecurityModule::{row['handler']});")
    out += ["}", "", "}  // namespace Brix::Security::Server", ""]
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
