#!/usr/bin/env python3
"""The users module's bindings generator accepts the real table and refuses
tables that would make wrong registrations:
bindings_generator_test.py GENERATOR TABLE."""
import os
import subprocess
import sys
import tempfile


def run(generator, table_text):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "table.tsv")
        out = os.path.join(folder, "out.cpp")
        with open(table, "w", encoding="utf-8") as stream:
            stream.write(table_text)
        result = subprocess.run([sys.executable, generator, table, out], capture_output=True, text=True)
        generated = open(out, encoding="utf-8").read() if result.returncode == 0 else ""
        return result.returncode, result.stderr + result.stdout, generated


def main(generator, table_path):
    table = open(table_path, encoding="utf-8").read()
    header, *rows = table.splitlines()
    failures = []

    code, output, generated = run(generator, table)
    if code != 0:
        failures.append(f"the real table is refused: {output}")
    elif ("BindProcedureWithAuditLog<Msg::CUserGroupThirdPartyResourceSynchronization>(*this, processor, "
          "MessageType(508)") not in generated:
        failures.append("the real table does not give the synchronisation's registration")

    def refused(name, changed_rows, fragment):
        code, output, _ = run(generator, "\n".join([header] + changed_rows) + "\n")
        if code == 0 or fragment not in output:
            failures.append(f"{name}: exit {code}, output {output!r}")

    refused("a missing row", rows[:-1], "expected 17 rows")
    refused("a duplicate bus type", rows[:-1] + [rows[0].replace("CCreateUsersRequest", "CCreateUsersAgain")
                                                 .replace("CreateUsers\t", "CreateAgain\t")
                                                 .replace("::CreateUsers", "::CreateAgain")], "type 488 appears twice")
    refused("an unknown kind", [rows[0].replace("function call with audit log", "broadcast")] + rows[1:],
            "unknown binding kind")
    refused("a function call without a response", [rows[0].replace("CCreateUsersResponse (489)", "none")] + rows[1:],
            "needs a response class")
    refused("a foreign handler", [rows[0].replace("CUsersModule::", "COtherModule::")] + rows[1:],
            "not a handler of the module")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
