#!/usr/bin/env python3
"""End-to-end tests of hubcore against a real MariaDB: a database made by
brix-dbinstall lets the server start; the set-up checks the version, writes
its records, repairs on request and changes nothing on a second start."""
import os
import re
import signal
import subprocess
import sys
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hubcore_e2e  # noqa: E402

SETUP = "CDBSetupperBase::PerformUpgradeIfNecessary: "
DBINSTALL = os.environ.get("BRIX_DBINSTALL", "")


# The kernel's test class is reached through its module, so that running this
# file runs only the tests below.
class SchemaSetupTest(hubcore_e2e.HubcoreTest):
    def setUp(self):
        for name in ("BRIX_TEST_ODBC", "BRIX_TEST_DB_SOCKET", "BRIX_TEST_DB_USER", "BRIX_TEST_DB_PASSWORD"):
            self.assertTrue(os.environ.get(name), f"{name} is not set: run through scripts/test.sh")
        self.assertTrue(os.path.isfile(DBINSTALL), "set BRIX_DBINSTALL to the brix-dbinstall program")
        super().setUp()
        self.database = "brixe2e_" + uuid.uuid4().hex[:12]
        self.sql(f"CREATE DATABASE {self.database} CHARACTER SET utf8mb4", database="")
        connection = re.sub(r"(?i)Database=[^;]*", "Database=" + self.database, os.environ["BRIX_TEST_ODBC"])
        self.write_startup_config(f"DatabaseType = MySqlOdbc\nDatabaseConnectionString = {connection}\n")

    def tearDown(self):
        super().tearDown()
        self.sql(f"DROP DATABASE IF EXISTS {self.database}", database="")

    def sql(self, statement, database=None):
        """Runs a statement with the mariadb client; answers its tab-separated output."""
        env = dict(os.environ, MYSQL_PWD=os.environ["BRIX_TEST_DB_PASSWORD"])
        command = ["mariadb", "--no-defaults", "--socket=" + os.environ["BRIX_TEST_DB_SOCKET"],
                   "-u" + os.environ["BRIX_TEST_DB_USER"], "-N", "-B", "-e", statement]
        if database is None:
            command.append(self.database)
        result = subprocess.run(command, env=env, capture_output=True, text=True, check=True)
        return result.stdout

    def install(self):
        result = subprocess.run([DBINSTALL, "--startup-configuration",
                                 os.path.join(self.dirs["etc"], "StartupConfiguration.ini")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(os.environ["BRIX_TEST_DB_PASSWORD"], result.stdout + result.stderr)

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
        self.assertEqual(sorted(records), ["db_readschema", "db_schema_code", "db_starschema",
                                           "db_starschema_prevdb_version"])
        script = subprocess.run([DBINSTALL, "--print-routines", "mysql"], capture_output=True,
                                check=True).stdout
        self.assertEqual(bytes.fromhex(records["db_schema_code"]), script)
        self.assertEqual(bytes.fromhex(records["db_starschema_prevdb_version"]), b"13104")
        self.assertEqual(self.setup_lines(), ["Checking if ETL DB is required", "Clean installation"])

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
        self.assertEqual(self.sql("SELECT COUNT(*) FROM tbl_key_value_pairs").strip(), "0")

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


if __name__ == "__main__":
    unittest.main()
