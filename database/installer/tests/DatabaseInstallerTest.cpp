/*
 * Exercises the installer on scratch MySQL databases, partly by calling it in-process and partly
 * by running the built program through a shell. A typical test creates a database under a name of
 * its own, prepares it with plain SQL where an earlier state is needed, installs, and then
 * compares the catalogue and the stored rows with fixed expectations. SQL Server is covered by its
 * generated texts alone, without a server. Many checks rest on exact totals and on version 13104,
 * so they have to move together with the schema.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "database/installer/DatabaseInstaller.h"
#include "database/installer/LogQueueTable.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlTypes.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/TestDatabase.h"

namespace
{
using namespace Brix::Database::Installer;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CScratchDatabase;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryText;
using Brix::Testing::ResultRows;
using ::testing::HasSubstr;
using ::testing::Not;

// Performs one installation over a connection of its own, as the program does. Exceptions of
// InstallDatabase pass through to the caller, which the test of a refused version depends on.
InstallOutcome Install(const std::string& connectionString)
{
    otl_connect db;
    db.rlogon(connectionString.c_str(), 0);
    const auto outcome = InstallDatabase(db, DatabaseType::MySQL);
    db.logoff();
    return outcome;
}

// Puts the query into a scalar subquery and casts it to text, because QueryText returns a string.
// The query must therefore give a single column and at most one row; it need not be a count, as
// the key frame test shows.
int CountOf(const std::string& connectionString, const std::string& sql)
{
    return std::stoi(QueryText(connectionString, "SELECT CAST((" + sql + ") AS CHAR)"));
}

// Counts the functions, procedures and views a script creates, so that the expected total follows
// the script when routines are added. Only statements that start a line count, and other objects,
// such as a temporary table created inside a routine, do not match.
int CreatedObjects(const std::string& script)
{
    static const std::regex create(
        "^CREATE (OR REPLACE )?(ALGORITHM=\\w+ )?(SQL SECURITY \\w+ )?(FUNCTION|PROCEDURE|VIEW) ",
        std::regex::multiline);
    return static_cast<int>(
        std::distance(std::sregex_iterator(script.begin(), script.end(), create), std::sregex_iterator()));
}

TEST(DatabaseInstallerTest, NewDatabaseReceivesTablesSeedRowsRoutinesAndTheVersion)
{
    CScratchDatabase db("brixinst_new");
    const auto& cs = db.ConnectionString();
    {
        // The inner scope ends this connection object before the installation opens another. A
        // database without a version table reads as -1.
        otl_connect probe;
        probe.rlogon(cs.c_str(), 0);
        EXPECT_EQ(ReadInstalledVersion(probe, DatabaseType::MySQL), -1);
    }
    EXPECT_EQ(Install(cs), InstallOutcome::Installed);

    // Only a row with process_finished set marks a completed installation, so the query would find
    // nothing if the installer left the version unfinished.
    EXPECT_EQ(
        QueryText(cs,
                  "SELECT CAST(target_version AS CHAR) FROM tbl_database_version WHERE process_finished "
                  "IS NOT NULL"),
        "13104");
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbl_replication_last_transaction_id"), 1);
    for (const char* table :
         {"tbl_key_value_pairs", "tbl_static_object_changes", "tbl_static_object_ids",
          "tbl_objects_placement", "tbl_replication_local_peer", "tbl_replication_realm_uuid",
          "tbl_replication_log_filter", "tbl_configuration", "tbl_wakeup", "tbl_log_keyframes",
          "tbl_log_snapshot_maxcsn", "tbl_servers", "tbl_log_queue", "tbl_log_kf_per_source", "tbl_changes"})
    {
        // The assertion below reads the same for each table, so the trace is what names the
        // missing one.
        SCOPED_TRACE(table);
        EXPECT_EQ(
            CountOf(cs, std::string("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = "
                                    "DATABASE() AND TABLE_NAME = '") +
                            table + "'"),
            1);
    }
    const int expected = CreatedObjects(Brix::Database::Routines::GetMySqlRoutineScript());
    // Guards the comparison that follows: if the pattern stopped matching the script, an expected
    // total of zero would hide it.
    EXPECT_GT(expected, 30);
    // MySQL lists functions and procedures in one catalogue view and views in another, so the two
    // counts are added before they are compared with the script.
    EXPECT_EQ(
        CountOf(cs, "SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = DATABASE()") +
            CountOf(cs, "SELECT COUNT(*) FROM information_schema.views WHERE TABLE_SCHEMA = DATABASE()"),
        expected);
}

TEST(DatabaseInstallerTest, KeyFrameRowsAreReplacedPerSourceAndLogType)
{
    CScratchDatabase db("brixinst_kf");
    const std::string& cs = db.ConnectionString();
    ASSERT_EQ(Install(cs), InstallOutcome::Installed);
    // The status plans replace a source's key frame of one log type; other
    // sources and log types keep theirs.
    ExecuteOn(cs,
              "REPLACE INTO tbl_log_kf_per_source (SourceUuid_id, keyframe_no, logtype) VALUES (1, 1, 220)");
    ExecuteOn(cs,
              "REPLACE INTO tbl_log_kf_per_source (SourceUuid_id, keyframe_no, logtype) VALUES (1, 1, 106)");
    ExecuteOn(cs,
              "REPLACE INTO tbl_log_kf_per_source (SourceUuid_id, keyframe_no, logtype) VALUES (2, 1, 220)");
    ExecuteOn(cs,
              "REPLACE INTO tbl_log_kf_per_source (SourceUuid_id, keyframe_no, logtype) VALUES (1, 2, 220)");
    // Four REPLACE statements leave three rows: (1, 220), (1, 106) and (2, 220). The last
    // statement hits the existing key of source 1 and log type 220 and replaces key frame 1 by 2.
    // If keyframe_no were part of the unique key, there would be four rows.
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbl_log_kf_per_source"), 3);
    EXPECT_EQ(
        CountOf(cs,
                "SELECT keyframe_no FROM tbl_log_kf_per_source WHERE SourceUuid_id = 1 AND logtype = 220"),
        2);
}

TEST(DatabaseInstallerTest, SecondRunOnlyCreatesWhatIsMissingAndKeepsRows)
{
    CScratchDatabase db("brixinst_again");
    const auto& cs = db.ConnectionString();
    ASSERT_EQ(Install(cs), InstallOutcome::Installed);
    // 41 marks the row, so that a seed row written again by the second run would be noticed by its
    // value here or by the row count below.
    ExecuteOn(cs, "UPDATE tbl_replication_last_transaction_id SET last_transaction_id = 41");
    ExecuteOn(cs, "INSERT INTO tbl_key_value_pairs VALUES ('db_starschema', 'kept')");
    // Settings an administrator stored are not replaced by the initial ones.
    ExecuteOn(cs, "UPDATE tbl_key_value_pairs SET pair_value = 'changed' WHERE pair_key = 'server_settings'");
    // Makes one table missing in a database that is otherwise complete, which is the state the
    // second run has to repair.
    ExecuteOn(cs, "DROP TABLE tbl_wakeup");

    EXPECT_EQ(Install(cs), InstallOutcome::AlreadyInstalled);
    // The second run finds the version already recorded and must not add another row for it.
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbl_database_version"), 1);
    EXPECT_EQ(
        QueryText(cs, "SELECT CAST(last_transaction_id AS CHAR) FROM tbl_replication_last_transaction_id"),
        "41");
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbl_replication_last_transaction_id"), 1);
    EXPECT_EQ(
        QueryText(
            cs, "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = 'db_starschema'"),
        "kept");
    EXPECT_EQ(
        QueryText(
            cs,
            "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'"),
        "changed");
    // The query itself would fail without the table, so a count of zero shows both that it came
    // back and that it is empty.
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbl_wakeup"), 0);

    // A database that lost its settings row gets the initial settings again.
    ExecuteOn(cs, "DELETE FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'");
    // The outcome stays AlreadyInstalled although a row is restored, because it tells about the
    // version and not about whether anything was changed.
    EXPECT_EQ(Install(cs), InstallOutcome::AlreadyInstalled);
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'"), 1);
}

// The reporting tables of the built-in star schema, their indices and the
// dimension tables' seed rows, as "tables/indices/seeds".
std::string StarSchemaState(const std::string& cs)
{
    // The doubled backslash reaches MySQL as a single one and makes the underscore literal; a bare
    // underscore in LIKE would match any character. The two tables named in the list have neither
    // prefix and would be missed by the patterns.
    const std::string starTables =
        "TABLE_SCHEMA = DATABASE() AND (TABLE_NAME LIKE 'tblf\\_%' OR TABLE_NAME LIKE "
        "'tbld\\_%' OR TABLE_NAME IN ('fact_fe_threat_event', 'tbl_computers_aggr'))";
    // Collects one count per dimension table, so "1111" means that each of the four holds exactly
    // one row with skey 0. A lost seed row would show as a 0 in its place.
    std::string seeds;
    for (const char* table : {"tbld_cause", "tbld_threatname", "tbld_remote_host", "tbld_username"})
        seeds +=
            std::to_string(CountOf(cs, std::string("SELECT COUNT(*) FROM ") + table + " WHERE skey = 0"));
    // The statistics view has one row per indexed column, so the distinct pair of table and index
    // name counts an index over several columns once. Primary keys are left out because they come
    // with the table itself.
    return std::to_string(CountOf(cs, "SELECT COUNT(*) FROM information_schema.tables WHERE " + starTables)) +
           "/" +
           std::to_string(
               CountOf(cs,
                       "SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM information_schema.statistics "
                       "WHERE INDEX_NAME <> 'PRIMARY' AND " +
                           starTables)) +
           "/" + seeds;
}

TEST(DatabaseInstallerTest, StarSchemaTablesAreCreatedOnceWithTheirIndicesAndSeedRows)
{
    CScratchDatabase db("brixinst_star");
    const auto& cs = db.ConnectionString();
    ASSERT_EQ(Install(cs), InstallOutcome::Installed);
    // Stands for 125 tables, 175 secondary indices and one seed row in each of the four dimension
    // tables checked. A change to the star-schema document that adds or removes tables or indices
    // changes these numbers.
    EXPECT_EQ(StarSchemaState(cs), "125/175/1111");
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tblf_audit_event"), 0);

    // A second run changes nothing; a table that went missing comes back.
    ExecuteOn(cs, "INSERT INTO tbld_username (skey, UserName, langbits) VALUES (5, 'kept', 1)");
    // This fact table is dropped along with its indices, so the unchanged state afterwards proves
    // that both were created again.
    ExecuteOn(cs, "DROP TABLE tblf_audit_event");
    EXPECT_EQ(Install(cs), InstallOutcome::AlreadyInstalled);
    EXPECT_EQ(StarSchemaState(cs), "125/175/1111");
    // The two rows are the seed row with skey 0 and the row inserted above, so the run neither
    // cleared the table nor seeded it twice.
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM tbld_username"), 2);
    // This time nothing is missing, which shows that a run without work leaves the same state.
    EXPECT_EQ(Install(cs), InstallOutcome::AlreadyInstalled);
    EXPECT_EQ(StarSchemaState(cs), "125/175/1111");
}

TEST(DatabaseInstallerTest, DatabaseOfAnotherVersionIsRefusedUntouched)
{
    CScratchDatabase db("brixinst_other");
    const auto& cs = db.ConnectionString();
    // A hand-made version table is enough here, since the installer is expected to stop after
    // reading it.
    ExecuteOn(cs,
              "CREATE TABLE tbl_database_version (id INT AUTO_INCREMENT PRIMARY KEY, target_version INT, "
              "process_started DATETIME, process_finished DATETIME)");
    ExecuteOn(cs,
              "INSERT INTO tbl_database_version (target_version, process_finished) VALUES (13000, NOW())");
    // ThrowsMessage needs something it can call, hence the lambda. The message is compared in
    // full, both version numbers included.
    EXPECT_THAT([&] { Install(cs); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "The database holds version 13000; this installation creates version 13104. Nothing was "
                    "changed."));
    // The one table is the version table made above, so the refusal came before anything was
    // created.
    EXPECT_EQ(CountOf(cs, "SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE()"),
              1);
}

TEST(DatabaseInstallerTest, UnfinishedVersionRowsDoNotCount)
{
    CScratchDatabase db("brixinst_unfinished");
    const auto& cs = db.ConnectionString();
    ExecuteOn(cs,
              "CREATE TABLE tbl_database_version (id INT AUTO_INCREMENT PRIMARY KEY, target_version INT, "
              "process_started DATETIME, process_finished DATETIME)");
    // The same foreign version 13000 that stops the installer in the test before, but with
    // process_finished NULL. Such a row stands for an attempt that never completed and must not
    // block the installation.
    ExecuteOn(cs, "INSERT INTO tbl_database_version (target_version, process_finished) VALUES (13000, NULL)");
    EXPECT_EQ(Install(cs), InstallOutcome::Installed);
    otl_connect probe;
    probe.rlogon(cs.c_str(), 0);
    // The unfinished row is still in the way of a careless query, so reading 13104 shows that the
    // finished row is the one chosen.
    EXPECT_EQ(ReadInstalledVersion(probe, DatabaseType::MySQL), 13104);
}

// Runs the program with the environment given; answers its exit status and output.
int RunProgram(const std::string& arguments, const std::string& environment, std::string& output)
{
    // The environment text goes in front of the program as a shell assignment, and standard error
    // is joined to the output because the program reports its failures there. The shell parses the
    // whole line, so callers have to quote values that hold semicolons or blanks.
    const std::string command = environment + " " + BRIX_DBINSTALL + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 512> buffer{};
    output.clear();
    // Longer lines arrive in pieces of up to 511 characters and are joined again. Without a pipe
    // the loop is skipped.
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = pipe ? ::pclose(pipe) : -1;
    // A process that did not end by exiting has no exit status and gives -1, which none of the
    // expectations accept.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes what follows "Pwd=", in any letter case, up to the next semicolon. A string without that
// entry gives an empty result.
std::string Password(const std::string& connectionString)
{
    std::smatch match;
    std::regex_search(connectionString, match, std::regex("Pwd=([^;]*)", std::regex::icase));
    return match[1];
}

TEST(DatabaseInstallerTest, ProgramInstallsFromTheStartupConfigurationAndNeverPrintsThePassword)
{
    CScratchDatabase db("brixinst_program");
    // Named after the scratch database, which keeps the files of different databases apart.
    const auto ini = std::filesystem::temp_directory_path() / (db.Name() + ".ini");
    {
        std::ofstream out(ini);
        out << "DatabaseType = MySqlOdbc\nDatabaseConnectionString = " << db.ConnectionString() << "\n";
    }
    std::string output;
    EXPECT_EQ(RunProgram("--startup-configuration " + ini.string(), "", output), 0) << output;
    EXPECT_EQ(output, "Database installed (version 13104).\n");
    // The same file is used again, so the only difference from the first run is the state of the
    // database.
    EXPECT_EQ(RunProgram("--startup-configuration " + ini.string(), "", output), 0) << output;
    EXPECT_EQ(output, "Database already at version 13104; missing tables created.\n");
    std::filesystem::remove(ini);

    // A wrong password fails without showing the password that was given.
    const std::string wrong =
        std::regex_replace(db.ConnectionString(), std::regex("Pwd=[^;]*"), "Pwd=NotTheOne42");
    // The single quotes keep the shell from ending the command at the semicolons of the connection
    // string. A failed logon is an error of the database work and gives 1.
    EXPECT_EQ(RunProgram("", "BRIX_DB_CONNECTION='" + wrong + "'", output), 1);
    EXPECT_THAT(output, Not(HasSubstr("NotTheOne42")));
    // Needs a real password in the test connection: an empty string is contained in every text and
    // would fail this check.
    EXPECT_THAT(output, Not(HasSubstr(Password(db.ConnectionString()))));
    // An empty variable is refused before any connection is tried, hence 2 and not 1.
    EXPECT_EQ(RunProgram("", "BRIX_DB_CONNECTION=", output), 2);
}

TEST(DatabaseInstallerTest, ProgramPrintsTheSqlServerTextsWithoutConnecting)
{
    std::string output;
    EXPECT_EQ(RunProgram("--print-tables mssql", "", output), 0);
    // Comparing the whole output also fixes the order, with the queue table's text after the other
    // tables, and rules out extra lines.
    EXPECT_EQ(output, GetTablesScript(DatabaseType::MSSQL) + GetLogQueueTableScript(DatabaseType::MSSQL));
    EXPECT_THAT(output, HasSubstr("CREATE TABLE dbo.tbl_key_value_pairs"));
    EXPECT_EQ(RunProgram("--print-routines mssql", "", output), 0);
    EXPECT_EQ(output, Brix::Database::Routines::GetMsSqlRoutineScript());
    // An engine name that is not known gives the usage status.
    EXPECT_EQ(RunProgram("--print-tables oracle", "", output), 2);
}

TEST(DatabaseInstallerTest, LogQueueTableHasItsColumnsAndIndices)
{
    CScratchDatabase db("brixinst_queue");
    const std::string cs = db.ConnectionString();
    EXPECT_EQ(Install(cs), InstallOutcome::Installed);
    EXPECT_EQ(Install(cs), InstallOutcome::AlreadyInstalled);
    // The columns are joined in table order, so a moved column fails as well as a changed type or
    // nullability. Types are compared as the server spells them, display width included.
    EXPECT_EQ(
        QueryText(cs,
                  "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE, ' ', IS_NULLABLE) ORDER BY "
                  "ORDINAL_POSITION) FROM information_schema.columns WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'tbl_log_queue'"),
        "queue_id bigint(20) NO,log_blob longblob NO,created_at datetime NO,cumulative_count bigint(20) "
        "NO,topic varchar(255) NO");
    // An index over two columns appears twice, once per column, and SEQ_IN_INDEX keeps their
    // order. The queue index must lead with topic, followed by queue_id; the reverse order would
    // produce a different text.
    EXPECT_EQ(
        QueryText(
            cs,
            "SELECT GROUP_CONCAT(CONCAT(INDEX_NAME, ':', COLUMN_NAME) ORDER BY INDEX_NAME, SEQ_IN_INDEX) "
            "FROM information_schema.statistics WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
            "'tbl_log_queue'"),
        "ix_log_queue_created_at:created_at,ix_log_queue_topic_queue_id:topic,ix_log_queue_topic_queue_id:"
        "queue_id,PRIMARY:queue_id");
    // For SQL Server only the text can be examined here, so fragments stand in for the catalogue
    // queries used above.
    const std::string mssql = GetLogQueueTableScript(DatabaseType::MSSQL);
    EXPECT_THAT(mssql, HasSubstr("queue_id bigint IDENTITY(1,1) NOT NULL"));
    EXPECT_THAT(mssql, HasSubstr("PRIMARY KEY CLUSTERED (queue_id)"));
    EXPECT_THAT(mssql, HasSubstr("log_blob varbinary(max) NOT NULL"));
    EXPECT_THAT(mssql, HasSubstr("topic nvarchar(255) NOT NULL"));
}

// Text of the installed tables and routines compares without a collation
// mix whatever collation the database was created with: every text column of
// the installed tables, the star-schema tables included, every text parameter
// and result of the routines and every text declaration inside them take the
// default collation of utf8mb4. The database here is given another one.
TEST(DatabaseInstallerTest, InstalledTextSharesOneCollationWhateverTheDatabaseDefault)
{
    CScratchDatabase db("brixinst_collation");
    const auto& cs = db.ConnectionString();
    // The default differs between servers, so it is asked for and not written into the test.
    const std::string utf8mb4Default = QueryText(
        cs,
        "SELECT DEFAULT_COLLATE_NAME FROM information_schema.character_sets WHERE CHARACTER_SET_NAME = "
        "'utf8mb4'");
    ASSERT_FALSE(utf8mb4Default.empty());
    // Picks a collation that is certain to differ from the default: utf8mb4_general_ci if the
    // default is utf8mb4_unicode_ci, otherwise utf8mb4_unicode_ci.
    const std::string other =
        utf8mb4Default == "utf8mb4_unicode_ci" ? "utf8mb4_general_ci" : "utf8mb4_unicode_ci";
    // Must happen before the installation, because a table takes over the database's collation
    // when it is created. Columns that merely inherit it then show up in the queries below.
    ExecuteOn(cs, "ALTER DATABASE `" + db.Name() + "` CHARACTER SET utf8mb4 COLLATE " + other);
    ASSERT_EQ(Install(cs), InstallOutcome::Installed);

    // Columns that hold no text have a null collation and drop out. The join to the tables view
    // keeps the columns of views out, as those are not declared by the installed tables.
    const std::string textColumns =
        "FROM information_schema.columns c JOIN information_schema.tables t ON t.TABLE_SCHEMA = "
        "c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME WHERE c.TABLE_SCHEMA = DATABASE() AND "
        "t.TABLE_TYPE = 'BASE TABLE' AND c.COLLATION_NAME IS NOT NULL";
    // Proves that the filter finds columns at all; with none, the next check would pass without
    // having tested anything.
    EXPECT_GT(CountOf(cs, "SELECT COUNT(*) " + textColumns), 100);
    // Lists the offending columns by name, so a failure says where to look. GROUP_CONCAT gives
    // NULL when no row matches, and IFNULL turns that into the empty text expected.
    EXPECT_EQ(QueryText(cs,
                        "SELECT IFNULL(GROUP_CONCAT(CONCAT(c.TABLE_NAME, '.', c.COLUMN_NAME, ' ', "
                        "c.COLLATION_NAME)), '') " +
                            textColumns + " AND c.COLLATION_NAME <> '" + utf8mb4Default + "'"),
              "");

    const std::string textParameters =
        "FROM information_schema.parameters WHERE SPECIFIC_SCHEMA = DATABASE() AND COLLATION_NAME IS NOT "
        "NULL";
    EXPECT_GT(CountOf(cs, "SELECT COUNT(*) " + textParameters), 100);
    // The return value of a function is listed as a parameter without a name, which would make the
    // whole CONCAT null and drop the entry from the list; hence the "(result)" in its place.
    EXPECT_EQ(QueryText(cs,
                        "SELECT IFNULL(GROUP_CONCAT(CONCAT(SPECIFIC_NAME, ' ', IFNULL(PARAMETER_NAME, "
                        "'(result)'), ' ', COLLATION_NAME)), '') " +
                            textParameters + " AND COLLATION_NAME <> '" + utf8mb4Default + "'"),
              "");

    // Local variables and temporary tables of the routines do not show in
    // information_schema: their declarations are read from the script. Casts
    // in views take the connection's character set and are left out.
    static const std::regex textType(R"((^|\W)((VAR)?CHAR\(\d+\)|(TINY|MEDIUM|LONG)?TEXT\b)(.*))",
                                     std::regex::icase);
    // Recognises a cast by what stands before the type: in "CAST(x AS CHAR(10))" the text up to
    // the type ends with "AS ", so it is not a declaration.
    static const std::regex castTarget(R"(\bAS\s*$)", std::regex::icase);
    std::istringstream lines(Brix::Database::Routines::GetMySqlRoutineScript());
    std::string line;
    int declarations = 0;
    while (std::getline(lines, line))
    {
        // Cuts off an SQL line comment, whose words could look like a declaration. If there is
        // none, find gives npos and the line stays whole.
        line = line.substr(0, line.find("--"));
        // Visits every declaration of a line by going on with group 5, the text after the type
        // just found. In "a CHAR(3) CHARACTER SET utf8mb4, b TEXT" the first pass finds CHAR(3)
        // and the second TEXT; the word CHARACTER does not match, as no length follows it. The
        // match points into line, so str() has to copy the rest before line is overwritten.
        for (std::smatch m; std::regex_search(line, m, textType); line = m[5].str())
        {
            if (std::regex_search(m.prefix().str() + m[1].str(), castTarget))
                continue;
            ++declarations;
            // The character set has to follow the type at once. Naming it without a collation
            // selects its default, and the next check therefore refuses any COLLATE in the rest of
            // the line.
            EXPECT_THAT(m[5].str(), ::testing::StartsWith(" CHARACTER SET utf8mb4")) << m[0].str();
            EXPECT_THAT(m[5].str(), Not(HasSubstr("COLLATE"))) << m[0].str();
        }
    }
    // Guards against a pattern that no longer finds the declarations, which would leave the loop
    // without a single check.
    EXPECT_GT(declarations, 100);

    // Stored text is found through routine parameters, of both the console
    // families and the log processing, and every view, several of which join
    // text of the star-schema tables with text of the base tables, answers.
    ExecuteOn(
        cs,
        "INSERT INTO tbl_security_users (user_id, user_uuid, user_login) VALUES (7, UNHEX(REPEAT('07', 16)), "
        "'Ada')");
    ExecuteOn(
        cs, "INSERT INTO tbl_etl_event_csn (plan_name, table_name, last_csn) VALUES ('plan', 'tblf_x', 42)");
    // Logged on after the rows were inserted and used for all the calls and views that follow.
    otl_connect connection;
    connection.rlogon(cs.c_str(), 0);
    // The stored login is "Ada" and the stored plan name below is "plan", while the calls pass
    // "ada" and "PLAN". One row each shows that column and parameter compare without a collation
    // error and without regard to case.
    EXPECT_EQ(ResultRows(connection, "CALL usp_security_users_get_by_login('ada')").size(), 1u);
    EXPECT_EQ(ResultRows(connection, "CALL usp_etl_csn_parameter_load('PLAN', 'tblf_x')").size(), 1u);
    const auto views = ResultRows(
        connection, "SELECT TABLE_NAME FROM information_schema.views WHERE TABLE_SCHEMA = DATABASE()");
    // Makes sure that the loop has views to visit.
    EXPECT_GT(views.size(), 20u);
    for (const auto& view : views)
    {
        SCOPED_TRACE(view[0]);
        // Whether the view holds rows does not matter, only that the server can run it; a mix of
        // collations in a join condition would raise an error here.
        EXPECT_NO_THROW(ResultRows(connection, "SELECT * FROM `" + view[0] + "` LIMIT 1"));
    }
    connection.logoff();
}

}  // namespace
