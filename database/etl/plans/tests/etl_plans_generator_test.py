#!/usr/bin/env python3
"""Runs the plan generator on broken copies of its inputs and checks that each
one is refused with the reason, and that the committed inputs pass.

usage: etl_plans_generator_test.py GENERATOR PLANS_TSV LOG_TYPES_JSON STAR_SCHEMA_JSON
"""
import json
import os
import subprocess
import sys
import tempfile


def run(generator, work, plans, log_types, star_schema):
    paths = []
    for name, content in (("plans.tsv", plans), ("log-types.json", log_types), ("star-schema.json", star_schema)):
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)
        paths.append(path)
    return subprocess.run([sys.executable, generator, os.path.join(work, "out")] + paths, capture_output=True,
                          text=True)


def main(argv):
    generator, plans_path, log_types_path, star_schema_path = argv[1:5]
    plans = open(plans_path, encoding="utf-8").read()
    log_types = open(log_types_path, encoding="utf-8").read()
    star_schema = open(star_schema_path, encoding="utf-8").read()

    lines = plans.split("\n")
    without_a_plan = "\n".join(l for l in lines if not l.startswith("plan\t7\t"))
    as_dialect = plans.replace("plan\t7\tDEVICECONTROL_DEVICE_EVENT\tdirect\tshared",
                               "plan\t7\tDEVICECONTROL_DEVICE_EVENT\tdirect\tdialect")
    changed_reference = plans.replace('\\"order\\":10', '\\"order\\":11', 1)
    schema = json.loads(star_schema)
    for table in schema["tables"]:
        if table["name"] == "tblf_threatsmute_event":
            table["columns"] = [c for c in table["columns"] if c[0].lower() != "muted"]
    without_column = json.dumps(schema)
    model = json.loads(log_types)
    for family in model["families"]:
        if (family.get("event_log_type") or {}).get("name") == "THREATSMUTE_EVENT":
            family["event_log_type"]["name"] = "THREATSMUTE_RENAMED_EVENT"
    without_log_type = json.dumps(model)

    cases = [
        ("counts", (without_a_plan, log_types, star_schema), "counts"),
        ("shared texts", (as_dialect, log_types, star_schema), "counts"),
        ("reference text", (changed_reference, log_types, star_schema), "differs from its reference text"),
        ("table column", (plans, log_types, without_column), "Muted is not a column of tblf_threatsmute_event"),
        ("log type columns", (plans, without_log_type, star_schema), "THREATSMUTE_EVENT has no columns"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        result = run(generator, work, plans, log_types, star_schema)
        if result.returncode != 0:
            print("committed inputs refused: " + result.stderr)
            failures += 1
        for name, inputs, reason in cases:
            result = run(generator, work, *inputs)
            if result.returncode == 0 or reason not in result.stderr:
                print("%s: expected a refusal naming %r, got %d: %s" % (name, reason, result.returncode,
                                                                         result.stderr))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
