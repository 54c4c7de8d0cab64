#!/usr/bin/env python3
"""End-to-end tests of hubcore against a real MariaDB: a database made by
brix-dbinstall lets the server start; the set-up checks the version, writes
its records, repairs on request, changes nothing on a second start and
rebuilds the routines of a database set up by an older program without
losing a row."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hubcore_e2e  # noqa: E402

SETUP = "CDBSetupperBase::PerformUpgradeIfNecessary: "
DBINSTALL = hubcore_e2e.DBINSTALL


# The kernel's test class is reached through its module, so that running this
# file runs only the tests below.
class SchemaSetupTest(hubcore_e2e.HubcoreTest):
    """Every test gets a scratch database made by brix-dbinstall (see the
    base class); install() again leaves an installed database as it is."""

    def records(self):
        rows = self.sql("SELECT pair_key, HEX(pair_value) FROM tbl_key_value_pairs ORDER BY pair_key")
        return dict(line.split("\t") for line in rows.splitlines())

    def start_and_stop(self):
        """Starts hubcore, waits for it to run and stops it with Ctrl+C; answers
        the seconds from process start to the running line."""
        begin = time.monotonic()
        self.start()
        self.wait_running()
        elapsed = time.monotonic() - begin
        self.process.send_signal(signal.SIGINT)
        code, out, err = self.finish(timeout=60)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, "Stopping ... OK\nExiting ...\n")
        return elapsed

    def setup_lines(self):
        return [line.split(SETUP, 1)[1] for line in self.trace_lines() if SETUP in line]

    def test_installed_database_starts_writes_records_and_stays_unchanged(self):
        self.install()
        first = self.start_and_stop()
        records = self.records()
        # The installer's initial server settings, the setupper's records and
        # the secret the authentication module signs ID tokens with.
        self.assertEqual(sorted(records), ["WAWCIJNBTVUVTJ-IDSLYH", "db_readschema", "db_schema_code",
                                           "db_starschema", "db_starschema_prevdb_version", "server_settings"])
        script = subprocess.run([DBINSTALL, "--print-routines", "mysql"], capture_output=True,
                                check=True).stdout
        self.assertEqual(bytes.fromhex(records["db_schema_code"]), script)
        self.assertEqual(bytes.fromhex(records["db_starschema_prevdb_version"]), b"13104")
        self.assertEqual(self.setup_lines(), ["Checking if ETL DB is required", "Clean installation"])
        # The built-in star schema: its document stored, its reporting tables made by the installer.
        starschema = json.loads(bytes.fromhex(records["db_starschema"]))
        self.assertEqual(list(starschema), ["hash", "logs", "static_objects", "tables", "versions"])
        self.assertEqual(len(starschema["tables"]), 125)
        names = ", ".join(f"'{name}'" for name in starschema["tables"])
        self.assertEqual(self.sql("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                                  f"AND table_name IN ({names})").strip(), "125")

        second = self.start_and_stop()
        self.assertEqual(self.records(), records)
        self.assertEqual(self.setup_lines()[-2:], ["Checking if ETL DB is required",
                                                   "Starschema is same. No ETL upgrade required."])
        # Reported by the test run: start-up time against a prepared database.
        print(f"start-up to running: first {first:.2f} s, second {second:.2f} s", file=sys.stderr)

    def test_other_version_is_refused_with_exit_code_70(self):
        self.install()
        self.sql("UPDATE tbl_database_version SET target_version = 13000")
        code, out, err = self.run_to_failure()
        self.assertEqual(code, 70)
        self.assertIn("Database version mismatch, expected 13104 got 13000", err)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key <> 'server_settings'")
                         .strip(), "0")

    def test_repair_mark_rebuilds_the_routines(self):
        self.install()
        self.sql("INSERT INTO tbl_key_value_pairs VALUES ('db_starschema_prevdb_version', 'repair_me')")
        self.sql("DROP PROCEDURE usp_wakeup_get")
        self.start_and_stop()
        self.assertIn("Clean installation with repair before startup! Views and procedures might be missing so "
                      "rebuilding", self.setup_lines())
        self.assertEqual(self.sql("SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = "
                                  "DATABASE() AND ROUTINE_NAME = 'usp_wakeup_get'").strip(), "1")
        self.assertEqual(bytes.fromhex(self.records()["db_starschema_prevdb_version"]), b"13104")

    def row_counts(self):
        tables = self.sql("SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                          "AND table_type = 'BASE TABLE' ORDER BY table_name").split()
        return {table: self.sql(f"SELECT COUNT(*) FROM `{table}`").strip() for table in tables}

    def test_older_records_rebuild_the_routines_and_keep_every_row(self):
        self.install()
        self.start_and_stop()
        # Rows the server and its users stored, and records of an older
        # program: another routine script, another base-schema version.
        self.sql("INSERT INTO tbl_wakeup (`uuid`, `counter`) VALUES (UNHEX('00000000000000007002000000000001'), 7)")
        self.sql("INSERT INTO tbl_key_value_pairs VALUES ('e2e_kept', 'kept value')")
        self.sql("UPDATE tbl_key_value_pairs SET pair_value = 'an older script' WHERE pair_key = 'db_schema_code'")
        self.sql("UPDATE tbl_key_value_pairs SET pair_value = '13000' "
                 "WHERE pair_key = 'db_starschema_prevdb_version'")
        self.sql("DROP PROCEDURE usp_wakeup_get")
        counts = self.row_counts()
        starschema = self.records()["db_starschema"]

        self.start_and_stop()
        self.assertEqual(self.setup_lines()[-4:], ["Checking if ETL DB is required",
                                                   "Going to drop all routines and views and recreate.",
                                                   "Routines and views recreated.", "Finished successfully."])
        self.assertEqual(self.row_counts(), counts)
        self.assertEqual(self.sql("SELECT `counter` FROM tbl_wakeup").strip(), "7")
        records = self.records()
        self.assertEqual(bytes.fromhex(records["e2e_kept"]), b"kept value")
        self.assertEqual(records["db_starschema"], starschema)
        self.assertEqual(bytes.fromhex(records["db_starschema_prevdb_version"]), b"13104")
        script = subprocess.run([DBINSTALL, "--print-routines", "mysql"], capture_output=True,
                                check=True).stdout
        self.assertEqual(bytes.fromhex(records["db_schema_code"]), script)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = "
                                  "DATABASE() AND ROUTINE_NAME = 'usp_wakeup_get'").strip(), "1")


if __name__ == "__main__":
    unittest.main()
