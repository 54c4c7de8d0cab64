#!/usr/bin/env python3
"""The bindings generator refuses tables and handler lists that would make
wrong or missing registrations: bindings_generator_test.py GENERATOR TABLE."""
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

    code, output, generated = run(generator, table, "GetUserState\nVerifyCertificatedUser\n")
    if code != 0:
        failures.append(f"the real table is refused: {output}")
    elif "BindSynchronous<Msg::Security::CVerifyUserRequest, Msg::Security::CVerifyUserResponse>(*this, verification" not in generated \
            or "-> AuthenticateUser: not built, not registered" not in generated:
        failures.append("the real table does not give the expected registrations")

    expect_refused("a missing row", "\n".join([header] + rows[:-1]) + "\n", "", "expected 38 rows")
    expect_refused("an unknown handler", table, "NoSuchHandler\n", "no row of the table has the handler")
    bad_kind = [rows[0].replace("\tPA\t", "\tXX\t")] + rows[1:]
    expect_refused("an unknown kind", "\n".join([header] + bad_kind) + "\n", "", "unknown binding kind")
    twice = rows[:-1] + [rows[0]]
    expect_refused("a row twice", "\n".join([header] + twice) + "\n", "", "appears twice")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
