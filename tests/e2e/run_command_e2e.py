#!/usr/bin/env python3
"""End-to-end tests of the run command's server start (scripts/serve.sh, what
scripts/run.sh runs after set-up and build): its local database keeps what the
server stored across Ctrl+C and a rerun, and a database of the user's own,
named by a start-up configuration or BRIX_DB_CONNECTION, starts no local one.
Every test uses a state directory of its own (BRIX_STATE_DIR), never ./var/."""
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hubcore_e2e import CONFIG_FILE, read_until_running  # noqa: E402

SERVE = os.environ.get("BRIX_SERVE", "")
LOCALDB = os.path.join(os.path.dirname(SERVE), "localdb.sh")
MARKER = "e2e_written_before_the_stop"


class RunCommandTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(SERVE), "set BRIX_SERVE to scripts/serve.sh")
        self.assertTrue(os.environ.get("BRIX_BUILD_DIR"), "set BRIX_BUILD_DIR to the build directory")
        self.state = tempfile.mkdtemp(prefix="brix-run-e2e-")
        self.saved = None
        if os.path.exists(CONFIG_FILE):
            self.saved = os.path.join(self.state, "saved-config.cfg")
            shutil.copy2(CONFIG_FILE, self.saved)
        self.process = None
        self.database = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        subprocess.run([LOCALDB, "stop", os.path.join(self.state, "db")], check=False)
        if self.saved:
            shutil.copy2(self.saved, CONFIG_FILE)
        shutil.rmtree(self.state, ignore_errors=True)
        if self.database:
            self.test_server_sql(f"DROP DATABASE IF EXISTS {self.database}")

    # --- helpers ------------------------------------------------------------

    def start(self, *arguments, **environment):
        env = dict(os.environ, BRIX_STATE_DIR=self.state)
        for name in ("BRIX_DB_CONNECTION", "QUOR_PROMETHEUS_PORT"):
            env.pop(name, None)
        env.update(environment)
        # A session of its own, so that Ctrl+C can be sent to the whole group
        # as a terminal sends it.
        self.process = subprocess.Popen([SERVE, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env, text=True, start_new_session=True)
        seen, running = read_until_running(self.process)
        if not running:
            self.fail("the server ended before running: " + seen + self.process.stderr.read())
        return seen

    def interrupt(self):
        """Ctrl+C to the process group; answers the output after the running line."""
        os.killpg(self.process.pid, signal.SIGINT)
        out, err = self.process.communicate(timeout=120)
        self.assertEqual(self.process.returncode, 0, out + err)
        return out + err

    def local_sql(self, statement):
        db = os.path.join(self.state, "db")
        with open(os.path.join(db, "password"), encoding="utf-8") as handle:
            password = handle.read().strip()
        result = subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.path.join(db, "mariadb.sock"),
                                 "-ubrix", "-N", "-B", "-e", statement, "brix"],
                                env=dict(os.environ, MYSQL_PWD=password), capture_output=True, text=True, check=True)
        return result.stdout

    def test_server_sql(self, statement):
        for name in ("BRIX_TEST_DB_SOCKET", "BRIX_TEST_DB_USER", "BRIX_TEST_DB_PASSWORD"):
            self.assertTrue(os.environ.get(name), f"{name} is not set: run through scripts/test.sh")
        result = subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.environ["BRIX_TEST_DB_SOCKET"],
                                 "-u" + os.environ["BRIX_TEST_DB_USER"], "-N", "-B", "-e", statement],
                                env=dict(os.environ, MYSQL_PWD=os.environ["BRIX_TEST_DB_PASSWORD"]),
                                capture_output=True, text=True, check=True)
        return result.stdout

    def local_server_running(self):
        pid_file = os.path.join(self.state, "db", "mariadb.pid")
        if not os.path.exists(pid_file):
            return False
        with open(pid_file, encoding="utf-8") as handle:
            return os.path.exists(f"/proc/{handle.read().strip()}")

    def assert_private(self, path):
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o077, 0, path)

    # --- tests --------------------------------------------------------------

    def test_local_database_keeps_its_data_across_stop_and_rerun(self):
        output = self.start()
        self.assertIn("run: local database in " + os.path.join(self.state, "db"), output)
        records = self.local_sql("SELECT pair_key, HEX(pair_value) FROM tbl_key_value_pairs ORDER BY pair_key")
        self.assertIn("db_schema_code", records)
        self.local_sql(f"INSERT INTO tbl_key_value_pairs (pair_key, pair_value) VALUES ('{MARKER}', 'kept')")
        output += self.interrupt()
        self.assertFalse(self.local_server_running(), "the local database still runs after the stop")
        self.assertTrue(os.path.isdir(os.path.join(self.state, "db", "data")))

        output += self.start()
        self.assertEqual(self.local_sql(f"SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = '{MARKER}'"),
                         "kept\n")
        self.assertEqual(self.local_sql("SELECT pair_key, HEX(pair_value) FROM tbl_key_value_pairs "
                                        f"WHERE pair_key <> '{MARKER}' ORDER BY pair_key"), records)
        output += self.interrupt()
        self.assertFalse(self.local_server_running())

        with open(os.path.join(self.state, "db", "password"), encoding="utf-8") as handle:
            password = handle.read().strip()
        self.assertTrue(password)
        self.assertNotIn(password, output)
        for path in ("db/password", "db/env", "etc/StartupConfiguration.ini"):
            self.assert_private(os.path.join(self.state, path))

    def test_own_database_starts_no_local_one(self):
        connection = os.environ.get("BRIX_TEST_ODBC", "")
        self.assertTrue(connection, "BRIX_TEST_ODBC is not set: run through scripts/test.sh")
        ini = os.path.join(self.state, "own-startup.ini")
        for case in ("environment", "startup configuration"):
            with self.subTest(case):
                self.database = "brixrun_" + uuid.uuid4().hex[:12]
                self.test_server_sql(f"CREATE DATABASE {self.database} CHARACTER SET utf8mb4")
                own = re.sub(r"(?i)Database=[^;]*", "Database=" + self.database, connection)
                if case == "environment":
                    output = self.start(BRIX_DB_CONNECTION=own)
                    self.assertIn("run: database of BRIX_DB_CONNECTION", output)
                else:
                    with open(ini, "w", encoding="utf-8") as out:
                        out.write(f"DatabaseType = MySqlOdbc\nDatabaseConnectionString = {own}\n")
                    output = self.start("--startup-configuration", ini)
                    self.assertIn("run: database of " + ini, output)
                output += self.interrupt()
                self.assertFalse(os.path.exists(os.path.join(self.state, "db")), "a local database was made")
                keys = self.test_server_sql(f"SELECT pair_key FROM {self.database}.tbl_key_value_pairs")
                self.assertIn("db_schema_code", keys)
                self.assertNotIn(os.environ["BRIX_TEST_DB_PASSWORD"], output)
                self.assert_private(os.path.join(self.state, "etc", "StartupConfiguration.ini"))
                self.test_server_sql(f"DROP DATABASE {self.database}")
                self.database = None


if __name__ == "__main__":
    unittest.main()
