#!/usr/bin/env python3
"""End-to-end test of hubcore's database module: the real program with a
start-up configuration that points at the test database (BRIX_TEST_ODBC)
connects, opens its connection pool and stops cleanly."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hubcore_e2e import HubcoreTest, LINE  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
