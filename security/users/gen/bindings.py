#!/usr/bin/env python3
"""Turns the users module's binding table (data/users-bindings.tsv) into the
registrations of its handlers.

Usage: bindings.py TABLE.tsv OUT.cpp

TABLE.tsv has a header line, then one row per bus message type the module
serves, in the order of registration: number, message class with its bus type
("CName (123)"), response class with its bus type (or "none"), binding kind
(function call with audit log, procedure with audit log, procedure) and
handler (CUsersModule::<name>).

The generated function registers every row with the module's processor and
checks, when it runs, that each class reports the table's bus type. The
generator refuses a broken table: a wrong row count, an unknown kind, a
synchronous row without a response, a duplicate bus type, class or handler.
"""
import re
import sys

KINDS = {
    "function call with audit log": "BindSynchronousWithAuditLog",
    "procedure with audit log": "BindProcedureWithAuditLog",
    "procedure": "BindProcedure",
}
CLASS = re.compile(r"(C[A-Za-z0-9]+) \((\d+)\)")
HANDLER = re.compile(r"CUsersModule::([A-Za-z][A-Za-z0-9]*)")
EXPECTED_ROWS = 17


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
        if len(cells) < 5:
            fail(where, f"expected 5 columns, found {len(cells)}")
        index, message, response, kind, handler = cells[:5]
        match = CLASS.fullmatch(message)
        if not match:
            fail(where, f"not a message class with its bus type: {message!r}")
        message_class, bus_type = match.group(1), int(match.group(2))
        if kind not in KINDS:
            fail(where, f"unknown binding kind {kind!r}")
        response_class = None
        if kind == "function call with audit log":
            response_match = CLASS.fullmatch(response)
            if not response_match:
                fail(where, f"a function call needs a response class, found {response!r}")
            response_class = response_match.group(1)
        elif response != "none":
            fail(where, f"a procedure has no response, found {response!r}")
        handler_match = HANDLER.fullmatch(handler)
        if not handler_match:
            fail(where, f"not a handler of the module: {handler!r}")
        rows.append(dict(index=index, type=bus_type, message=message_class, response=response_class,
                         kind=kind, handler=handler_match.group(1)))
    if len(rows) != EXPECTED_ROWS:
        fail(path, f"expected {EXPECTED_ROWS} rows, found {len(rows)}")
    for key in ("type", "message", "handler"):
        seen = set()
        for row in rows:
            if row[key] in seen:
                fail(path, f"{key} {row[key]} appears twice")
            seen.add(row[key])
    return rows


def write(path, rows):
    out = [
        "// Generated from security/users/data/users-bindings.tsv by",
        "// security/users/gen/bindings.py; do not edit.",
        '#include "messages/catalogue/Users.h"',
        '#include "security/users/BindingRegistration.h"',
        '#include "security/users/UsersModule.h"',
        "",
        "namespace Brix::Users::Server",
        "{",
        "",
        "void CUsersModule::RegisterBindings(Brix::Common::Module::CFunctionCallMessageProcessor& processor)",
        "{",
        "    namespace Msg = Brix::Common::Message::Users;",
        "    using MessageType = Brix::Common::Kernel::MessageType;",
    ]
    for row in rows:
        out.append(f"    // {row['index']}: {row['message']} ({row['kind']}) -> {row['handler']}")
        classes = f"Msg::{row['message']}"
        if row["response"]:
            classes += f", Msg::{row['response']}"
        out.append(f"    {KINDS[row['kind']]}<{classes}>(*this, processor, MessageType({row['type']}),")
        out.append(f"        &CUsersModule::{row['handler']});")
    out += ["}", "", "}  // namespace Brix::Users::Server", ""]
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(out))


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    write(argv[1], read_rows(argv[0]))


if __name__ == "__main__":
    main(sys.argv[1:])
