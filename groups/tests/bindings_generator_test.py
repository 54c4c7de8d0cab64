#!/usr/bin/env python3
"""The groups modules' bindings generator accepts both real tables and refuses
tables that would make wrong registrations:
bindings_generator_test.py GENERATOR STATIC.tsv ENABLED.txt PROCESSORS.txt DYNAMIC.tsv"""
import os
import subprocess
import sys
import tempfile


def run(generator, table_text, rows, extra=(), files=None):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "table.tsv")
        out = os.path.join(folder, "out.cpp")
        with open(table, "w", encoding="utf-8") as stream:
            stream.write(table_text)
        arguments = [sys.executable, generator, "--table", table, "--rows", str(rows), "--module", "CModule",
                     "--namespace", "N", "--area", "StaticGroups", "--header", "h.h", "--out", out]
        for option, text in (files or {}).items():
            path = os.path.join(folder, option.strip("-") + ".txt")
            with open(path, "w", encoding="utf-8") as stream:
                stream.write(text)
            arguments += [option, path]
        result = subprocess.run(arguments + list(extra), capture_output=True, text=True)
        generated = open(out, encoding="utf-8").read() if result.returncode == 0 else ""
        return result.returncode, result.stderr + result.stdout, generated


def main(generator, static_path, enabled_path, processors_path, dynamic_path):
    static = open(static_path, encoding="utf-8").read()
    enabled = open(enabled_path, encoding="utf-8").read()
    processors = open(processors_path, encoding="utf-8").read()
    dynamic = open(dynamic_path, encoding="utf-8").read()
    header, *rows = static.splitlines()
    dynamic_header, *dynamic_rows = dynamic.splitlines()
    failures = []

    files = {"--enabled": enabled, "--processors": processors}
    code, output, generated = run(generator, static, 23, files=files)
    if code != 0:
        failures.append(f"the static table is refused: {output}")
    else:
        if "CGetConnectingComputersResponse>(*this, request, MessageType(340)" not in generated:
            failures.append("the connecting-computers row is not registered on the request processor")
        listed = {line.strip() for line in enabled.splitlines()}
        disabled = [row.split("\t")[4] for row in rows if row.split("\t")[4] not in listed]
        if disabled and f"{disabled[0]}: not built, not registered" not in generated:
            failures.append("a row whose handler is not enabled is registered")
    code, output, generated = run(generator, dynamic, 12)
    if code != 0:
        failures.append(f"the dynamic table is refused: {output}")
    elif "Brix::Common::Message::StaticGroups::CGetDGTemplateDiffResponse" not in generated:
        failures.append("a plain dynamic row is not answered by its response class")

    def refused(name, text, count, fragment, files=None):
        code, output, _ = run(generator, text, count, files=files)
        if code == 0 or fragment not in output:
            failures.append(f"{name}: exit {code}, output {output!r}")

    def table(changed):
        return "\n".join([header] + changed) + "\n"

    refused("a missing row", table(rows[:-1]), 23, "expected 23 rows")
    refused("a duplicate bus type", table(rows[:-1] + [rows[0].replace("CCreateComputersRequest", "CAgain")
                                                       .replace("\tCreateComputers\t", "\tAgain\t")]), 23,
            "type 309 appears twice")
    refused("an unknown binder", table([rows[0].replace("\tSWA\t", "\tXX\t")] + rows[1:]), 23, "unknown binder")
    refused("a procedure with a response", table(rows[:-1] + [rows[-1].replace("(none)", "(CResponse)")]), 23,
            "a procedure has no response")
    refused("an enabled handler no row names", table(rows), 23, "no row of the table has the handler",
            files={"--enabled": "NoSuchHandler\n"})
    refused("a row outside every processor", table(rows), 23, "belongs to 0 processors",
            files={"--processors": "request 1-18\n"})
    refused("an unknown short binder",
            "\n".join([dynamic_header, dynamic_rows[0].replace("\taudit\t", "\tloud\t")] + dynamic_rows[1:]) + "\n",
            12, "unknown binder")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
