#!/usr/bin/env python3
"""End-to-end tests of the hubcore program: start the real binary with an
install configuration at its fixed path, drive it with signals and check its
console texts, exit codes and files."""
import http.client
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

DBINSTALL = os.environ.get("BRIX_DBINSTALL", "")
AGENT_PROBE = os.environ.get("AGENT_PROBE", "")
ENROLMENT_PROBE = os.environ.get("ENROLMENT_PROBE", "")
LOGIN_PROBE = os.environ.get("LOGIN_PROBE", "")

CONFIG_DIR = "/etc/opt/varn/Telvane/Server"
CONFIG_FILE = os.path.join(CONFIG_DIR, "config.cfg")
# The installation names the project's one scramble key table.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "pki", "crypto", "data",
                       "ScrambleKeyTable.txt"), encoding="ascii") as table_file:
    SCRAMBLE_KEY_TABLE = "".join(table_file.read().split())
# The signed stand-in module files of the build, with the public root key and
# the signer name an installation names.
SIGNED_MODULES = os.environ.get("BRIX_SIGNED_MODULES", "")
# The build's language package, which an installation keeps in its
# program-data directory's "Localization".
LANGDATA = os.environ.get("BRIX_LANGDATA", "")
LOADED_MODULES = "Loaded Varn modules: 1=2.0.35,18=11.3.1,46=1.0.4,25=4.2.0,40=7.1.0"
RUNNING = "Running ... Press Ctrl+C to exit.\n"
ORDERLY_OUTPUT = "Loading ... OK\nStarting ... OK\n" + RUNNING + "Stopping ... OK\nExiting ...\n"
LINE = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (debug|info|warning|error|critical): (\S+) "
                  r"\[Thread \d+\]: \[[^\]]*\] (.*)$")
INVALID_STARTUP = ("Invalid startup configuration. Cannot read input file or settings are incorrect."
                   "The expected filename was:")


def read_until_running(process):
    """Reads the program's output up to its running line; answers what it
    read and whether the running line came before the program ended."""
    seen = ""
    for line in process.stdout:
        seen += line
        if line.endswith(RUNNING):
            return seen, True
    return seen, False


def signer_name():
    with open(os.path.join(SIGNED_MODULES, "signer.txt"), encoding="utf-8") as signer:
        return signer.read()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def varint(value):
    out = b""
    while True:
        low = value & 0x7F
        value >>= 7
        if value:
            out += bytes([low | 0x80])
        else:
            return out + bytes([low])


def agent_port_settings(port):
    """The settings encoding that sets the network settings' agent port."""
    network = b"\x08" + varint(port)
    return (b"\x0a" + varint(len(network)) + network).hex().upper()


class HubcoreTest(unittest.TestCase):
    binary = os.environ.get("HUBCORE", "")

    def setUp(self):
        self.assertTrue(os.path.isfile(self.binary), "set HUBCORE to the hubcore program")
        self.root = tempfile.mkdtemp(prefix="brix-hubcore-e2e-")
        self.dirs = {name: os.path.join(self.root, name) + "/" for name in ("etc", "data", "logs", "lib")}
        for directory in self.dirs.values():
            os.makedirs(directory)
        self.assertTrue(os.path.isfile(os.path.join(SIGNED_MODULES, "root.pub")),
                        "set BRIX_SIGNED_MODULES to the signed module files of the build")
        self.modules = os.path.join(self.dirs["data"], "Modules")
        shutil.copytree(os.path.join(SIGNED_MODULES, "Modules"), self.modules)
        self.assertTrue(os.path.isfile(LANGDATA), "set BRIX_LANGDATA to the language package of the build")
        self.localization = os.path.join(self.dirs["data"], "Localization")
        os.makedirs(self.localization)
        shutil.copy2(LANGDATA, self.localization)
        # Keep an install configuration that was there before (the run
        # command's) and put it back afterwards.
        self.saved = None
        if os.path.exists(CONFIG_FILE):
            self.saved = os.path.join(self.root, "saved-config.cfg")
            shutil.copy2(CONFIG_FILE, self.saved)
        self.write_install_config()
        self.process = None
        self.database = None
        self.prepare_database()

    def prepare_database(self):
        """Gives the test a scratch database of its own on the test server,
        made by brix-dbinstall, and a start-up configuration naming it."""
        for name in ("BRIX_TEST_ODBC", "BRIX_TEST_DB_SOCKET", "BRIX_TEST_DB_USER", "BRIX_TEST_DB_PASSWORD"):
            self.assertTrue(os.environ.get(name), f"{name} is not set: run through scripts/test.sh")
        self.assertTrue(os.path.isfile(DBINSTALL), "set BRIX_DBINSTALL to the brix-dbinstall program")
        self.database = "brixe2e_" + uuid.uuid4().hex[:12]
        self.sql(f"CREATE DATABASE {self.database} CHARACTER SET utf8mb4", database="")
        connection = re.sub(r"(?i)Database=[^;]*", "Database=" + self.database, os.environ["BRIX_TEST_ODBC"])
        self.write_startup_config(f"DatabaseType = MySqlOdbc\nDatabaseConnectionString = {connection}\n")
        self.install()
        # The agent endpoint listens on a port of the test's own, never the
        # default one.
        self.agent_port = free_port()
        self.store_settings(agent_port_settings(self.agent_port))

    def mariadb_client(self, database=None):
        """The mariadb client's command on the test server, tab-separated
        output without headers, and its environment."""
        env = dict(os.environ, MYSQL_PWD=os.environ["BRIX_TEST_DB_PASSWORD"])
        command = ["mariadb", "--no-defaults", "--socket=" + os.environ["BRIX_TEST_DB_SOCKET"],
                   "-u" + os.environ["BRIX_TEST_DB_USER"], "-N", "-B"]
        if database is None:
            command.append(self.database)
        return command, env

    def sql(self, statement, database=None):
        """Runs a statement with the mariadb client; answers its tab-separated output."""
        command, env = self.mariadb_client(database)
        result = subprocess.run(command + ["-e", statement], env=env, capture_output=True, text=True, check=True)
        return result.stdout

    def install(self):
        result = subprocess.run([DBINSTALL, "--startup-configuration",
                                 os.path.join(self.dirs["etc"], "StartupConfiguration.ini")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(os.environ["BRIX_TEST_DB_PASSWORD"], result.stdout + result.stderr)

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.saved:
            shutil.copy2(self.saved, CONFIG_FILE)
        elif os.path.exists(CONFIG_FILE):
            os.remove(CONFIG_FILE)
        shutil.rmtree(self.root, ignore_errors=True)
        if self.database:
            self.sql(f"DROP DATABASE IF EXISTS {self.database}", database="")

    def write_install_config(self, instance_id=None, omit=()):
        values = {
            "ProgramConfigDir": self.dirs["etc"], "ProgramDataDir": self.dirs["data"],
            "ProgramLogsDir": self.dirs["logs"], "ProgramLibsDir": self.dirs["lib"],
            "ProductName": "Server", "ProductType": "Telvane", "ProductVersion": "13.1.550.0",
            "ProductInstanceID": instance_id or str(uuid.uuid4()), "Locale": "en_US",
            "ScrambleKeyTable": SCRAMBLE_KEY_TABLE,
            "ModuleRootKeyFile": os.path.join(SIGNED_MODULES, "root.pub"),
            "ModuleSignerName": signer_name(),
        }
        os.makedirs(CONFIG_DIR, exist_ok=True)
        with open(CONFIG_FILE, "w", encoding="utf-8") as out:
            for key, value in values.items():
                if key not in omit:
                    out.write(f"{key} = {value}\n")

    def write_startup_config(self, text):
        with open(os.path.join(self.dirs["etc"], "StartupConfiguration.ini"), "w", encoding="utf-8") as out:
            out.write(text)

    def start(self, binary=None, **environment):
        env = dict(os.environ)
        env.pop("QUOR_PROMETHEUS_PORT", None)
        env.pop("BRIX_DISABLE_CRASHDUMP", None)
        env.update(environment)
        self.process = subprocess.Popen([binary or self.binary], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env, text=True)
        return self.process

    def wait_running(self):
        seen, running = read_until_running(self.process)
        if not running:
            self.fail("hubcore ended before running: " + seen + self.process.stderr.read())
        return seen

    def finish(self, timeout=30):
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err

    def stop(self, number=signal.SIGTERM):
        """Stops the running server with the signal, checks that it exits
        with 0 and answers its standard output and error."""
        self.process.send_signal(number)
        code, out, err = self.finish()
        self.assertEqual(code, 0, err)
        return out, err

    def trace_lines(self):
        with open(os.path.join(self.dirs["logs"], "trace.log"), encoding="utf-8") as log:
            return [line.rstrip("\n") for line in log]

    def run_to_failure(self):
        self.start(BRIX_DISABLE_CRASHDUMP="1")
        return self.finish()

    # --- orderly runs -----------------------------------------------------

    def test_runs_serves_metrics_and_stops_on_sigterm(self):
        # Information level stored (the installed default is warning), so
        # the kernel's information lines reach the log.
        self.store_settings("4A02080052020803")
        port = free_port()
        self.start(QUOR_PROMETHEUS_PORT=str(port))
        head = self.wait_running()
        self.assertEqual(head, "Loading ... OK\nStarting ... OK\n" + RUNNING)

        # SIGUSR1 changes nothing.
        self.process.send_signal(signal.SIGUSR1)
        time.sleep(0.5)
        self.assertIsNone(self.process.poll())

        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("GET", "/metrics")
        response = connection.getresponse()
        self.assertEqual(response.status, 200)
        self.assertTrue(response.getheader("Content-Type").startswith("text/plain"))
        response.read()
        connection.close()

        logs = self.dirs["logs"]
        self.assertTrue(os.path.isfile(os.path.join(logs, "ConsoleApi", "consoleapi.log")))
        dumps = os.path.join(self.dirs["data"], "Dumps")
        for directory in (dumps, os.path.join(dumps, "Local")):
            self.assertEqual(stat.S_IMODE(os.stat(directory).st_mode), 0o700, directory)
        # The status page is written in the background, at most once per 20 seconds.
        status_page = os.path.join(logs, "status.html")
        deadline = time.monotonic() + 45
        while not os.path.isfile(status_page) and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertTrue(os.path.isfile(status_page), "status.html was not written")
        with open(status_page, encoding="utf-8", errors="replace") as page:
            self.assertIn("Product install configuration:", page.read())

        out, err = self.stop()
        self.assertEqual(out, "Stopping ... OK\nExiting ...\n")
        self.assertEqual(err, "")

        lines = self.trace_lines()
        parsed = []
        for line in lines:
            match = LINE.match(line)
            self.assertIsNotNone(match, f"line out of pattern: {line!r}")
            parsed.append((match.group(2), match.group(3)))
        for expected in [("Service", "Kernel started"), ("Service", "Termination request was received"),
                         ("Service", "Preparing to stop"), ("Service", "Kernel stopped all modules")]:
            self.assertIn(expected, parsed)
        order = [parsed.index(("Service", text)) for text in
                 ("Kernel started", "Termination request was received", "Preparing to stop",
                  "Kernel stopped all modules")]
        self.assertEqual(order, sorted(order))
        self.assertIn(("Common", f"CPrometheusMetricsServer: Starting server on port {port}"), parsed)
        self.assertIn(("Common", "Skipping crash dumps sending (disabled in configuration)"), parsed)
        self.assertIn(("Common", LOADED_MODULES), parsed)
        texts = [text for _, text in parsed]
        for module in ("CGroupevalModule", "CServerStaticGroupsModule"):
            for step in ("Initializing module ", "Starting module ", "Stopping module: "):
                self.assertIn(step + module, texts)
        # The connection string carries the password; it never reaches the log.
        self.assertFalse(any("Pwd=" in text for _, text in parsed))

    def test_sigint_and_sigquit_stop_in_order(self):
        for number in (signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=number):
                self.start()
                self.wait_running()
                out, _ = self.stop(number)
                self.assertEqual(out, "Stopping ... OK\nExiting ...\n")

    def wait_signal_blocked(self, number, timeout=10):
        # The program blocks the termination signals before any library
        # initialises; loading the shared libraries comes first and takes a
        # while on a busy machine.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(f"/proc/{self.process.pid}/status", encoding="utf-8") as status:
                for line in status:
                    if line.startswith("SigBlk:") and int(line.split()[1], 16) & (1 << (number - 1)):
                        return
            time.sleep(0.001)
        self.fail(f"hubcore did not block signal {number}")

    def test_termination_during_start_up_is_acted_on_once_running(self):
        self.start()
        # Once blocked, the signal waits pending through the start-up until
        # the service waits for it.
        self.wait_signal_blocked(signal.SIGTERM)
        out, _ = self.stop()
        self.assertEqual(out, ORDERLY_OUTPUT)

    # --- failures ---------------------------------------------------------

    def test_missing_startup_configuration(self):
        os.remove(os.path.join(self.dirs["etc"], "StartupConfiguration.ini"))
        code, out, err = self.run_to_failure()
        self.assertEqual(code, 70)
        self.assertEqual(out, "Loading ... ")
        path = self.dirs["etc"] + "StartupConfiguration.ini"
        self.assertEqual(err, "Service run-time failed with: " + INVALID_STARTUP + path + "\n")
        self.assertNotIn("Preparing to stop", "\n".join(self.trace_lines()))

    def test_broken_startup_configuration(self):
        cases = [
            ("DatabaseType = MySqlOdbc\n[Database]\nDatabaseConnectionString = DSN=x\n",
             "Bad format in stream in line 2 ."),
            ("DatabaseType = Oracle\nDatabaseConnectionString = DSN=x\n",
             "Enums doesn't contain this value 'Oracle'  "),
            ("DatabaseType = MySqlOdbc\n", INVALID_STARTUP + self.dirs["etc"] + "StartupConfiguration.ini"),
        ]
        for text, reason in cases:
            with self.subTest(text=text):
                self.write_startup_config(text)
                code, out, err = self.run_to_failure()
                self.assertEqual(code, 70)
                self.assertEqual(err, "Service run-time failed with: " + reason + "\n")

    def test_missing_install_configuration(self):
        os.remove(CONFIG_FILE)
        code, out, err = self.run_to_failure()
        self.assertEqual(code, 70)
        self.assertEqual(out, "")
        # Every entry is missing; the first in name order is reported.
        self.assertEqual(err, "Service run-time failed with: Missing value for: ProductInstanceID in configuration file\n")

    def test_invalid_install_configuration(self):
        cases = [
            ({"instance_id": "not-a-uuid"},
             "Service run-time failed with: Invalid install configuration product instance id: not-a-uuid\n"),
            ({"omit": ("ProgramLogsDir",)},
             "Service run-time failed with: Missing value for: ProgramLogsDir in configuration file\n"),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                self.write_install_config(**arguments)
                code, out, err = self.run_to_failure()
                self.assertEqual(code, 70)
                self.assertEqual(err, expected)

    def test_failed_start_stops_the_started_modules_and_exits_with_70(self):
        # The server program with a module after the database module whose
        # start fails.
        binary = os.environ.get("HUBCORE_FAILING_START", "")
        self.assertTrue(os.path.isfile(binary), "set HUBCORE_FAILING_START to the hubcore-failing-start program")
        self.start(binary=binary, BRIX_DISABLE_CRASHDUMP="1")
        code, out, err = self.finish()
        self.assertEqual(code, 70, err)
        self.assertEqual(out, "Loading ... OK\nStarting ... ")
        self.assertEqual(err, "Service run-time failed with: Kernel start sequence failed\n")

        parsed = [(match.group(1), match.group(2), match.group(3))
                  for match in map(LINE.match, self.trace_lines()) if match]
        texts = [text for _, _, text in parsed]
        self.assertIn(("error", "Service",
                       "Kernel start : Last starting module failed with : The failing module refuses to start"),
                      parsed)
        self.assertNotIn("Kernel started", texts)
        # The module started before the failing one is prepared to stop and
        # stopped; the failing one never started and is not asked.
        for text in ("Preparing to stop", "Preparing to stop module: CDatabaseModule",
                     "Stopping module: CDatabaseModule", "Kernel stopped all modules"):
            self.assertIn(text, texts)
        self.assertNotIn("Stopping module: CFailingStartModule", texts)
        self.assertNotIn("Preparing to stop module: CFailingStartModule", texts)
        self.assertLess(texts.index("Kernel start : Last starting module failed with : "
                                    "The failing module refuses to start"), texts.index("Preparing to stop"))
        self.assertIn(("error", "Service", "Service run-time failed with: Kernel start sequence failed"), parsed)

    def test_missing_or_refused_module_files_exit_with_70(self):
        translator = os.path.join(self.modules, "18", "zq000_64.dat")
        refused = os.path.join(SIGNED_MODULES, "refused")
        cases = [
            ("no module files", None, "ModuleManager: Unable to load Loader."),
            ("another signer", "other-signer.dat",
             "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"),
            ("an untrusted root", "stranger.dat",
             "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"),
            ("a wrong CRC", "bad-crc.dat",
             "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"),
        ]
        for name, replacement, reason in cases:
            with self.subTest(case=name):
                shutil.rmtree(self.modules, ignore_errors=True)
                if replacement:
                    shutil.copytree(os.path.join(SIGNED_MODULES, "Modules"), self.modules)
                    shutil.copyfile(os.path.join(refused, replacement), translator)
                code, out, err = self.run_to_failure()
                self.assertEqual(code, 70, err)
                self.assertEqual(out, "Loading ... ")
                self.assertEqual(err, "Service run-time failed with: " + reason + "\n")
                self.assertNotIn(LOADED_MODULES, "\n".join(self.trace_lines()))

    def test_missing_or_broken_language_package_exits_with_70(self):
        package = os.path.join(self.localization, "LangData.dat")
        cases = [
            ("no package", None, "U_MISSING_RESOURCE_ERROR"),
            ("a broken package", b"not a package", "U_MISSING_RESOURCE_ERROR"),
        ]
        for name, content, error in cases:
            with self.subTest(case=name):
                os.remove(package) if os.path.exists(package) else None
                if content is not None:
                    with open(package, "wb") as out:
                        out.write(content)
                code, out, err = self.run_to_failure()
                self.assertEqual(code, 70, err)
                self.assertEqual(out, "Loading ... ")
                self.assertEqual(err, "Service run-time failed with: TranslatorResource: Failed to load localization "
                                      "data with error: " + error + ". \n")
                self.assertNotIn("CTranslatorModule: Module successfully initialized", "\n".join(self.trace_lines()))

    def test_translator_is_the_first_module(self):
        self.start()
        self.wait_running()
        self.stop()
        texts = [match.group(3) for match in map(LINE.match, self.trace_lines()) if match]
        self.assertIn("CTranslatorModule: Module successfully initialized", texts)
        registering = texts.index("CTranslatorModule: Registering translator resource")
        others = [i for i, text in enumerate(texts) if "CDatabaseModule" in text]
        self.assertTrue(others and registering < min(others), texts)

    # --- stored settings --------------------------------------------------

    def store_settings(self, hex_encoding):
        """Merges the given message encoding into the stored server settings
        (a later field replaces an earlier one), keeping the server
        certificate that the installation made."""
        self.sql("UPDATE tbl_key_value_pairs SET pair_value = CONCAT(pair_value, UNHEX('" + hex_encoding +
                 "')) WHERE pair_key = 'server_settings'")

    def debug_lines_after_a_run(self):
        """Runs the server, stops it and answers its debug lines; the stop
        writes them when the stored level allows."""
        self.start(BRIX_DISABLE_CRASHDUMP="1")
        self.wait_running()
        self.stop()
        return [line for line in self.trace_lines() if " debug: " in line]

    def test_stored_trace_level_is_applied(self):
        # The installed settings: warning, so the stop writes no debug line.
        self.assertEqual(self.sql("SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'"),
                         "1\n")
        self.assertEqual(self.debug_lines_after_a_run(), [])
        # Telemetry off and debug level.
        self.store_settings("4A02080052020802")
        os.remove(os.path.join(self.dirs["logs"], "trace.log"))
        self.assertTrue(any("Prepare to stop module:" in line for line in self.debug_lines_after_a_run()))

    def test_trace_all_file_forces_the_most_detailed_level(self):
        # Telemetry off and error level stored; the file wins.
        self.store_settings("4A02080052020805")
        with open(os.path.join(self.dirs["logs"], "traceAll.txt"), "w", encoding="ascii"):
            pass
        self.assertTrue(any("Prepare to stop module:" in line for line in self.debug_lines_after_a_run()))

    def test_server_without_stored_settings_does_not_start(self):
        self.sql("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'")
        code, out, err = self.run_to_failure()
        self.assertNotEqual(code, 0)
        self.assertNotIn(RUNNING, out)
        self.assertIn("Server settings in DB are empty.", err + out + "\n".join(self.trace_lines()))

    # --- agent endpoint ---------------------------------------------------

    def test_agent_port_answers_the_health_check_without_a_certificate(self):
        certificates = os.path.join(self.dirs["data"], "Certificates")
        for name in ("ServerAuthority.p12", "ServerAuthority.pass"):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(certificates, name)).st_mode), 0o600, name)
        authority, _ = self.installed_authority()
        self.assertTrue(os.path.isfile(AGENT_PROBE), "set AGENT_PROBE to the agent-healthcheck-probe program")
        self.start()
        self.wait_running()
        probe = subprocess.run([AGENT_PROBE, f"127.0.0.1:{self.agent_port}", authority],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.returncode, 0, probe.stdout + probe.stderr)
        self.assertEqual(probe.stdout, "0 \n")
        self.stop()

    def test_agent_without_a_certificate_enrols_on_the_agent_port(self):
        # The server announces the new computer to the groups, which this
        # server does not run yet: the agent waits for its computer, and its
        # repeated enrolment gets the same answer.
        authority, _ = self.installed_authority()
        self.assertTrue(os.path.isfile(ENROLMENT_PROBE), "set ENROLMENT_PROBE to the agent-enrolment-probe program")
        self.start()
        self.wait_running()
        probe = subprocess.run([ENROLMENT_PROBE, f"127.0.0.1:{self.agent_port}", authority,
                                "8c000000-0000-4000-8000-0000000000e2"],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.returncode, 0, probe.stdout + probe.stderr)
        # Salt of 16 bytes; FAILURE (2) with DEVICE_REGISTRATION_PENDING (5).
        self.assertEqual(probe.stdout, "salt 16\n0 2 5\nsame\n")
        self.stop()

    def seed_computer(self, uuid_text, name):
        """Places a computer in the root static group "All", as the groups
        would for a computer that may enrol; this server runs no groups
        module yet."""
        computer = "UNHEX('" + uuid_text.replace("-", "") + "')"
        root = "UNHEX('00000000000000007001000000000001')"
        self.sql("INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, computer_name, "
                 f"computer_comment, muted, removed, computer_type) VALUES (10001, {computer}, 1, {root}, "
                 f"'{name}', '', 0, 0, 0); "
                 "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
                 f"group_uuid) VALUES (10001, {computer}, 11, 0, 1, {root}); "
                 f"INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (10001, {computer})")

    def test_enrolled_agent_logs_in_and_publishes_under_its_session_token(self):
        # The agent enrols without a certificate, logs in with one of the
        # installed authority (initiate, execute, submit, session token) and
        # publishes an event log under its token, which replication resolves
        # through the authentication module into the log queue; a token the
        # server never issued, and then the agent's own token revoked and
        # expired while the server was stopped, get the replication's token
        # errors.
        self.assertTrue(os.path.isfile(LOGIN_PROBE), "set LOGIN_PROBE to the agent-login-probe program")
        certificates = os.path.join(self.dirs["data"], "Certificates")
        pkcs12 = os.path.join(certificates, "ServerAuthority.p12")
        pass_file = os.path.join(certificates, "ServerAuthority.pass")
        authority = os.path.join(self.root, "authority.pem")
        authority_key = os.path.join(self.root, "authority.key")
        self.openssl("pkcs12", "-in", pkcs12, "-passin", "file:" + pass_file, "-nokeys", "-out", authority)
        self.openssl("pkcs12", "-in", pkcs12, "-passin", "file:" + pass_file, "-nocerts", "-nodes", "-out",
                     authority_key)
        certificate, key = self.make_agent_certificate("login-agent", authority, authority_key)
        device = "8c000000-0000-4000-8000-0000000000e3"
        token_file = os.path.join(self.root, "session-token")
        self.seed_computer(device, "e2e-login-agent")
        arguments = [f"127.0.0.1:{self.agent_port}", authority, certificate, key, device, token_file]

        def run(*extra):
            self.start()
            self.wait_running()
            probe = subprocess.run([LOGIN_PROBE, *extra, *arguments], capture_output=True, text=True, timeout=120)
            self.process.send_signal(signal.SIGTERM)
            code, _, err = self.finish()
            self.assertEqual(code, 0, err)
            problems = "\n".join(line for line in self.trace_lines() if " error: " in line or " warning: " in line)
            self.assertEqual(probe.returncode, 0, probe.stdout + probe.stderr + problems)
            return probe.stdout, problems

        out, problems = run()
        # SUCCESS (1) of the enrolment; OK (0), with no token status, for the
        # valid token, then AUTHENTICATION_FAILURE (1) with TOKEN_INVALID.
        self.assertEqual(out, "enrol 0 1\nlogin ok\npublish 0 0 STATUS_UNSPECIFIED\npublish 0 1 TOKEN_INVALID\n",
                         problems)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM tbl_log_queue").strip(), "1")
        # The stored token changed while the server is stopped: the register
        # reads it afresh at the next start.
        for change, status in (("is_revoked = 1", "TOKEN_REVOKED"),
                               ("is_revoked = 0, expiration_date = UTC_TIMESTAMP() - INTERVAL 1 SECOND",
                                "TOKEN_EXPIRED")):
            with self.subTest(status=status):
                self.sql("UPDATE tbl_authentication_session_token SET " + change)
                out, problems = run("--publish")
                self.assertEqual(out, f"publish 0 1 {status}\n", problems)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM tbl_log_queue").strip(), "1")
        # The token's bytes never reach the trace log.
        with open(token_file, "rb") as kept:
            token = kept.read()
        self.assertTrue(token)
        with open(os.path.join(self.dirs["logs"], "trace.log"), "rb") as log:
            self.assertNotIn(token, log.read())

    def openssl(self, *arguments):
        subprocess.run(["openssl", *arguments], check=True, capture_output=True)

    def installed_authority(self, with_key=False):
        """The installer's authority out of its PKCS#12 file, opened with the
        pass phrase of its owner-only file: answers the paths of its PEM
        certificate and, when asked, of its key (None otherwise)."""
        certificates = os.path.join(self.dirs["data"], "Certificates")
        pkcs12 = os.path.join(certificates, "ServerAuthority.p12")
        passin = "file:" + os.path.join(certificates, "ServerAuthority.pass")
        authority = os.path.join(self.root, "authority.pem")
        self.openssl("pkcs12", "-in", pkcs12, "-passin", passin, "-nokeys", "-out", authority)
        if not with_key:
            return authority, None
        key = os.path.join(self.root, "authority.key")
        self.openssl("pkcs12", "-in", pkcs12, "-passin", passin, "-nocerts", "-nodes", "-out", key)
        return authority, key

    def make_agent_certificate(self, name, authority_pem, authority_key):
        """An agent certificate and its key signed by the given authority;
        answers the certificate's and the key's paths."""
        key = os.path.join(self.root, name + ".key")
        request = os.path.join(self.root, name + ".csr")
        certificate = os.path.join(self.root, name + ".pem")
        extensions = os.path.join(self.root, name + ".ext")
        with open(extensions, "w", encoding="ascii") as out:
            out.write("basicConstraints=critical,CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "subjectAltName=DNS:localhost,IP:127.0.0.1\n")
        self.openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
                     "/CN=e2e agent " + name, "-out", request)
        self.openssl("x509", "-req", "-in", request, "-CA", authority_pem, "-CAkey", authority_key,
                     "-set_serial", str(int(uuid.uuid4().hex[:16], 16)), "-days", "30", "-sha256",
                     "-extfile", extensions, "-out", certificate)
        return certificate, key

    def probe_agent(self, authority, certificate, key):
        probe = subprocess.run([AGENT_PROBE, f"127.0.0.1:{self.agent_port}", authority, certificate, key],
                               capture_output=True, text=True, timeout=90)
        return probe.returncode, probe.stdout + probe.stderr

    def test_agent_port_admits_agents_of_the_installed_authority_only(self):
        self.assertTrue(os.path.isfile(AGENT_PROBE), "set AGENT_PROBE to the agent-healthcheck-probe program")
        certificates = os.path.join(self.dirs["data"], "Certificates")
        pkcs12 = os.path.join(certificates, "ServerAuthority.p12")
        pass_file = os.path.join(certificates, "ServerAuthority.pass")
        # The installer's authority signs the test's agent, with the pass
        # phrase read from its owner-only file.
        authority, authority_key = self.installed_authority(with_key=True)
        agent = self.make_agent_certificate("agent", authority, authority_key)
        foreign_ca = os.path.join(self.root, "foreign-ca.pem")
        foreign_ca_key = os.path.join(self.root, "foreign-ca.key")
        self.openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", foreign_ca_key, "-subj",
                     "/CN=Foreign e2e authority", "-days", "30", "-out", foreign_ca)
        stranger = self.make_agent_certificate("stranger", foreign_ca, foreign_ca_key)
        # The server stores the authority as the built-in system user, whose
        # account its first start makes on the freshly installed database.
        for run in ("first start", "restart"):
            with self.subTest(run=run):
                self.start()
                self.wait_running()
                code, out = self.probe_agent(authority, *agent)
                self.assertEqual(code, 0, out)
                self.assertEqual(out, "0 \n0 \n")
                code, out = self.probe_agent(authority, *stranger)
                self.assertNotEqual(code, 0, out)
                self.assertTrue(out.startswith("14 "), out)
                self.stop()
                # The authority is stored once, its PKCS#12 file is gone and
                # its pass phrase stays in its owner-only file.
                self.assertEqual(self.sql("SELECT COUNT(*) FROM tbl_certification_authorities").strip(), "1")
                self.assertFalse(os.path.exists(pkcs12))
                self.assertEqual(stat.S_IMODE(os.stat(pass_file).st_mode), 0o600)
                with open(pass_file, encoding="ascii") as secret:
                    phrase = secret.read()
                self.assertNotIn(phrase, "\n".join(self.trace_lines()))

    # --- crash dumps ------------------------------------------------------

    def test_crash_dump_written_unless_disabled(self):
        local = os.path.join(self.dirs["data"], "Dumps", "Local")
        for disabled in (False, True):
            with self.subTest(disabled=disabled):
                for name in os.listdir(local) if os.path.isdir(local) else []:
                    os.remove(os.path.join(local, name))
                self.start(**({"BRIX_DISABLE_CRASHDUMP": ""} if disabled else {}))
                self.wait_running()
                self.process.send_signal(signal.SIGSEGV)
                code, out, _ = self.finish()
                dumps = os.listdir(local)
                if disabled:
                    # Without the dump writer the framework's own handler
                    # ends the process.
                    self.assertIn(code, (-signal.SIGSEGV, -signal.SIGABRT))
                    self.assertEqual(dumps, [])
                else:
                    self.assertEqual(code, -signal.SIGSEGV)
                    self.assertEqual(len(dumps), 1, dumps)
                    created = "Created mini-dump: " + os.path.join(local, dumps[0])
                    self.assertIn(created, out if isinstance(out, str) else out.decode())
                    with open(os.path.join(local, dumps[0]), "rb") as dump:
                        data = dump.read()
                    self.assertTrue(data.startswith(b"MDMP"))
                    self.assertIn(b"BRIX_MINIDUMP=1\nBuildVersion=13.1.550.0\n", data)
                    # The exception stream, the first in the directory, holds the signal.
                    directory = int.from_bytes(data[12:16], "little")
                    exception = int.from_bytes(data[directory + 8:directory + 12], "little")
                    self.assertEqual(int.from_bytes(data[exception + 8:exception + 12], "little"), 11)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
