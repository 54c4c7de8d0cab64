/*
 * Checks how a pooled connection's session settings are put back when it is returned: which
 * statements are built for MySQL and for MariaDB, how the two servers are told apart, and when the
 * statements are sent. The first three tests compare text alone. The others open a pool on a
 * scratch database and let a handle go out of scope, since that is what returns the connection.
 * The effect is then read from the connection's reset state, the session's own counters or the
 * database log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "database/odbc/OtlStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;
namespace DALOdbcOtlMySQL = Brix::Database::DALOdbcOtlMySQL;

namespace
{

using Brix::Common::Database::IConnectionSmartPtr;
using DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper;
using Handle = std::shared_ptr<IConnectionSmartPtr>;

// Session variables that MySQL 5.7 and MySQL 8 both define.
const std::set<std::string> kMySqlSessionVariables = {"autocommit",
                                                      "big_tables",
                                                      "foreign_key_checks",
                                                      "group_concat_max_len",
                                                      "innodb_lock_wait_timeout",
                                                      "lock_wait_timeout",
                                                      "max_execution_time",
                                                      "max_join_size",
                                                      "sql_auto_is_null",
                                                      "sql_mode",
                                                      "sql_safe_updates",
                                                      "sql_select_limit",
                                                      "time_zone",
                                                      "unique_checks",
                                                      "wait_timeout",
                                                      "net_read_timeout"};

// Names that one of the servers does not know: MySQL 8 dropped tx_isolation
// and tx_read_only, MySQL 5.7 before 5.7.20 lacks transaction_isolation, and
// max_statement_time and the query cache variables are not MySQL 8's.
const std::set<std::string> kRefused = {
    "tx_isolation",       "tx_read_only",     "transaction_isolation", "transaction_read_only",
    "max_statement_time", "query_cache_type", "query_cache_size"};

/// The variable names a "SET SESSION a=..., b=..." statement assigns.
std::vector<std::string> AssignedVariables(const std::string& statement)
{
    std::vector<std::string> names;
    // A name counts only directly after "SET SESSION " or ", " and directly before "=", so "SET
    // SESSION a=1, b=2" gives a and b. The isolation level statement has no "=" and gives nothing.
    const std::regex assignment(R"((?:SET SESSION |, )([a-z_]+)=)");
    for (auto it = std::sregex_iterator(statement.begin(), statement.end(), assignment);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

/// The MySQL pool mapper with a reset the server refuses.
class CRefusedResetMapper : public COtlMySQLConnectionPoolMapper
{
protected:
    // Ignores the connection and returns a variable that no server defines, so the statement is
    // refused whichever server runs the test.
    std::vector<std::string> CreateResetStatements(otl_connect&) override
    {
        return {"SET SESSION no_such_variable_anywhere=DEFAULT"};
    }
};

TEST(SessionResetTest, MySqlFormSetsOnlyVariablesBothMySqlVersionsKnow)
{
    // The argument selects the server: false gives the MySQL form, true the MariaDB form.
    const auto statements = COtlMySQLConnectionPoolMapper::GetResetStatements(false);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0], "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    const auto names = AssignedVariables(statements[1]);
    // Without this lower bound, a change of format that the pattern no longer matches would leave
    // the list empty and the loop below would pass without checking a name.
    EXPECT_GE(names.size(), 10u) << statements[1];
    for (const auto& name : names)
    {
        EXPECT_EQ(kMySqlSessionVariables.count(name), 1u) << name << " is not known to MySQL 5.7 and 8";
        EXPECT_EQ(kRefused.count(name), 0u) << name;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "max_execution_time"), names.end());
    // The same check catches the variables that MySQL 8 lacks.
    EXPECT_EQ(kMySqlSessionVariables.count("tx_isolation"), 0u);
    EXPECT_EQ(kMySqlSessionVariables.count("max_statement_time"), 0u);
}

TEST(SessionResetTest, MariaDbFormNamesItsOwnStatementTimeLimit)
{
    const auto mysql = COtlMySQLConnectionPoolMapper::GetResetStatements(false);
    const auto mariadb = COtlMySQLConnectionPoolMapper::GetResetStatements(true);
    ASSERT_EQ(mariadb.size(), 2u);
    // The isolation level is set by the same statement on both servers; only the list of variables
    // differs.
    EXPECT_EQ(mariadb[0], mysql[0]);
    const auto names = AssignedVariables(mariadb[1]);
    // The two forms exclude each other here: max_statement_time must be present and
    // max_execution_time absent, the reverse of what the MySQL test expects.
    EXPECT_NE(std::find(names.begin(), names.end(), "max_statement_time"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "max_execution_time"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "tx_isolation"), names.end());
}

TEST(SessionResetTest, ServerIsToldApartByItsVersionTexts)
{
    // Neither text is enough alone. "11.4.2" names MariaDB only in its comment, and
    // "5.5.5-10.6.12-MariaDB" starts with a number that reads like an old MySQL release.
    const struct
    {
        const char* version;
        const char* comment;
        bool mariaDb;
    } cases[] = {
        {"10.11.19-MariaDB-0+deb12u1", "Debian 12", true},
        {"5.5.5-10.6.12-MariaDB", "mariadb.org binary distribution", true},
        {"11.4.2", "MariaDB Server", true},
        {"8.0.36", "MySQL Community Server - GPL", false},
        {"5.7.44-log", "MySQL Community Server (GPL)", false},
        {"8.4.0-commercial", "MySQL Enterprise Server - Commercial", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COtlMySQLConnectionPoolMapper::IsMariaDb(c.version, c.comment), c.mariaDb)
            << c.version << " / " << c.comment;
}

// Runs the MariaDB statements directly first, so that a refused one is reported with its text, and
// then checks that a pool return picks the same list by itself.
TEST(SessionResetTest, StatementsRunOnTheServerAndAreChosenForIt)
{
    CAdminScratchDatabase db;
    for (const auto& statement : COtlMySQLConnectionPoolMapper::GetResetStatements(true))
        EXPECT_NO_THROW(db.Admin().direct_exec(statement.c_str())) << statement;

    TestPool test = MakePool(db.ConnectionString());
    // Declared outside the inner block so that the reset state can still be read after the handle
    // has gone.
    std::shared_ptr<Common::DAL::OdbcOtl::COtlConnectionResource> resource;
    {
        Handle handle = test.pool->Acquire(120, "test");
        resource =
            std::dynamic_pointer_cast<Common::DAL::OdbcOtl::COtlConnectionResource>(handle->GetConnection());
        // Changes a setting so that the return at the end of this block has something to reset.
        Otl(handle).direct_exec("SET SESSION sql_mode=''");
    }
    // The test server is MariaDB: the reset asked it once and kept its form.
    EXPECT_EQ(resource->GetSessionResetState().statements,
              COtlMySQLConnectionPoolMapper::GetResetStatements(true));
    EXPECT_FALSE(resource->GetSessionResetState().failureReported);
    // The reset clears the changed mark, so the next holder starts with a session that counts as
    // untouched.
    EXPECT_FALSE(resource->GetOtlConnect()->session_changed());
}

// Each case runs its statements in one lease and compares the session's counters from before them
// with those read in the next lease, so the difference includes what the return sent. The cases
// share table t and run in order: the first inserts the row that the second deletes without
// committing.
TEST(SessionResetTest, ReturnSendsNothingWhenTheHolderLeftTheSessionAsItFoundIt)
{
    CAdminScratchDatabase db;
    db.Execute("CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB");
    TestPool test = MakePool(db.ConnectionString());
    const struct
    {
        const char* name;
        std::vector<const char*> statements;
        bool commit;
        bool rollbackSent;
        bool settingsSent;
    } cases[] = {
        {"committed data statements",
         {"INSERT INTO t VALUES (1)", "SELECT COUNT(*) FROM t"},
         true,
         false,
         false},
        {"data left open", {"DELETE FROM t"}, false, true, false},
        {"a setting changed", {"SET SESSION sql_mode=''"}, true, false, true},
        {"a routine called", {"CALL no_such_routine_here()"}, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::int64_t> before;
        std::int64_t session = 0;
        {
            Handle handle = test.pool->Acquire(120, "test");
            session = SessionId(Otl(handle));
            before = ReadSessionCounters(Otl(handle));
            // The 0 turns off OTL's exceptions, so the call to a routine that does not exist fails
            // quietly. The case still expects a settings reset, although the call did not succeed.
            for (const char* statement : c.statements)
                Otl(handle).direct_exec(statement, 0);
            // Skipped only for the open delete, which leaves the return a transaction to roll
            // back.
            if (c.commit)
                handle->GetConnection()->Commit();
        }
        Handle handle = test.pool->Acquire(120, "test");
        // The counters belong to one session, so comparing them means nothing unless the second
        // lease gets the same connection.
        ASSERT_EQ(SessionId(Otl(handle)), session) << "the most recently used connection comes first";
        auto after = ReadSessionCounters(Otl(handle));
        // Compares whether the counter grew with what the case expects, so an unexpected rollback
        // fails the test as much as a missing one.
        EXPECT_EQ(after["COM_ROLLBACK"] > before["COM_ROLLBACK"], c.rollbackSent);
        EXPECT_EQ(after["COM_SET_OPTION"] > before["COM_SET_OPTION"], c.settingsSent);
    }
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 1) << "the open delete was rolled back";
}

TEST(SessionResetTest, RefusedResetWarnsOncePerConnectionAndKeepsTheConnection)
{
    CAdminScratchDatabase db;
    PoolOptions options;
    options.mapper = std::make_shared<CRefusedResetMapper>();
    TestPool test = MakePool(db.ConnectionString(), options);
    // Taken after the pool is built, so that any later growth means a connection was replaced.
    const int created = test.creator->Created();
    // Drops lines logged while the pool was set up; only those from the returns below are counted.
    DatabaseLog()->Clear();
    std::int64_t session = 0;
    for (int i = 0; i < 3; ++i)
    {
        Handle handle = test.pool->Acquire(120, "test");
        if (i == 0)
            session = SessionId(Otl(handle));
        EXPECT_EQ(SessionId(Otl(handle)), session) << "the connection was replaced";
        // Needed in every round: a return without a changed setting sends no reset, and then the
        // second and third rounds would not show that the warning stays single.
        Otl(handle).direct_exec("SET SESSION sql_mode=''");
    }
    int warnings = 0;
    // Searching backwards from position 0 matches only at the start of the line, so each line adds
    // 1 if it begins with this text and 0 otherwise.
    for (const auto& line : DatabaseLog()->Lines())
        warnings += line.rfind(
                        "CConnectionPool::Release: resetting the session settings failed; the connection "
                        "stays in the pool and the reset is tried again at its next return: ",
                        0) == 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(test.creator->Created(), created);
    EXPECT_EQ(test.pool->GetConnectionCount(), 8);
}

}  // namespace
}  // namespace Brix::Testing
