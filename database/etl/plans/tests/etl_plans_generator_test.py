#!/usr/bin/env python3
"""Runs the plan generator on broken copies of its inputs and checks that each
one is refused with the reason, and that the committed inputs pass.

usage: etl_plans_generator_test.py GENERATOR PLANS_TSV LOG_TYPES_JSON STAR_SCHEMA_JSON HAND_WRITTEN_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def run(generator, work, plans, log_types, star_schema, hand=None, identifiers=None):
    """The generator's run on the inputs; hand maps hand-written plan file names to changed texts."""
    paths = []
    inputs = [("plans.tsv", plans), ("log-types.json", log_types), ("star-schema.json", star_schema)]
    if identifiers is not None:
        inputs.append(("identifier-columns.json", identifiers))
    for name, content in inputs:
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)
        paths.append(path)
    hand_dir = os.path.join(work, "hand-written")
    shutil.rmtree(hand_dir, ignore_errors=True)
    shutil.copytree(HAND_WRITTEN, hand_dir)
    for name, text in (hand or {}).items():
        with open(os.path.join(hand_dir, name), "w", encoding="utf-8") as out:
            out.write(text)
    return subprocess.run([sys.executable, generator, "--hand-written", hand_dir, os.path.join(work, "out")] + paths,
                          capture_output=True, text=True)


HAND_WRITTEN = ""


def main(argv):
    global HAND_WRITTEN
    generator, plans_path, log_types_path, star_schema_path, HAND_WRITTEN = argv[1:6]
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

    without_dimension = "\n".join(l for l in lines if not l.startswith("dim\tEngineVersion\tTHREAT_EVENT\t"))
    changed_scan = plans.replace('"SELECT ProcessName,skey from tbld_processname where langbits&1=1 $1"',
                                 '"SELECT ProcessName,skey from tbld_processname where langbits&1=1"', 1)
    changed_status = plans.replace("CREATE TABLE #temp_tbl_app(csn bigint NOT NULL", "CREATE TABLE #temp_tbl_app(csn int NOT NULL")
    dimensions = json.loads(star_schema)
    for table in dimensions["tables"]:
        if table["name"] == "tbld_processname":
            table["columns"] = [c for c in table["columns"] if c[0] != "ProcessName_icu"]
    without_icu = json.dumps(dimensions)
    mute = open(os.path.join(HAND_WRITTEN, "THREATSMUTE2_EVENT.mysql.plan"), encoding="utf-8").read()
    missing_node = {"THREATSMUTE2_EVENT.mysql.plan": mute.replace('["update_mutes_in_threats", "delete_temp"]',
                                                                  '["update_mutes_in_threats", "drop_temp"]')}
    broken = {"THREATSMUTE2_EVENT.mysql.plan": mute.replace("*/", "", 1)}
    hips = open(os.path.join(HAND_WRITTEN, "HIPSAGREGATED_EVENT.mysql.plan"), encoding="utf-8").read()
    unlisted_scalar = {"HIPSAGREGATED_EVENT.mysql.plan": hips.replace(', {"name": "product", "type": "bigint"}]',
                                                                      "]", 1)}
    wrong_identifiers = json.dumps({"log_types": [{"number": 93, "name": "SCAN_EVENT",
                                                   "columns": [["INT32", "UserId_id"]]}]})

    cases = [
        ("counts", (without_a_plan, log_types, star_schema), "counts"),
        ("dimension", (without_dimension, log_types, star_schema),
         "the dimension EngineVersion of THREAT_EVENT does not resolve"),
        ("dimension scan", (changed_scan, log_types, star_schema), "differs from its reference text dimscan.0"),
        ("status statement", (changed_status, log_types, star_schema),
         "differs from its reference text status.db_tmp_create.mssql"),
        ("dimension insert column", (plans, log_types, without_icu),
         "ProcessName_icu is not a column of tbld_processname"),
        ("hand-written edge", (plans, log_types, star_schema, missing_node), "the missing node drop_temp"),
        ("hand-written text", (plans, log_types, star_schema, broken), "does not parse"),
        ("proto scan scalar", (plans, log_types, star_schema, unlisted_scalar),
         "does not list the column product of its scalar"),
        ("identifier columns", (plans, log_types, star_schema, None, wrong_identifiers),
         "the identifier columns of SCAN_EVENT (93) name no log type"),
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
