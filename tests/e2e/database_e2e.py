#!/usr/bin/env python3
"""End-to-end tests of hubcore's database module: the real program with a
start-up configuration that points at the test database (BRIX_TEST_ODBC)
connects, opens its connection pool and stops cleanly, also on a database
that holds a certification authority stored through the security store."""
import os
import re
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hubcore_e2e import HubcoreTest, LINE  # noqa: E402

AUTHORITY_SEEDER = os.environ.get("AUTHORITY_SEEDER", "")


class DatabaseTest(HubcoreTest):
    def setUp(self):
        super().setUp()
        self.password = os.environ["BRIX_TEST_DB_PASSWORD"]

    def test_pool_opens_and_server_stops(self):
        self.start(BRIX_DISABLE_CRASHDUMP="1")
        self.wait_running()
        self.process.send_signal(signal.SIGTERM)
        code, out, err = self.finish()
        self.assertEqual(code, 0, err)
        parsed = []
        for line in self.trace_lines():
            match = LINE.match(line)
            self.assertIsNotNone(match, f"line out of pattern: {line!r}")
            parsed.append((match.group(2), match.group(3)))
        texts = [text for _, text in parsed]
        self.assertIn("Startup configuration builder builds successfully ...", texts)
        self.assertIn("Startup connection pool created ...", texts)
        self.assertLess(texts.index("Startup configuration builder builds successfully ..."),
                        texts.index("Startup connection pool created ..."))
        self.assertFalse(any("Probing database connection failed" in text for text in texts))
        # The connection string carries the password; it never reaches the log or the console.
        for text in texts + [out, err]:
            self.assertNotIn("Pwd=", text)
            if self.password:
                self.assertNotIn(self.password, text)

    def test_starts_on_an_authority_stored_through_the_security_store(self):
        # The seeder takes its mappers from the database builder as the
        # module assembles them: the security store (type 1) stores the
        # authority, the certificate store reads it through type 3.
        self.assertTrue(os.path.isfile(AUTHORITY_SEEDER), "set AUTHORITY_SEEDER to the authority-seeder program")
        connection = re.sub(r"(?i)Database=[^;]*", "Database=" + self.database, os.environ["BRIX_TEST_ODBC"])
        seeded = subprocess.run([AUTHORITY_SEEDER, connection], capture_output=True, text=True)
        self.assertEqual(seeded.returncode, 0, seeded.stdout + seeded.stderr)
        self.assertRegex(seeded.stdout, r"stored [0-9a-f-]{36}\n")
        self.assertRegex(seeded.stdout, r"store holds \d+ certificates, 1 the stored one")
        self.assertIn("CN=E2E Root\t0\n",
                      self.sql("SELECT authority_subject, removed FROM tbl_certification_authorities"))

        self.start(BRIX_DISABLE_CRASHDUMP="1")
        self.wait_running()
        self.process.send_signal(signal.SIGTERM)
        code, out, err = self.finish()
        self.assertEqual(code, 0, err)
        lines = self.trace_lines()
        self.assertIn("Startup connection pool created ...", [LINE.match(line).group(3) for line in lines])
        for line in lines + [out, err]:
            self.assertNotIn("CertStoreReadMapperAdapter: Failed to fill", line)


if __name__ == "__main__":
    unittest.main()
