#!/usr/bin/env python3
"""End-to-end tests of the star-schema upgrade through hubcore start-up on a
real MariaDB: a database whose stored star schema and tables are an older
layout of an event log type with dimension values and of a status log type
with current and history rows, holding logs of several sources written
through the logs ETL, starts normally with every log carried over to the
new tables exactly once, also when a start is killed during the replay of
the backed-up logs and the next one finishes the upgrade."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import schema_setup_e2e  # noqa: E402

SEEDER = os.environ.get("LOG_SEEDER", "")
EVENT_TABLE = "tblf_submittedfiles_event"
STATUS_TABLE = "tblf_osinformation_edition_status"
# The log types of the two tables as the stored document names them.
LOG_TYPES = {EVENT_TABLE: ["SUBMITTEDFILES_EVENT"],
             STATUS_TABLE: ["OSINFORMATION_EDITION_STATUS", "OSINFORMATION_EDITION_HISTORY"]}
# The column that the older layout had beside the program's.
OLDER_COLUMN = "e2e_withdrawn"
# The replay of the changed log types, in the order the set-up takes them.
REPLAYED = ["OSINFORMATION_EDITION_STATUS", "OSINFORMATION_EDITION_HISTORY", "SUBMITTEDFILES_EVENT"]
# The event type's own dimension table: only its replay reads it.
EVENT_DIMENSION = "tbld_submittedfiles_event_username"


class SessionLock:
    """A mariadb client session that holds a lock from its statements until
    it is released; the statements have run when the constructor returns."""

    MARKER = "e2e-lock-held"

    def __init__(self, test, statements):
        command, env = test.mariadb_client()
        self.process = subprocess.Popen(command + ["--unbuffered"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.process.stdin.write(f"{statements}\nSELECT CONNECTION_ID(), '{self.MARKER}';\n")
        self.process.stdin.flush()
        for line in self.process.stdout:
            if line.rstrip("\n").endswith(self.MARKER):
                self.connection_id = line.split()[0]
                return
        raise AssertionError("the lock session ended: " + self.process.stderr.read())

    def release(self):
        """Ends the session; its transaction is rolled back and its locks go."""
        self.process.stdin.close()
        self.process.wait(timeout=60)


class StarSchemaUpgradeTest(schema_setup_e2e.SchemaSetupTest):
    """Every test gets a scratch database made by brix-dbinstall, started
    once, given logs through the logs ETL and turned into the older layout."""

    def connection_string(self):
        return re.sub(r"(?i)Database=[^;]*", "Database=" + self.database, os.environ["BRIX_TEST_ODBC"])

    def seed(self, log_type, count, sources, key_frames=0):
        self.assertTrue(os.path.isfile(SEEDER), "set LOG_SEEDER to the log-seeder program")
        result = subprocess.run([SEEDER, self.connection_string(), str(log_type), str(count), str(sources),
                                 str(key_frames)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)

    def scalar(self, statement):
        return self.sql(statement).strip()

    def stored_logs(self, table):
        """Every row of the fact table, sorted, without its change sequence
        number and with its dimension keys replaced by the dimension values."""
        columns = self.sql("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                           f"AND table_name = '{table}' AND column_name NOT IN ('CSN', '{OLDER_COLUMN}') "
                           "ORDER BY column_name").split()
        selected = []
        for column in columns:
            if column.endswith("_skey"):
                name = column[:-len("_skey")]
                dimension = self.dimension_table(table, name)
                # A localised dimension keeps a row per language set of a key.
                selected.append(f"(SELECT GROUP_CONCAT(DISTINCT D.`{name}` ORDER BY D.`{name}`) FROM {dimension} D "
                                f"WHERE D.skey = F.`{column}`)")
            else:
                selected.append(f"HEX(F.`{column}`)")
        rows = self.sql(f"SELECT {', '.join(selected)} FROM `{table}` F").splitlines()
        return sorted(rows)

    def dimension_table(self, table, name):
        """The dimension table of the fact table's values of that name: the
        fact table's own, or else the shared one."""
        own = f"tbld_{table[len('tblf_'):]}_{name.lower()}"
        found = self.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                            f"AND table_name = '{own}'")
        return own if found == "1" else f"tbld_{name.lower()}"

    def snapshot(self):
        return {"logs": {table: self.stored_logs(table) for table in LOG_TYPES},
                "key frames": self.sql("SELECT SourceUuid_id, logtype, keyframe_no FROM tbl_log_kf_per_source "
                                       "ORDER BY 1, 2, 3")}

    def prepare_older_layout(self, events=2000):
        """Starts the server once, stores logs of four sources and makes the
        two tables and the stored document those of an older program; answers
        the program's records, the stored logs and the highest CSN."""
        self.install()
        self.start_and_stop()
        records = self.records()
        self.seed(213, events, 4)
        self.seed(26, 400, 4, key_frames=2)
        self.seed(70, 600, 4)
        stored = self.snapshot()
        self.assertEqual(len(stored["logs"][EVENT_TABLE]), events)
        self.assertGreater(len(stored["logs"][STATUS_TABLE]), 600)
        self.assertEqual(self.scalar(f"SELECT COUNT(DISTINCT is_history) FROM {STATUS_TABLE}"), "2")
        self.assertEqual(self.scalar(f"SELECT COUNT(DISTINCT SourceUuid_id) FROM {EVENT_TABLE}"), "4")
        dimension = self.dimension_table(EVENT_TABLE, "UserName")
        self.assertGreater(int(self.scalar(f"SELECT COUNT(DISTINCT D.UserName) FROM {EVENT_TABLE} F "
                                           f"JOIN {dimension} D ON D.skey = F.UserName_skey")), 1)
        highest = int(self.scalar("SELECT GREATEST((SELECT MAX(CSN) FROM tblf_submittedfiles_event), "
                                  "(SELECT MAX(CSN) FROM tblf_osinformation_edition_status))"))

        paths = ["'$.hash'", "'an older document'"]
        for table, logs in LOG_TYPES.items():
            self.sql(f"ALTER TABLE {table} ADD COLUMN {OLDER_COLUMN} BIGINT NULL")
            paths += [f"'$.tables.{table}.hash'", "'older'"]
            paths += [item for log in logs for item in (f"'$.logs.{log}.hash'", "'older'")]
        self.sql(f"UPDATE tbl_key_value_pairs SET pair_value = JSON_REPLACE(CAST(pair_value AS CHAR), "
                 f"{', '.join(paths)}) WHERE pair_key = 'db_starschema'")
        # The four sources as computers that the clients aggregate table
        # lacks: its rebuild adds them.
        self.sql("INSERT INTO tbl_computers (computer_id, computer_uuid, computer_name) VALUES " +
                 ", ".join(f"({9001 + n}, UNHEX('1000000000000000000000000000{n + 1:04d}'), 'source {n}')"
                           for n in range(4)))
        self.sql("DELETE FROM tbl_computers_aggr")
        return records, stored, highest

    def assert_upgraded(self, records, stored, highest):
        self.assertEqual(self.snapshot(), stored)
        for table in LOG_TYPES:
            self.assertEqual(self.scalar(f"SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
                                         f"DATABASE() AND table_name = '{table}' AND column_name = "
                                         f"'{OLDER_COLUMN}'"), "0")
            # New change sequence numbers from the counter, one per log.
            self.assertEqual(self.scalar(f"SELECT COUNT(*) = COUNT(DISTINCT CSN) AND MIN(CSN) > {highest} "
                                         f"FROM {table}"), "1")
        self.assertEqual(self.scalar("SELECT GROUP_CONCAT(computer_id ORDER BY computer_id) FROM tbl_computers_aggr "
                                     "JOIN tbl_computers USING (computer_id, computer_uuid) "
                                     "WHERE computer_id > 9000"), "9001,9002,9003,9004")
        self.assertEqual(self.scalar("SELECT COUNT(*) FROM tbl_computers_aggr"),
                         self.scalar("SELECT COUNT(*) FROM tbl_computers WHERE removed = 0"))
        # The index made only after the replay.
        self.assertNotEqual(self.scalar("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = "
                                        f"DATABASE() AND table_name = '{EVENT_TABLE}' AND index_name = "
                                        "'IX_Destination_Hash'"), "0")
        after = self.records()
        for key in ("db_starschema", "db_readschema", "db_starschema_prevdb_version", "db_schema_code"):
            self.assertEqual(after[key], records[key], key)
        self.assertEqual(bytes.fromhex(after["etl_mute_version"]), b"set")
        self.assertEqual(after.get("db_upgrade_backup_status", ""), "")
        self.assertEqual(self.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                     "DATABASE() AND table_name LIKE '%backup%'"), "0")

    def wait_until(self, found, what):
        """Polls until found() holds while the server runs; fails if the
        server ends first."""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if found():
                return
            if self.process.poll() is not None:
                self.fail(f"hubcore ended before {what}: {self.process.stderr.read()}")
            time.sleep(0.05)
        self.fail(f"no {what}")

    def wait_trace_line(self, text):
        """Waits for the line in the running server's trace log, which it
        flushes every two seconds."""
        self.wait_until(lambda: any(line.endswith(text) for line in self.trace_lines()),
                        f"trace-log line '{text}'")

    def wait_for_session_state(self, state):
        """Waits until a session on the test's database is in that state."""
        self.wait_until(lambda: self.scalar("SELECT COUNT(*) FROM information_schema.processlist WHERE "
                                            f"db = DATABASE() AND state = '{state}'") != "0",
                        f"session in the state '{state}'")

    def last_setup_lines(self):
        """The set-up lines of the last start in the trace log."""
        lines = self.setup_lines()
        starts = [index for index, line in enumerate(lines) if line == "Checking if ETL DB is required"]
        return lines[starts[-1]:]

    def test_older_star_schema_keeps_every_log(self):
        records, stored, highest = self.prepare_older_layout()
        self.start_and_stop()
        lines = self.setup_lines()
        self.assertIn("ETL upgrade required.", lines)
        self.assertEqual([line for line in lines if line.startswith("Processing log in ETL:")],
                         ["Processing log in ETL:" + name for name in REPLAYED])
        self.assertEqual(lines[-1], "Finished successfully.")
        self.assert_upgraded(records, stored, highest)

        self.start_and_stop()
        self.assertEqual(self.setup_lines()[-2:], ["Checking if ETL DB is required",
                                                   "Starschema is same. No ETL upgrade required."])
        self.assert_upgraded(records, stored, highest)

    def test_start_killed_during_the_replay_loses_and_repeats_nothing(self):
        records, stored, highest = self.prepare_older_layout()
        # The counter of change sequence numbers, which every replayed batch
        # takes first, holds the replay of the first type until the event
        # type's dimension table is locked; the replay of the event type, the
        # last, then waits for that table and the server is killed there.
        counter = SessionLock(self, "BEGIN; SELECT pair_key FROM tbl_key_value_pairs "
                                    "WHERE pair_key = '_log_seq_CSN' FOR UPDATE;")
        self.start(BRIX_DISABLE_CRASHDUMP="1")
        self.wait_trace_line(schema_setup_e2e.SETUP + "Processing log in ETL:" + REPLAYED[0])
        dimension = SessionLock(self, f"LOCK TABLES {EVENT_DIMENSION} WRITE;")
        counter.release()
        self.wait_trace_line(schema_setup_e2e.SETUP + "Processing log in ETL:" + REPLAYED[1])
        self.wait_for_session_state("Waiting for table metadata lock")
        self.process.kill()
        self.process.communicate(timeout=60)
        # The killed server's session that waits for the dimension table is
        # ended before the lock goes, so it does not run on.
        for session in self.sql("SELECT id FROM information_schema.processlist WHERE db = DATABASE() "
                                f"AND id NOT IN (CONNECTION_ID(), {dimension.connection_id})").split():
            command, env = self.mariadb_client()
            # A session that closed meanwhile is gone already.
            subprocess.run(command + ["-e", f"KILL {session}"], env=env, capture_output=True)
        dimension.release()
        self.assertNotIn("Finished successfully.", self.last_setup_lines())
        # The status logs were stored in the new table before the kill.
        self.assertEqual(len(self.stored_logs(STATUS_TABLE)), len(stored["logs"][STATUS_TABLE]))
        self.assertEqual(self.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                     "DATABASE() AND table_name LIKE '%backup%'"), "1")

        self.start_and_stop()
        lines = self.last_setup_lines()
        self.assertTrue(any(line.startswith("Going to destroy tables because of previous fail:") for line in lines),
                        lines)
        self.assertEqual([line for line in lines if line.startswith("Processing log in ETL:")],
                         ["Processing log in ETL:" + name for name in REPLAYED])
        self.assertEqual(lines[-1], "Finished successfully.")
        self.assert_upgraded(records, stored, highest)


if __name__ == "__main__":
    unittest.main()
