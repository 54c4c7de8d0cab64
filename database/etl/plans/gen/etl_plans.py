#!/usr/bin/env python3
"""Writes the built-in ETL plan texts and their registration table.

Reads the plan registry data file (etl-plans.tsv), the log model's data file
(log-types.json: the columns of every log type in descriptor order), the
star-schema catalogue (star-schema.json: the columns of every reporting table)
and, when given, the identifier columns by log type. Fails when the data file's
counts differ, a column does not resolve, a text does not parse, an edge names
a missing node, an insert column is not a column of its table, or a generated
text differs from its reference text.

usage: etl_plans.py OUT_DIR PLANS_TSV LOG_TYPES_JSON STAR_SCHEMA_JSON [IDENTIFIER_COLUMNS_JSON]
"""
import json
import os
import sys

EXPECTED = {"log_types": 117, "entries": 234, "shared": 42, "dialect": 75}
MYSQL, MSSQL = 0, 1
BASE_COLUMNS = ("SourceUuid", "Severity", "Occurred", "CSN", "DeltaAction")
# The templates this generator writes; the others are listed in the data file
# and written by their own templates.
GENERATED_TEMPLATES = ("direct", "blobkey")


def fail(message):
    sys.exit("etl_plans.py: " + message)


def read_plans(path):
    plans, golden = [], {}
    with open(path, encoding="utf-8") as data:
        for line in data:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if fields[0] == "plan":
                if len(fields) != 12:
                    fail("plan record with %d fields: %s" % (len(fields), line[:80]))
                keys = ("number", "name", "template", "texts", "fact", "dimensions", "key", "scalars", "blob",
                        "cause", "refresh")
                record = dict(zip(keys, fields[1:]))
                record["number"] = int(record["number"])
                plans.append(record)
            elif fields[0] == "golden":
                golden[fields[1]] = json.loads(fields[2])
    return plans, golden


def check_counts(plans):
    numbers = [p["number"] for p in plans]
    if len(set(numbers)) != len(numbers):
        fail("a log type has two plan records")
    shared = sum(1 for p in plans if p["texts"] == "shared")
    dialect = sum(1 for p in plans if p["texts"] == "dialect")
    found = {"log_types": len(plans), "entries": 2 * len(plans), "shared": shared, "dialect": dialect}
    if found != EXPECTED:
        fail("counts %s differ from %s" % (found, EXPECTED))


def log_type_columns(path):
    """Per log type name: (own columns in descriptor order, their otl types)."""
    with open(path, encoding="utf-8") as data:
        families = json.load(data)["families"]
    columns = {}
    for family in families:
        for side, log_type in (("delta", family.get("delta_log_type")), ("event", family.get("event_log_type"))):
            if not log_type:
                continue
            columns[log_type["name"]] = [(c["name"], c["otl"]) for c in family["columns"] if c[side] != -1]
    return columns


def table_columns(path):
    with open(path, encoding="utf-8") as data:
        tables = json.load(data)["tables"]
    return {t["name"]: {c[0].lower() for c in t["columns"]} for t in tables}


def identifier_columns(path):
    """The identifier column names by log type number (identifier-columns.json)."""
    if not path:
        return {}
    with open(path, encoding="utf-8") as data:
        entries = json.load(data)["log_types"]
    return {e["number"]: [name for _, name in e["columns"]] for e in entries}


def list_field(value):
    return [] if value == "-" else value.split(",")


def scan_column(name, otl):
    return {"name": name, "type": "blob"} if otl == "raw_long" else name


def print_nodes():
    return {"print%d" % i: {"columns": [], "type": "PRINT_PLAN_NODE"} for i in range(3)}


class PlanBuilder:
    def __init__(self, plan, columns, identifiers):
        self.plan = plan
        name = plan["name"]
        if name not in columns:
            fail("log type %s has no columns in the log model" % name)
        self.own = [(c, otl) for c, otl in columns[name] if c not in BASE_COLUMNS]
        self.history = name.endswith("_HISTORY")
        self.identifiers = identifiers.get(plan["number"], [])
        self.label = "tbl_log_" + name.lower()

    def scan1(self):
        columns = ["csn", "sequence_no", "SourceUuid", "SourceUuid_id", "Occurred", "Severity"]
        columns += [scan_column(c, otl) for c, otl in self.own]
        columns += self.identifiers
        node = {"columns": columns, "table": self.label, "type": "SCAN_PROTO_PLAN_NODE"}
        if self.history:
            node["scalars"] = [{"column": "is_history", "name": "brix.constant", "type": "smallint", "value": 1}]
        return node

    def fact_columns(self, replaced=None, keys=()):
        own = [c for c, _ in self.own if c != replaced] + ["Occurred", "Severity", "SourceUuid"]
        columns = sorted(own) + ["SourceUuid_id", "csn", "sequence_no"] + self.identifiers + list(keys)
        if self.history:
            columns.append("is_history")
        return columns

    def insert_fact(self, columns):
        node = {"columns": columns, "order": 10, "tname": self.plan["fact"], "type": "INSERT_PLAN_NODE"}
        scalars = list_field(self.plan["scalars"])
        if scalars:
            node["scalars"] = [{"column": s, "from": s[: -len("_bin")], "name": "brix.ipaddress"} for s in scalars]
        return node

    def direct(self):
        nodes = {"scan1": self.scan1(), "insertFact": self.insert_fact(self.fact_columns())}
        nodes.update(print_nodes())
        return {"edges": [["scan1", "insertFact"]], "nodes": nodes}

    def blobkey(self):
        blob, table = self.plan["blob"].split("@")
        if blob not in [c for c, _ in self.own]:
            fail("blob column %s is not a column of %s" % (blob, self.plan["name"]))
        scan = self.scan1()
        left = [c if isinstance(c, str) else c["name"] for c in scan["columns"]]
        left.remove(blob)
        nodes = {
            "scan1": scan,
            "scan_dim0": {"columns": ["skey"], "sql": "SELECT max(skey) as skey from " + table, "table": table,
                          "type": "SCAN_PLAN_NODE"},
            "dim0_0": {"columns": ["csn"], "skey": {"skey": "skey"}, "type": "SURROGATE_KEY_PLAN_NODE"},
            "insertDim0_0": {"columns": [blob, "skey"], "tname": table, "type": "INSERT_PLAN_NODE"},
            "join_fact": {"join_clause": {"left_columns": ["csn"], "right_columns": ["csn"]}, "left_columns": left,
                          "right_columns": [{"dst_column": blob + "_skey", "src_column": "skey"}],
                          "type": "JOIN_PLAN_NODE"},
            "insertFact": self.insert_fact(self.fact_columns(replaced=blob, keys=[blob + "_skey"])),
        }
        nodes.update(print_nodes())
        edges = [["scan1", "join_fact"], ["scan_dim0", "dim0_0"], ["scan1", "dim0_0"], ["dim0_0", "join_fact"],
                 ["dim0_0", "insertDim0_0", 1], ["join_fact", "insertFact"]]
        return {"edges": edges, "nodes": nodes}

    def build(self):
        return getattr(self, self.plan["template"])()


def column_name(column):
    if isinstance(column, str):
        return column
    return column.get("dst_column", column.get("name"))


def check_plan(name, plan, tables):
    nodes = plan["nodes"]
    for edge in plan["edges"]:
        for end in edge[:2]:
            if end not in nodes:
                fail("plan of %s: an edge names the missing node %s" % (name, end))
    for node_name, node in nodes.items():
        if node["type"] != "INSERT_PLAN_NODE":
            continue
        table = node["tname"]
        if table not in tables:
            fail("plan of %s: %s writes the unknown table %s" % (name, node_name, table))
        for column in node["columns"]:
            if column_name(column).lower() not in tables[table]:
                fail("plan of %s: %s is not a column of %s" % (name, column_name(column), table))
        for scalar in node.get("scalars", []):
            if scalar["column"].lower() not in tables[table]:
                fail("plan of %s: %s is not a column of %s" % (name, scalar["column"], table))


def plan_text(plan):
    text = json.dumps(plan, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    json.loads(text)
    return text


def cpp_literal(text):
    delimiter = "plan"
    if ")" + delimiter + '"' in text:
        fail("a plan text holds the literal's delimiter")
    return 'R"%s(%s)%s"' % (delimiter, text, delimiter)


def main(argv):
    if len(argv) not in (5, 6):
        fail(__doc__)
    out_dir, plans_path, log_types_path, star_schema_path = argv[1:5]
    plans, golden = read_plans(plans_path)
    check_counts(plans)
    columns = log_type_columns(log_types_path)
    tables = table_columns(star_schema_path)
    identifiers = identifier_columns(argv[5] if len(argv) == 6 else "")

    constants, registrations = [], []
    for plan in plans:
        if plan["template"] not in GENERATED_TEMPLATES:
            continue
        document = PlanBuilder(plan, columns, identifiers).build()
        check_plan(plan["name"], document, tables)
        text = plan_text(document)
        reference = golden.get("plan.%d" % plan["number"])
        if reference is not None and reference != text:
            fail("plan of %s differs from its reference text" % plan["name"])
        constant = "k%s" % "".join(part.capitalize() for part in plan["name"].split("_"))
        constants.append("constexpr const char* %s =\n    %s;\n" % (constant, cpp_literal(text)))
        for database_type in (MYSQL, MSSQL):
            registrations.append("    {%d, %d, %s}," % (plan["number"], database_type, constant))

    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "GeneratedPlans.cpp"), "w", encoding="utf-8") as out:
        out.write("// Generated by etl_plans.py from etl-plans.tsv; do not edit.\n")
        out.write('#include "database/etl/plans/GeneratedPlans.h"\n\n')
        out.write("namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL\n{\nnamespace\n{\n\n")
        out.write("\n".join(constants))
        out.write("\nconst GeneratedPlan kPlans[] = {\n%s\n};\n\n}  // namespace\n\n" % "\n".join(registrations))
        out.write("std::span<const GeneratedPlan> GeneratedPlans()\n{\n    return kPlans;\n}\n\n")
        out.write("}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL\n")


if __name__ == "__main__":
    main(sys.argv)
