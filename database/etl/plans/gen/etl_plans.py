#!/usr/bin/env python3
"""Writes the built-in ETL plan texts and their registration tables.

Reads the plan registry data file (etl-plans.tsv), the log model's data file
(log-types.json: the columns of every log type in descriptor order), the
star-schema catalogue (star-schema.json: the columns of every reporting table)
and, when given, the identifier columns by log type. With --hand-written DIR it
also embeds the hand-written plan files NAME.mysql.plan and NAME.mssql.plan of
the data file's "hand" records. Fails when the data file's counts differ, a
dimension or column does not resolve, a text does not parse, an edge names a
missing node, an insert column is not a column of its table, or a generated
text or statement differs from its reference text.

usage: etl_plans.py [--hand-written DIR] OUT_DIR PLANS_TSV LOG_TYPES_JSON STAR_SCHEMA_JSON
                    [IDENTIFIER_COLUMNS_JSON]
"""
import json
import os
import re
import sys

EXPECTED = {"log_types": 117, "entries": 234, "shared": 42, "dialect": 75}
MYSQL, MSSQL = 0, 1
DIALECTS = {MYSQL: "mysql", MSSQL: "mssql"}
BASE_COLUMNS = ("SourceUuid", "Severity", "Occurred", "CSN", "DeltaAction")
LANGUAGES = ["en_us", "de_de", "fr_fr", "es_es", "ja_jp", "pl_pl", "ru_ru", "cs_cz"]
STATUS_TEMPLATES = ("status", "status-dim", "status-blob", "status-aggr", "status-ip")
# The front-end threat table's record columns, in the order of the data file's fe records.
FRONT_END_TYPES = ("THREAT_EVENT", "TRONDALEALERT_EVENT", "FIREWALLAGREGATED_EVENT", "BLOCKEDFILES_EVENT",
                   "FILTEREDWEBSITES_EVENT", "HIPSAGREGATED_EVENT")
FRONT_END_TABLE = "fact_fe_threat_event"
CAUSE_TABLE = "tbld_cause"
KEYFRAME_TABLE = "tbl_log_kf_per_source"
AGGREGATE_TABLE = "tbl_computers_aggr"
IPV4, IPV6 = 25769803777, 25769803778


def fail(message):
    sys.exit("etl_plans.py: " + message)


def read_data(path):
    """The plan, dimension and front-end records and the reference texts of the data file."""
    data = {"plans": [], "dims": [], "fe": [], "golden": {}}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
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
                data["plans"].append(record)
            elif fields[0] == "dim":
                keys = ("column", "scope", "table", "table_column", "kind")
                data["dims"].append(dict(zip(keys, fields[1:])))
            elif fields[0] == "fe":
                data["fe"].append((fields[1], dict(zip(FRONT_END_TYPES, fields[2:]))))
            elif fields[0] == "golden":
                data["golden"][fields[1]] = json.loads(fields[2])
    return data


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


def identifier_columns(path, plans):
    """The identifier column names by log type number (identifier-columns.json); each entry must name a
    log type of the data file by its number and name."""
    if not path:
        return {}
    with open(path, encoding="utf-8") as data:
        entries = json.load(data)["log_types"]
    names = {p["number"]: p["name"] for p in plans}
    for entry in entries:
        if names.get(entry["number"]) != entry["name"]:
            fail("the identifier columns of %s (%d) name no log type of the data file" %
                 (entry["name"], entry["number"]))
    return {e["number"]: [name for _, name in e["columns"]] for e in entries}


def list_field(value):
    return [] if value == "-" else value.split(",")


def scan_column(name, otl):
    return {"name": name, "type": "blob"} if otl == "raw_long" else name


def column_name(column):
    if isinstance(column, str):
        return column
    return column.get("dst_column", column.get("name"))


def renamed(source, target):
    return source if source == target else {"src_column": source, "dst_column": target}


def to_skey(column):
    return {"src_column": "skey", "dst_column": column + "_skey"}


def print_nodes():
    return {"print%d" % i: {"columns": [], "type": "PRINT_PLAN_NODE"} for i in range(3)}


def join_node(left, right, on, join_type=None):
    node = {"join_clause": {"left_columns": on, "right_columns": on}, "left_columns": left,
            "right_columns": right, "type": "JOIN_PLAN_NODE"}
    if join_type:
        node["joinType"] = join_type
    return node


def sql_node(statements, order=None):
    node = {"columns": [], "sql": statements, "type": "SQL_EXEC_PLAN_NODE"}
    if order is not None:
        node["order"] = order
    return node


def insert_node(table, columns, order=None):
    node = {"columns": columns, "tname": table, "type": "INSERT_PLAN_NODE"}
    if order is not None:
        node["order"] = order
    return node


def where_fragment(node):
    return [{"fnName": "WHERE_FRAGMENT_FN", "name": "$1", "parameters": [{"column": "SourceUuid_id", "node": node}]}]


class Dialect:
    """The SQL of one database type: session tables and the schema prefix."""

    def __init__(self, database_type):
        self.mssql = database_type == MSSQL

    def session(self, name):
        return "#" + name if self.mssql else name

    def table(self, name):
        return "dbo." + name if self.mssql else name

    def create_session(self, name, definition):
        if self.mssql:
            return ["IF OBJECT_ID('tempdb..#%s', 'U') IS NOT NULL DROP TABLE #%s;" % (name, name),
                    "CREATE TABLE #%s%s;" % (name, definition)]
        return ["DROP TEMPORARY TABLE IF EXISTS %s;" % name, "CREATE TEMPORARY TABLE %s%s;" % (name, definition)]

    def drop_session(self, name):
        return "DROP TABLE #%s;" % name if self.mssql else "DROP TEMPORARY TABLE %s;" % name

    def update_join(self, target, joins, assignments, where=""):
        """UPDATE of target (an alias after its table) through joins, setting the assignments."""
        alias = target.split()[-1]
        if self.mssql:
            return "UPDATE %s SET %s FROM %s %s%s" % (alias, assignments, target, joins, where)
        return "UPDATE %s %s SET %s%s" % (target, joins, assignments, where)


class PlanBuilder:
    """The plan document of one log type under one database type, one method per template."""

    def __init__(self, plan, data, columns, identifiers, database_type):
        self.plan = plan
        self.data = data
        self.sql = Dialect(database_type)
        name = plan["name"]
        if name not in columns:
            fail("log type %s has no columns in the log model" % name)
        self.own = [(c, otl) for c, otl in columns[name] if c not in BASE_COLUMNS]
        self.own_names = [c for c, _ in self.own]
        self.history = name.endswith("_HISTORY")
        self.is_status = plan["template"] in STATUS_TEMPLATES
        self.identifiers = identifiers.get(plan["number"], [])
        self.label = "tbl_log_" + name.lower()
        self.dimensions = list_field(plan["dimensions"])
        self.session_tables = set()
        for column in self.dimensions + list_field(plan["cause"]) + list_field(plan["key"]):
            raw = column[: -len("_skey")] if column.endswith("_skey") else column
            if raw not in self.own_names:
                fail("%s is not a column of %s" % (column, name))

    # Common parts.

    def scan1(self):
        columns = ["csn", "sequence_no", "SourceUuid", "SourceUuid_id", "Occurred", "Severity"]
        if self.is_status:
            columns = ["csn", "keyframe_no", "sequence_no", "SourceUuid", "SourceUuid_id", "Occurred", "Severity",
                       "DeltaAction"]
        columns += [scan_column(c, otl) for c, otl in self.own]
        columns += self.identifiers
        if self.history:
            # The proto scan produces its scalars' columns after the log's own and requires the plan to
            # list every column it produces.
            columns.append("is_history")
        node = {"columns": columns, "table": self.label, "type": "SCAN_PROTO_PLAN_NODE"}
        if self.history:
            node["scalars"] = [{"column": "is_history", "name": "brix.constant", "type": "smallint", "value": 1}]
        return node

    def log_columns(self):
        return [column_name(c) for c in self.scan1()["columns"]]

    def fact_columns(self, replaced=(), keys=(), reference=False):
        base = ["Occurred", "Severity", "SourceUuid"] + (["DeltaAction"] if self.is_status else [])
        own = [c for c in self.own_names if c not in replaced] + base
        columns = [{"src_column": "csn", "dst_column": c} if reference and c == "reference_csn" else c
                   for c in sorted(own)]
        columns += ["SourceUuid_id", "csn", "sequence_no"] + self.identifiers + list(keys)
        if self.history:
            columns.append("is_history")
        return columns

    def insert_fact(self, columns):
        node = insert_node(self.plan["fact"], columns, order=10)
        scalars = list_field(self.plan["scalars"])
        if scalars:
            node["scalars"] = [{"column": s, "from": s[: -len("_bin")], "name": "brix.ipaddress"} for s in scalars]
        return node

    def dimension_record(self, column):
        """The dimension record of a plan column: one naming the log type, then its prefix, then any."""
        name = self.plan["name"]
        ranked = []
        for record in self.data["dims"]:
            if record["column"] != column:
                continue
            scope = record["scope"]
            if scope == name:
                ranked.append((0, record))
            elif scope.endswith("*") and scope != "*" and name.startswith(scope[:-1]):
                ranked.append((1, record))
            elif scope == "*":
                ranked.append((2, record))
        if not ranked:
            fail("the dimension %s of %s does not resolve" % (column, name))
        return min(ranked, key=lambda r: r[0])[1]

    def dimension_scan(self, column, record):
        table, stored, kind = record["table"], record["table_column"], record["kind"]
        localised, filtered = "L" in kind, "F" in kind
        select = column if stored == column else "%s as %s" % (stored, column)
        sql = "SELECT %s,skey from %s" % (select, table)
        if localised:
            sql += " where langbits&1=1"
        elif filtered:
            sql += " where 1=1"
        declared = column if stored == column else {"name": column, "type": "string"}
        node = {"columns": [declared, "skey"], "duplicate": {"keys": ["skey"], "values": [column]}, "sql": sql,
                "table": table, "type": "SCAN_PLAN_NODE"}
        if filtered:
            node["sql"] += " $1"
            node["sql_join"] = "SELECT A.%s,A.skey from %s as A join $1 as B on A.skey = B.skey " % (select, table)
            if localised:
                node["sql_join"] += " where A.langbits&1=1"
            node["usage_parameters"] = [{"fnName": "DIM_FILTER_FRAGMENT_FN", "name": "$1", "parameters": ["skey"]}]
        return node

    def dimension_nodes(self, column, record):
        """dimK_0 and insertDimK_0 of one dimension column."""
        stored = record["table_column"]
        value = ["csn", column, "skey"]
        written = [renamed(column, stored), "skey"]
        node = {"dim": [column], "skey": {"src_column": "skey", "dst_column": "skey"},
                "type": "DIMENSION_PLAN_NODE"}
        if "L" in record["kind"]:
            value += [column + "_icu", "langbits"] + LANGUAGES
            written += [renamed(column + "_icu", stored + "_icu"), "langbits"] + LANGUAGES
            node.update({"icu": [{"src_column": column, "dst_column": column + "_icu"}], "lbits": "langbits",
                         "lbitsOpt": LANGUAGES})
        node["columns"] = value
        return node, insert_node(record["table"], written)

    def add_dimensions(self, nodes, edges, source):
        """The dimension chains from source and join_fact with their keys; edges as the common rule orders them."""
        edges.append([source, "join_fact"])
        left = self.log_columns()
        for index, column in enumerate(self.dimensions):
            k = 2 * index
            record = self.dimension_record(column)
            nodes["scan_dim%d" % k] = self.dimension_scan(column, record)
            nodes["dim%d_0" % k], nodes["insertDim%d_0" % k] = self.dimension_nodes(column, record)
            edges += [["scan_dim%d" % k, "dim%d_0" % k], [source, "dim%d_0" % k], ["dim%d_0" % k, "join_fact"],
                      ["dim%d_0" % k, "insertDim%d_0" % k, 1]]
        if len(self.dimensions) == 1:
            nodes["join_fact"] = join_node(left, [to_skey(self.dimensions[0])], ["csn"])
        else:
            join = {"1": left, "join_clauses": [], "type": "MWJOIN_PLAN_NODE"}
            for index, column in enumerate(self.dimensions):
                join[str(index + 2)] = [to_skey(column)]
                join["join_clauses"].append({"1": ["csn"], str(index + 2): ["csn"]})
            nodes["join_fact"] = join
        return [c + "_skey" for c in self.dimensions]

    def add_blob_key(self, nodes, edges, source):
        """The new key of the blob column in its own table, joined onto the log rows as join_fact."""
        blob, table = self.plan["blob"].split("@")
        if blob not in self.own_names:
            fail("blob column %s is not a column of %s" % (blob, self.plan["name"]))
        left = self.log_columns()
        left.remove(blob)
        nodes.update({
            "scan_dim0": {"columns": ["skey"], "sql": "SELECT max(skey) as skey from " + table, "table": table,
                          "type": "SCAN_PLAN_NODE"},
            "dim0_0": {"columns": ["csn"], "skey": {"skey": "skey"}, "type": "SURROGATE_KEY_PLAN_NODE"},
            "insertDim0_0": insert_node(table, [blob, "skey"]),
            "join_fact": join_node(left, [to_skey(blob)], ["csn"]),
        })
        edges += [[source, "join_fact"], ["scan_dim0", "dim0_0"], [source, "dim0_0"], ["dim0_0", "join_fact"],
                  ["dim0_0", "insertDim0_0", 1]]
        return blob

    # Templates of event and history types.

    def direct(self):
        nodes = {"scan1": self.scan1(), "insertFact": self.insert_fact(self.fact_columns())}
        return nodes, [["scan1", "insertFact"]]

    def blobkey(self):
        nodes, edges = {"scan1": self.scan1()}, []
        blob = self.add_blob_key(nodes, edges, "scan1")
        nodes["insertFact"] = self.insert_fact(self.fact_columns(replaced=[blob], keys=[blob + "_skey"]))
        edges.append(["join_fact", "insertFact"])
        return nodes, edges

    def dimension_plan(self, reference=False):
        nodes, edges = {"scan1": self.scan1()}, []
        keys = self.add_dimensions(nodes, edges, "scan1")
        columns = self.fact_columns(replaced=self.dimensions, keys=keys, reference=reference)
        nodes["insertFact"] = self.insert_fact(columns)
        edges.append(["join_fact", "insertFact"])
        return nodes, edges

    def front_end(self):
        """_insertFactFE and the join_fact columns its join reads (csn first), from the data file's front-end records."""
        columns, scalars, needed = [], [], []
        for target, values in self.data["fe"]:
            value = values[self.plan["name"]]
            if value == "-":
                continue
            constant = re.fullmatch(r"c\((-?\d+)\)", value)
            ones = re.fullmatch(r"n\((\w+)\)", value)
            address = re.fullmatch(r"ip\((\w+)\)", value)
            if constant:
                scalars.append({"column": target, "name": "brix.constant", "type": "bigint",
                                "value": int(constant.group(1))})
            elif value == "h":
                scalars.append({"column": target, "name": "brix.occurred_to_hour", "timecolumn": "Occurred"})
                needed.append("Occurred")
            elif ones:
                scalars.append({"column": target, "name": "brix.ones_complement", "valuecolumn": ones.group(1)})
                needed.append(ones.group(1))
            elif address:
                scalars.append({"column": target, "from": address.group(1), "name": "brix.ipaddress"})
                needed.append(address.group(1))
            elif value == "fw":
                sources = ["SourceAddress", "TargetAddress", "TargetPort"]
                scalars.append({"column": target, "columns": sources, "name": "brix.fw_object_uri"})
                needed += sources
            elif value.endswith("_id") and value != "SourceUuid_id" and value not in self.identifiers:
                # A resolved identifier column is written where the log type resolves it.
                continue
            else:
                columns.append(renamed(value, target))
                if value != "cause_skey":
                    needed.append(value)
        available = self.log_columns() + [c + "_skey" for c in self.dimensions]
        for column in needed:
            if column not in available:
                fail("front-end column source %s is not a column of %s" % (column, self.plan["name"]))
        node = insert_node(self.sql.table(FRONT_END_TABLE), columns)
        node["scalars"] = scalars
        return node, list(dict.fromkeys(["csn"] + needed))

    def cause_scan(self):
        sql = "select cause, max(skey) as skey, is_lang from %s group by cause, is_lang;" % self.sql.table(CAUSE_TABLE)
        return {"columns": ["cause", "skey", "is_lang"], "sql": sql, "table": CAUSE_TABLE, "type": "SCAN_PLAN_NODE"}

    def threat(self):
        nodes, edges = self.dimension_plan(reference=True)
        source = self.plan["cause"]
        fe, needed = self.front_end()
        dimension = ["csn", "cause", "cause_icu", "langbits", "skey"]
        nodes.update({
            "_scan_causedim": self.cause_scan(),
            "_dimcause": {"columns": dimension, "dim": ["cause"],
                          "icu": [{"src_column": "cause", "dst_column": "cause_icu"}], "lbits": "langbits",
                          "left_columns": dimension,
                          "right_columns": ["csn", {"src_column": source, "dst_column": "cause"}, "cause_icu",
                                            "langbits", "skey"],
                          "skey": {"src_column": "skey", "dst_column": "skey"}, "type": "DIMENSION_PLAN_NODE"},
            "_insertcause": insert_node(self.sql.table(CAUSE_TABLE), ["skey", "cause", "cause_icu", "langbits"]),
            "_distinct1": {"agg": [{"dst_column": "skey", "src_column": "skey", "type": "AGG_MIN"}],
                           "columns": ["cause", "csn"], "type": "AGG_PLAN_NODE"},
            "_join": join_node(needed, [{"src_column": "skey", "dst_column": "cause_skey"}], ["csn"]),
            "_insertFactFE": fe,
        })
        edges += [["_scan_causedim", "_dimcause"], ["scan1", "_dimcause"], ["_dimcause", "_distinct1"],
                  ["join_fact", "_join"], ["_distinct1", "_join"], ["_join", "_insertFactFE"],
                  ["_dimcause", "_insertcause", 1]]
        return nodes, edges

    def rulecause(self):
        nodes, edges = self.dimension_plan(reference=True)
        causes = list_field(self.plan["cause"])
        fe, needed = self.front_end()
        functions = [{"parameters": [{"dst_column": c, "src_columns": causes} for c in
                                     ("cause", "is_lang", "group", "flag")], "type": "OP_RESOURCE_ID_2_STRING"}]
        nodes.update({
            "_distinct0": {"columns": causes, "type": "DISTINCT_PLAN_NODE"},
            "_r2s": {"columns": causes, "functions": functions, "type": "FOREACH_PLAN_NODE"},
            "_aggl": {"agg": [{"dst_column": "is_lang", "src_column": "is_lang", "type": "AGG_LANGUAGE"}],
                      "columns": causes + ["cause", "group"], "type": "AGG_PLAN_NODE"},
            "_scan_causedim": self.cause_scan(),
            "_ljoin": join_node(causes + ["cause", "is_lang", "group"], ["skey"], ["cause", "is_lang"],
                                "LEFT_OUTER_JOIN"),
            "_skey": {"columns": causes + ["cause", "is_lang"], "group": "group", "skey": {"skey": "skey2"},
                      "type": "SURROGATE_KEY_PLAN_NODE"},
            "_icucause": {"columns": ["cause", "cause_icu", "langbits", "skey2", "is_lang"],
                          "icu": [["cause", "cause_icu"]], "lbits": "langbits", "ltype": "is_lang",
                          "type": "ICU_PLAN_NODE"},
            "_insertcause": insert_node(self.sql.table(CAUSE_TABLE),
                                        ["cause", "cause_icu", "langbits", renamed("skey2", "skey"), "is_lang"]),
            "_distinct1": {"columns": causes + ["skey2"], "type": "DISTINCT_PLAN_NODE"},
            "_skey_join": join_node(["csn"] + causes, ["skey2"], causes),
            "_joinFE": join_node(needed, [{"src_column": "skey2", "dst_column": "cause_skey"}], ["csn"]),
            "_insertFactFE": fe,
        })
        edges += [["scan1", "_distinct0"], ["_distinct0", "_r2s"], ["_r2s", "_aggl"], ["_aggl", "_ljoin"],
                  ["_scan_causedim", "_ljoin"], ["_scan_causedim", "_skey"], ["_ljoin", "_skey"],
                  ["_skey", "_icucause", 1], ["_icucause", "_insertcause"], ["_skey", "_distinct1", 0],
                  ["scan1", "_skey_join"], ["_distinct1", "_skey_join"], ["join_fact", "_joinFE"],
                  ["_skey_join", "_joinFE"], ["_joinFE", "_insertFactFE"]]
        return nodes, edges

    # Status templates: the current rows of each computer replaced key frame by key frame.

    def status_keys(self):
        """K' as the stored rows name it (a dimension key by its _skey), and "Ordering" in the address plan."""
        keys = list_field(self.plan["key"])
        return keys + (["Ordering"] if self.plan["template"] == "status-ip" else [])

    def raw_key(self, column):
        if column.endswith("_skey") and column[: -len("_skey")] in self.dimensions:
            return column[: -len("_skey")]
        return column

    def status(self):
        """Template 6 and, with dimensions or a blob key placed after scan_log, two of its variants."""
        fact, number = self.plan["fact"], self.plan["number"]
        columns = self.log_columns()
        keys = list_field(self.plan["key"])
        stored = self.status_keys()
        nodes = {"scan1": self.scan1()}
        nodes["agg"] = {"agg": [{"dst_column": "max_kf",
                                 "ref_columns": [{"src_column": c, "dst_column": c + "_r"} for c in columns
                                                 if c != "keyframe_no"],
                                 "src_column": "keyframe_no", "type": "AGG_MAX_ALL"}],
                        "columns": ["SourceUuid_id"], "type": "AGG_PLAN_NODE"}
        back = [{"src_column": "csn_r", "dst_column": "csn"}, {"src_column": "max_kf", "dst_column": "keyframe_no"}]
        back += [{"src_column": c + "_r", "dst_column": c} for c in columns if c not in ("csn", "keyframe_no")]
        nodes["scan_log"] = {"agg": [{"dst_column": "max_sn", "ref_columns": back, "src_column": "sequence_no_r",
                                      "type": "AGG_MAX"}],
                             "columns": [self.raw_key(k) + "_r" for k in ["SourceUuid_id"] + keys],
                             "type": "AGG_PLAN_NODE"}
        edges = [["scan1", "agg"], ["agg", "scan_log"]]
        replaced, fact_keys, rows = [], [], "scan_log"
        if self.plan["template"] == "status-dim":
            fact_keys, replaced, rows = self.add_dimensions(nodes, edges, "scan_log"), self.dimensions, "join_fact"
        elif self.plan["template"] == "status-blob":
            blob = self.add_blob_key(nodes, edges, "scan_log")
            fact_keys, replaced, rows = [blob + "_skey"], [blob], "join_fact"
        select = ",".join(["csn", "sequence_no", "SourceUuid_id"] + stored)
        kf_select = "select keyframe_no, SourceUuid_id from %s" % KEYFRAME_TABLE
        kf_table, csn_table = "temp_tbl_app_update", "temp_tbl_app"
        self.session_tables |= {self.sql.session(kf_table), self.sql.session(csn_table)}
        if self.sql.mssql:
            update = ("MERGE INTO {t} WITH (TABLOCK) as T USING (select SourceUuid_id, keyframe_no from {s}) as S "
                      "ON (T.SourceUuid_id=S.SourceUuid_id AND T.logtype = {n}) WHEN MATCHED THEN UPDATE SET "
                      "T.keyframe_no = S.keyframe_no WHEN NOT MATCHED THEN INSERT (SourceUuid_id, keyframe_no, "
                      "logtype) values (SourceUuid_id, keyframe_no, {n});")
        else:
            update = "REPLACE INTO {t} (SourceUuid_id,keyframe_no,logtype) SELECT SourceUuid_id,keyframe_no,{n} FROM {s};"
        nodes.update({
            "agg_by_clients": {"columns": ["SourceUuid_id"], "type": "DISTINCT_PLAN_NODE"},
            "old_state0": {"columns": ["csn", "sequence_no", "SourceUuid_id"] + stored,
                           "sql": "select %s from %s where is_history=0 $1;" % (select, fact),
                           "sql_join": "select %s from %s as A join $1 as B on A.SourceUuid_id=B.id where "
                                       "is_history=0;" % (select, fact),
                           "table": fact, "type": "SCAN_PLAN_NODE", "usage_parameters": where_fragment("agg_by_clients")},
            "old_kf": {"columns": ["keyframe_no", "SourceUuid_id"], "sql": "%s where logtype=%d $1" % (kf_select, number),
                       "sql_join": "%s as A join $1 as B on A.SourceUuid_id=B.id where logtype=%d" % (kf_select, number),
                       "table": KEYFRAME_TABLE, "type": "SCAN_PLAN_NODE",
                       "usage_parameters": where_fragment("agg_by_clients")},
            "old_state": join_node(["csn", "sequence_no", "SourceUuid_id"] + stored, ["keyframe_no"],
                                   ["SourceUuid_id"]),
            "dwp_for_old_state_with_newkf": {"columns": ["SourceUuid_id", "keyframe_no"],
                                             "type": "DISTINCT_PLAN_NODE"},
            "old_state_with_newkf": join_node(["csn", "keyframe_no", "sequence_no", "SourceUuid_id"] + stored,
                                              [{"src_column": "keyframe_no", "dst_column": "new_keyframe_no"}],
                                              ["SourceUuid_id"]),
            "diff2": {"columns": ["SourceUuid_id", "keyframe_no"],
                      "diff": {"SourceUuid_id": "SourceUuid_id", "keyframe_no": "keyframe_no"},
                      "type": "DIFF_PLAN_NODE"},
            "db_tmp_create2": sql_node(self.sql.create_session(
                kf_table, "(SourceUuid_id int NOT NULL, keyframe_no bigint NOT NULL, PRIMARY KEY (SourceUuid_id))")),
            "insert_tmp2": insert_node(self.sql.session(kf_table), ["SourceUuid_id", "keyframe_no"]),
            "db_tmp_update": sql_node([update.format(t=KEYFRAME_TABLE, s=self.sql.session(kf_table), n=number)],
                                      order=15),
            "diff_merge": {"columns": ["csn", "SourceUuid_id", "DeltaAction"],
                           "diff": {k: k for k in ["SourceUuid_id"] + keys}, "fn": "add",
                           "type": "STATUS_PLAN_NODE"},
            "insertFact": self.insert_fact(self.fact_columns(replaced=replaced, keys=fact_keys)),
            "db_tmp_create": sql_node(self.sql.create_session(csn_table, "(csn bigint NOT NULL, PRIMARY KEY (csn))")),
            "insert_tmp": insert_node(self.sql.session(csn_table), [{"src_column": "csn", "dst_column": "csn"}]),
            "db_tmp_delete": sql_node(["DELETE L FROM %s AS L JOIN %s AS T ON L.csn=T.csn;" %
                                       (fact, self.sql.session(csn_table))], order=20),
            "distinct_kf": {"columns": ["SourceUuid_id", "keyframe_no"], "type": "DISTINCT_PLAN_NODE"},
        })
        edges += [[rows, "agg_by_clients"], [rows, "dwp_for_old_state_with_newkf"], ["agg_by_clients", "old_state0"],
                  ["agg_by_clients", "old_kf"], ["old_state0", "old_state"], ["old_kf", "old_state"],
                  ["old_state", "old_state_with_newkf"], ["dwp_for_old_state_with_newkf", "old_state_with_newkf"],
                  ["dwp_for_old_state_with_newkf", "diff2"], ["old_kf", "diff2"], ["diff2", "db_tmp_create2"],
                  ["db_tmp_create2", "insert_tmp2"], ["insert_tmp2", "db_tmp_update"], [rows, "diff_merge"],
                  ["old_state_with_newkf", "diff_merge"], ["diff_merge", "insertFact", 0],
                  ["diff_merge", "db_tmp_create", 1], ["db_tmp_create", "insert_tmp"],
                  ["insert_tmp", "db_tmp_delete"]]
        return nodes, edges

    def aggregate_refresh(self, nodes, edges, source, definition, columns, statements):
        """The session table of the batch's computers filled from source, then the refresh statements ("order" 5)."""
        table = "_tmp_" + self.plan["name"].lower()
        self.session_tables.add(self.sql.session(table))
        nodes.update({
            "_db_tmp_create": sql_node(self.sql.create_session(table, " " + definition)),
            "_insert_tmp": insert_node(self.sql.session(table), columns),
            "_db_tmp_update": sql_node(statements(self.sql.session(table)) + [self.sql.drop_session(table)], order=5),
        })
        edges += [[source, "_db_tmp_create"], ["_db_tmp_create", "_insert_tmp"], ["_insert_tmp", "_db_tmp_update"]]

    def status_aggr(self):
        nodes, edges = self.status()
        fact = self.plan["fact"]
        assignments = ", ".join("CAggr." + a for a in list_field(self.plan["refresh"]))

        def statements(session):
            joins = ("JOIN %s S ON CAggr.computer_id=S.sourceuuid_id LEFT JOIN %s L ON S.sourceuuid_id=L.sourceuuid_id "
                     "AND L.DeltaAction=1 AND L.is_history=0" % (session, fact))
            return [self.sql.update_join(AGGREGATE_TABLE + " CAggr", joins, assignments)]

        self.aggregate_refresh(nodes, edges, "agg_by_clients", "(sourceuuid_id INT, PRIMARY KEY (sourceuuid_id))",
                               ["SourceUuid_id"], statements)
        return nodes, edges

    def status_ip(self):
        nodes, edges = self.status()
        fact = self.plan["fact"]
        # The union takes its columns from the status node, so that node names "Ordering" as well.
        nodes["diff_merge"]["columns"].append("Ordering")
        nodes["_union"] = {"columns": ["csn", "SourceUuid_id", "Ordering"], "type": "UNION_PLAN_NODE"}
        nodes["_agg"] = {"agg": [{"dst_column": "min_Ordering",
                                  "ref_columns": [{"src_column": "SourceUuid_id", "dst_column": "SourceUuid_id_r"},
                                                  {"src_column": "csn", "dst_column": "csn"}],
                                  "src_column": "Ordering", "type": "AGG_MIN"}],
                         "columns": ["SourceUuid_id"], "type": "AGG_PLAN_NODE"}
        edges += [["diff_merge", "_union", 0], ["diff_merge", "_union", 2], ["_union", "_agg", 2]]

        def assignments(own, other):
            parts = ["ip_address=L.Address", "ip_address_bin=L.Address_bin", "ip_subnet=L.Subnet",
                     "ip_subnet_bin=L.Subnet_bin", "ip_address_type=L.AddressType"]
            for prefix, value in ((own, "L."), (other, None)):
                for target, column in (("address", "Address"), ("address_bin", "Address_bin"),
                                       ("subnet", "Subnet"), ("subnet_bin", "Subnet_bin")):
                    parts.append("%s_%s=%s" % (prefix, target, value + column if value else "NULL"))
            return ", ".join("CAggr." + p for p in parts)

        def statements(session):
            # The row chosen for the computer counts when it is its first address ("Ordering" 0) of the
            # update's address type; a computer without a current row has its address columns cleared.
            joins = ("JOIN %s S ON CAggr.computer_id=S.sourceuuid_id LEFT JOIN %s L ON S.csn=L.csn "
                     "AND L.DeltaAction=1 AND L.is_history = 0" % (session, fact))
            return [self.sql.update_join(AGGREGATE_TABLE + " CAggr", joins, assignments(own, other),
                                         " WHERE L.csn IS NULL OR (L.Ordering = 0 AND L.AddressType = %d)" % kind)
                    for own, other, kind in (("ipv4", "ipv6", IPV4), ("ipv6", "ipv4", IPV6))]

        self.aggregate_refresh(nodes, edges, "_agg", "(sourceuuid_id INT, csn BIGINT, PRIMARY KEY (sourceuuid_id))",
                               ["SourceUuid_id", "csn"], statements)
        return nodes, edges

    TEMPLATES = {"direct": direct, "blobkey": blobkey, "dimension": dimension_plan, "threat": threat,
                 "rulecause": rulecause, "status": status, "status-dim": status, "status-blob": status,
                 "status-aggr": status_aggr, "status-ip": status_ip}

    def build(self):
        nodes, edges = PlanBuilder.TEMPLATES[self.plan["template"]](self)
        nodes.update(print_nodes())
        if self.is_status:
            nodes["distinct_kf"] = {"columns": ["SourceUuid_id", "keyframe_no"], "type": "DISTINCT_PLAN_NODE"}
        return {"edges": edges, "nodes": nodes}


def check_plan(name, plan, tables, session_tables):
    nodes = plan["nodes"]
    for edge in plan["edges"]:
        for end in edge[:2]:
            if end not in nodes:
                fail("plan of %s: an edge names the missing node %s" % (name, end))
    for node_name, node in nodes.items():
        if node.get("type") == "SCAN_PROTO_PLAN_NODE":
            listed = [column_name(c) for c in node["columns"]]
            for scalar in node.get("scalars", []):
                if scalar["column"] not in listed:
                    fail("plan of %s: %s does not list the column %s of its scalar" % (name, node_name,
                                                                                      scalar["column"]))
        if node.get("type") != "INSERT_PLAN_NODE" or node["tname"] in session_tables:
            continue
        table = node["tname"]
        table = table[len("dbo."):] if table.startswith("dbo.") else table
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


# Reference texts and where the generated plans hold them: (id, log type, database type or None for both,
# node, member); a member None compares the whole plan text, a list of members joins their statements.
REFERENCES = [("plan.129", 129, None, None, None)]
REFERENCES += [("dimscan.%d" % i, number, None, node, member) for i, (number, node, member) in enumerate([
    (93, "scan_dim0", "sql"), (93, "scan_dim0", "sql_join"), (88, "scan_dim8", "sql"),
    (88, "scan_dim8", "sql_join"), (103, "scan_dim0", "sql"), (51, "scan_dim0", "sql"), (51, "scan_dim0", "sql_join"),
    (93, "scan_dim2", "sql"), (139, "scan_dim0", "sql")])]
REFERENCES += [("blobkey.maxskey", 101, None, "scan_dim0", "sql"), ("causescan.mysql", 93, MYSQL, "_scan_causedim", "sql")]
for dialect, database_type in (("mysql", MYSQL), ("mssql", MSSQL)):
    REFERENCES += [("status.%s.%s" % (node, dialect), 220, database_type, node, "sql")
                   for node in ("db_tmp_create", "db_tmp_create2", "db_tmp_update", "db_tmp_delete")]
    REFERENCES += [("status.tnames.%s" % dialect, 220, database_type, ("insert_tmp", "insert_tmp2"), "tname"),
                   ("refresh.106.%s" % dialect, 106, database_type, ("_db_tmp_create", "_db_tmp_update"), "sql")]
REFERENCES += [("status.old_state0.sql", 220, None, "old_state0", "sql"),
               ("status.old_state0.sql_join", 220, None, "old_state0", "sql_join"),
               ("status.old_state0.sql.nokey", 8, None, "old_state0", "sql"),
               ("status.old_kf.sql", 220, None, "old_kf", "sql"),
               ("status.old_kf.sql_join", 220, None, "old_kf", "sql_join")]


def referenced_value(document, text, nodes, member):
    if member is None:
        return text
    if isinstance(nodes, str):
        return document["nodes"][nodes][member]
    found = []
    for node in nodes:
        value = document["nodes"][node][member]
        found += value if isinstance(value, list) else [value]
    return found


def check_references(golden, built):
    for reference, number, database_type, nodes, member in REFERENCES:
        if reference not in golden:
            fail("the data file has no reference text %s" % reference)
        for dialect in ([database_type] if database_type is not None else [MYSQL, MSSQL]):
            document, text = built[(number, dialect)]
            if referenced_value(document, text, nodes, member) != golden[reference]:
                fail("plan of log type %d differs from its reference text %s" % (number, reference))


def strip_comments(text):
    """The text without its /* */ comments (outside strings), as the engine's reader skips them."""
    out, index, in_string = [], 0, False
    while index < len(text):
        char = text[index]
        if in_string:
            out.append(char)
            if char == "\\":
                out.append(text[index + 1])
                index += 1
            elif char == '"':
                in_string = False
        elif char == '"':
            in_string = True
            out.append(char)
        elif text.startswith("/*", index):
            end = text.find("*/", index + 2)
            if end < 0:
                fail("an unterminated comment")
            index = end + 1
        else:
            out.append(char)
        index += 1
    return "".join(out)


def hand_written(data, directory, tables):
    """The hand-written plan texts by (log type, database type), checked like the generated ones."""
    texts = {}
    for plan in data["plans"]:
        if plan["template"] != "hand":
            continue
        for database_type, dialect in DIALECTS.items():
            path = os.path.join(directory, "%s.%s.plan" % (plan["name"], dialect))
            if not os.path.exists(path):
                fail("the hand-written plan %s is missing" % path)
            with open(path, encoding="utf-8") as source:
                text = source.read()
            try:
                document = json.loads(strip_comments(text), strict=False)
            except ValueError as error:
                fail("%s does not parse: %s" % (path, error))
            reference = data["golden"].get("hips.delete_tmp.%s" % dialect) if plan["number"] == 102 else None
            if reference is not None and document["nodes"]["delete_tmp"]["sql"] != [reference]:
                fail("%s differs from its reference text hips.delete_tmp.%s" % (path, dialect))
            check_plan(plan["name"], document, tables, {n["tname"] for n in document["nodes"].values()
                                                        if n.get("type") == "INSERT_PLAN_NODE"
                                                        and "temp_" in n["tname"]})
            texts[(plan["number"], database_type)] = text
    return texts


def cpp_literal(text):
    delimiter = "plan"
    if ")" + delimiter + '"' in text:
        fail("a plan text holds the literal's delimiter")
    return 'R"%s(%s)%s"' % (delimiter, text, delimiter)


def constant_name(name, suffix=""):
    return "k%s%s" % ("".join(part.capitalize() for part in name.split("_")), suffix)


def main(argv):
    args = argv[1:]
    hand_dir = None
    if args[:1] == ["--hand-written"]:
        hand_dir, args = args[1], args[2:]
    if len(args) not in (4, 5):
        fail(__doc__)
    out_dir, plans_path, log_types_path, star_schema_path = args[:4]
    data = read_data(plans_path)
    plans = data["plans"]
    check_counts(plans)
    columns = log_type_columns(log_types_path)
    tables = table_columns(star_schema_path)
    identifiers = identifier_columns(args[4] if len(args) == 5 else "", plans)

    constants, registrations, built = [], [], {}
    for plan in plans:
        if plan["template"] == "hand":
            continue
        texts = {}
        for database_type in (MYSQL, MSSQL):
            builder = PlanBuilder(plan, data, columns, identifiers, database_type)
            document = builder.build()
            reference = data["golden"].get("hips.delete_tmp.%s" % dialect) if plan["number"] == 102 else None
            if reference is not None and document["nodes"]["delete_tmp"]["sql"] != [reference]:
                fail("%s differs from its reference text hips.delete_tmp.%s" % (path, dialect))
            check_plan(plan["name"], document, tables, builder.session_tables)
            texts[database_type] = plan_text(document)
            built[(plan["number"], database_type)] = (document, texts[database_type])
        if (texts[MYSQL] == texts[MSSQL]) != (plan["texts"] == "shared"):
            fail("the texts of %s are not %s as the data file says" % (plan["name"], plan["texts"]))
        if plan["texts"] == "shared":
            names = {MYSQL: constant_name(plan["name"]), MSSQL: constant_name(plan["name"])}
            constants.append("constexpr const char* %s =\n    %s;\n" % (names[MYSQL], cpp_literal(texts[MYSQL])))
        else:
            names = {t: constant_name(plan["name"], d.capitalize()) for t, d in DIALECTS.items()}
            for database_type in (MYSQL, MSSQL):
                constants.append("constexpr const char* %s =\n    %s;\n" %
                                 (names[database_type], cpp_literal(texts[database_type])))
        for database_type in (MYSQL, MSSQL):
            registrations.append("    {%d, %d, %s}," % (plan["number"], database_type, names[database_type]))
    check_references(data["golden"], built)

    hand_registrations = []
    for (number, database_type), text in (hand_written(data, hand_dir, tables) if hand_dir else {}).items():
        name = next(p["name"] for p in plans if p["number"] == number)
        constant = constant_name(name, DIALECTS[database_type].capitalize())
        constants.append("constexpr const char* %s =\n    %s;\n" % (constant, cpp_literal(text)))
        hand_registrations.append("    {%d, %d, %s}," % (number, database_type, constant))

    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "GeneratedPlans.cpp"), "w", encoding="utf-8") as out:
        out.write("// Generated by etl_plans.py from etl-plans.tsv and the hand-written plan files; do not edit.\n")
        out.write('#include "database/etl/plans/GeneratedPlans.h"\n\n')
        out.write("namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL\n{\nnamespace\n{\n\n")
        out.write("\n".join(constants))
        out.write("\nconst GeneratedPlan kPlans[] = {\n%s\n};\n" % "\n".join(registrations))
        if hand_registrations:
            out.write("\nconst GeneratedPlan kHandWritten[] = {\n%s\n};\n" % "\n".join(hand_registrations))
        out.write("\n}  // namespace\n\n")
        out.write("std::span<const GeneratedPlan> GeneratedPlans()\n{\n    return kPlans;\n}\n\n")
        out.write("std::span<const GeneratedPlan> HandWrittenPlans()\n{\n    return %s;\n}\n\n" %
                  ("kHandWritten" if hand_registrations else "{}"))
        out.write("}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL\n")


if __name__ == "__main__":
    main(sys.argv)
