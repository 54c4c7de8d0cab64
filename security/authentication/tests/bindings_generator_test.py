#!/usr/bin/env python3
"""The authentication module's bindings generator refuses tables and handler
lists that would make wrong or missing registrations:
bindings_generator_test.py GENERATOR TABLE."""
import os
import subprocess
import sys
import tempfile


def run(generator, table_text, enabled_text):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "table.tsv")
        enabled = os.path.join(folder, "enabled.txt")
        out = os.path.join(folder, "out.cpp")
        with open(table, "w", encoding="utf-8") as stream:
            stream.write(table_text)
        with open(enabled, "w", encoding="utf-8") as stream:
            stream.write(enabled_text)
        result = subprocess.run([sys.executable, generator, table, enabled, out], capture_output=True, text=True)
        generated = open(out, encoding="utf-8").read() if result.returncode == 0 else ""
        return result.returncode, result.stderr + result.stdout, generated


def main(generator, table_path):
    table = open(table_path, encoding="utf-8").read()
    header, *rows = table.splitlines()
    failures = []

    def expect_refused(name, table_text, enabled_text, fragment):
        code, output, _ = run(generator, table_text, enabled_text)
        if code == 0 or fragment not in output:
            failures.append(f"{name}: exit {code}, output {output!r}")

    def with_rows(changed):
        return "\n".join([header] + changed) + "\n"

    code, output, generated = run(generator, table, "EnrollEntity\nFlushErrors\n")
    if code != 0:
        failures.append(f"the real table is refused: {output}")
    elif ("BindSynchronous<Msg::CRpcEnrollmentRequest, Msg::CRpcEnrollmentResponse>(*this, *processors.enrollmentAgent"
          not in generated
          or "BindProcedure<Msg::CAuthenticationModuleFlushErrorsMessage>(*this, *processors.module" not in generated
          or "-> GetPublicKey: not built, not registered" not in generated):
        failures.append("the real table does not give the expected registrations")

    expect_refused("a missing row", with_rows(rows[:-1]), "", "expected 21 rows")
    expect_refused("an unknown handler", table, "NoSuchHandler\n", "no row of the table has the handler")
    expect_refused("a handler listed twice", table, "EnrollEntity\nEnrollEntity\n", "listed twice")
    expect_refused("an unknown kind", with_rows([rows[0].replace("\tS\t", "\tX\t")] + rows[1:]), "",
                   "unknown binding kind")
    expect_refused("an unknown processor", with_rows([rows[0].replace("\tenrollmentServer", "\tnowhere")] + rows[1:]),
                   "", "unknown processor")
    procedure = next(i for i, row in enumerate(rows) if "\tP\t" in row)
    with_response = rows[:]
    with_response[procedure] = with_response[procedure].replace("\tnone\t", "\tCSomeResponse\t")
    expect_refused("a procedure with a response", with_rows(with_response), "", "a procedure has no response")
    expect_refused("a row twice", with_rows(rows[:-1] + [rows[0]]), "", "appears twice")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
