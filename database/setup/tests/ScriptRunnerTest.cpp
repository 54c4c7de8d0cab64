/*
 * Checks the script runner from two sides: without a database, by recording the statements that
 * RunScript hands to a callback, and on a real MySQL connection, by looking at the rows, views and
 * routines left behind. The database tests share a fixture that logs on before each test and
 * afterwards rolls back and drops what the test listed. The remaining tests cover identifier
 * quoting, elapsed milliseconds and the clearing of caches.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/format.hpp>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/connection/OtlConnectionResource.h"
#include "database/odbc/OtlStream.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/ScriptRunner.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/testing/TestDatabase.h"

namespace
{

using namespace Brix::Setup::Common::Database::Framework;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The callback takes the place of the database, so the result is what would have been executed, in
// order.
std::vector<std::string> Executed(const std::string& script, ISqlStreamTokenizer& tokenizer)
{
    std::vector<std::string> executed;
    RunScript(script, tokenizer, [&](const std::string& s) { executed.push_back(s); });
    return executed;
}

TEST(ScriptRunnerTest, SqlServerScriptSkipsExtendedPropertiesAndKeepsTheRest)
{
    SQLServer::CSqlServerStreamTokenizer tokenizer;
    // Both spellings of the keyword EXEC are skipped, while the next check shows that the
    // procedure name in upper case is not recognised and goes through like any other statement.
    EXPECT_TRUE(
        Executed("EXEC sys.sp_addextendedproperty @name = N'x'\nGO\nexec sys.sp_addextendedproperty 1\nGO\n",
                 tokenizer)
            .empty());
    EXPECT_EQ(
        Executed("CREATE VIEW dbo.v AS SELECT 1 AS a\nGO\nEXEC SYS.SP_ADDEXTENDEDPROPERTY @name = N'x'\nGO\n",
                 tokenizer),
        (std::vector<std::string>{"CREATE VIEW dbo.v AS SELECT 1 AS a",
                                  "EXEC SYS.SP_ADDEXTENDEDPROPERTY @name = N'x'"}));
    EXPECT_TRUE(Executed("", tokenizer).empty());
}

TEST(ScriptRunnerTest, StatementsNamingTheDefaultDatabaseAreRefused)
{
    SQLServer::CSqlServerStreamTokenizer tokenizer;
    std::vector<std::string> executed;
    // The suffix "_old" makes this a longer name that merely contains the default one, and it is
    // still refused.
    const std::string script =
        std::string("SELECT 1\nGO\nUSE ") + kDefaultDatabaseName + "_old\nGO\nSELECT 3\nGO\n";
    EXPECT_THAT(
        [&] { RunScript(script, tokenizer, [&](const std::string& s) { executed.push_back(s); }); },
        ThrowsMessage<std::runtime_error>(HasSubstr("must not be executed because the customer's database")));
    // The check happens when a statement's turn comes, not for the script as a whole: the first
    // one has already run, and the third is never reached.
    EXPECT_EQ(executed, (std::vector<std::string>{"SELECT 1"}));
}

// Each test names its own tables and routines: the tests run in parallel on
// one database.
class ScriptRunnerDatabaseTest : public ::testing::Test
{
protected:
    // The 0 switches auto-commit off, so the tests decide themselves what is committed or rolled
    // back.
    void SetUp() override { db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0); }
    void TearDown() override
    {
        // Has to come before the drops: DDL on MySQL commits the open transaction implicitly,
        // which would make a failed test's rows permanent first.
        db.rollback();
        Drop();
    }
    // Drops what this test creates (and a leftover of an earlier run).
    void Drop()
    {
        for (const std::string& statement : drops)
            db.direct_exec(statement.c_str());
        db.commit();
    }
    // Each test fills this before its first call of Drop(); TearDown() runs the same list again,
    // so the statements need IF EXISTS.
    std::vector<std::string> drops;
    long long Number(const char* sql)
    {
        otl_nocommit_stream s(1, sql, db);
        // COUNT(*) cannot return -1, so the start value is never mistaken for a result.
        long long n = -1;
        s >> n;
        return n;
    }
    // The one connection for test bodies and helpers, which is why Number() also sees rows that
    // are not committed yet.
    otl_connect db;
};

TEST_F(ScriptRunnerDatabaseTest, RunsAMySqlScriptWithAProcedure)
{
    drops = {"DROP PROCEDURE IF EXISTS usp_runner_add", "DROP TABLE IF EXISTS runner_script_t"};
    Drop();
    // In the raw string the backslash of it\'s reaches the tokenizer unchanged. The script mixes
    // the hard cases: a semicolon in a literal, an escaped apostrophe, and a routine body whose
    // semicolons must not end the piece while the delimiter is //.
    const std::string script = R"(-- tables
CREATE TABLE runner_script_t (id INT PRIMARY KEY, label VARCHAR(32));
INSERT INTO runner_script_t VALUES (1, 'semi;colon'), (2, 'it\'s');

-- usp_runner_add
DELIMITER //
CREATE PROCEDURE usp_runner_add(IN p_id INT, IN p_label VARCHAR(32))
BEGIN
  DECLARE v_count INT;
  SELECT COUNT(*) INTO v_count FROM runner_script_t;
  INSERT INTO runner_script_t VALUES (p_id, CONCAT(p_label, ';', v_count));
END//
DELIMITER ;

CALL usp_runner_add(3, 'third');
)";
    MySQL::CMysqlStreamTokenizer tokenizer;
    RunScript(script, tokenizer, db);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM runner_script_t"), 3);
    otl_nocommit_stream s(1, "SELECT label FROM runner_script_t ORDER BY id", db);
    std::vector<std::string> labels;
    while (!s.eof())
    {
        std::string label;
        s >> label;
        labels.push_back(label);
    }
    // The procedure counts the rows before it inserts its own, so the third label is 'third', ';'
    // and 2.
    EXPECT_EQ(labels, (std::vector<std::string>{"semi;colon", "it's", "third;2"}));
}

TEST_F(ScriptRunnerDatabaseTest, StopsAtTheFirstFailingStatementWithTheDriversError)
{
    drops = {"DROP TABLE IF EXISTS runner_fail_t"};
    Drop();
    db.direct_exec("CREATE TABLE runner_fail_t (id INT PRIMARY KEY)");
    // Ends the set-up's transaction, so the rollback below undoes only what the script inserted.
    db.commit();
    MySQL::CMysqlStreamTokenizer tokenizer;
    try
    {
        RunScript(
            "INSERT INTO runner_fail_t VALUES (1);\nINSERT INTO runner_fail_t VALUES (1);\nINSERT INTO "
            "runner_fail_t VALUES (3);\n",
            tokenizer, db);
        FAIL() << "a duplicate key went through";
    }
    catch (const otl_exception& e)
    {
        // 1062 is MySQL's code for a duplicate key; the driver's exception must arrive with it
        // unchanged.
        EXPECT_EQ(e.code, 1062);
    }
    // Run before the failure, inside the open transaction; nothing after.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM runner_fail_t"), 1);
    db.rollback();
    // The count falls from 1 to 0, which proves that the runner did not commit the first insert
    // when the second failed.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM runner_fail_t"), 0);
}

TEST_F(ScriptRunnerDatabaseTest, DropsEveryCatalogueNameQuoted)
{
    drops = {"DROP VIEW IF EXISTS runner_v1, `runner_v``2`", "DROP FUNCTION IF EXISTS ufn_runner_f"};
    Drop();
    db.direct_exec("CREATE VIEW runner_v1 AS SELECT 1 AS a");
    // The doubled backtick stands for one backtick in the name, so the catalogue lists this view
    // as runner_v`2.
    db.direct_exec("CREATE VIEW `runner_v``2` AS SELECT 2 AS a");
    db.direct_exec("CREATE FUNCTION ufn_runner_f() RETURNS INT RETURN 1");
    const std::string views =
        "SELECT TABLE_NAME FROM information_schema.views WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE "
        "'runner_v%' ORDER BY TABLE_NAME";
    // The entry already present shows that ReadNameList appends to the list instead of replacing
    // it.
    std::vector<std::string> names{"kept"};
    ReadNameList(views, db, names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "runner_v1", "runner_v`2"}));

    // "kept" is not a view, and dropping it would fail.
    names.erase(names.begin());
    ExecuteForEachName("DROP VIEW %1%", db, names, DatabaseType::MySQL);
    std::vector<std::string> left;
    ReadNameList(views, db, left);
    EXPECT_TRUE(left.empty());

    std::vector<std::string> functions;
    ReadNameList(
        "SELECT ROUTINE_NAME FROM information_schema.routines WHERE ROUTINE_SCHEMA = DATABASE() AND "
        "ROUTINE_TYPE = 'FUNCTION' AND ROUTINE_NAME = 'ufn_runner_f'",
        db, functions);
    ASSERT_EQ(functions.size(), 1u);
    ExecuteForEachName("DROP FUNCTION %1%", db, functions, DatabaseType::MySQL);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_NAME = 'ufn_runner_f'"),
              0);

    // An empty list of names is valid and must not raise.
    ExecuteForEachName("DROP VIEW %1%", db, {}, DatabaseType::MySQL);
    // The pattern has no %1%, and boost::format raises when it is given more arguments than
    // placeholders.
    EXPECT_THROW(ExecuteForEachName("DROP VIEW x", db, {"a"}, DatabaseType::MySQL), boost::io::format_error);
}

TEST(ScriptRunnerTest, IdentifiersAreQuotedPerEngine)
{
    EXPECT_EQ(QuoteIdentifier("usp_x", DatabaseType::MySQL), "`usp_x`");
    EXPECT_EQ(QuoteIdentifier("a`b", DatabaseType::MySQL), "`a``b`");
    EXPECT_EQ(QuoteIdentifier("usp_x", DatabaseType::MSSQL), "[usp_x]");
    // Only the closing bracket is doubled. The whole text thus stays one identifier instead of
    // ending after the a.
    EXPECT_EQ(QuoteIdentifier("a]; DROP TABLE t; --", DatabaseType::MSSQL), "[a]]; DROP TABLE t; --]");
    EXPECT_EQ((boost::format("DROP PROCEDURE dbo.%1%") % QuoteIdentifier("usp_x", DatabaseType::MSSQL)).str(),
              "DROP PROCEDURE dbo.[usp_x]");
    EXPECT_THROW(QuoteIdentifier("", DatabaseType::MySQL), std::runtime_error);
    EXPECT_THROW(QuoteIdentifier("a\nb", DatabaseType::MySQL), std::runtime_error);
    // Empty names, names with a line feed and names of 129 characters are refused rather than
    // quoted.
    EXPECT_THROW(QuoteIdentifier(std::string(129, 'x'), DatabaseType::MySQL), std::runtime_error);
}

TEST(ScriptRunnerTest, MillisecondsSince)
{
    const auto now = std::chrono::system_clock::now();
    // 1999999 ns are just under 2 ms, so whole milliseconds give 1; more time may pass before the
    // call, hence "at least".
    EXPECT_GE(MillisecondsSince(now - std::chrono::nanoseconds(1999999)), 1);
    EXPECT_LT(MillisecondsSince(now + std::chrono::milliseconds(50)), 0);
}

TEST(ScriptRunnerTest, ClearStoreCachesKeepsTheListsCapacity)
{
    std::unordered_map<std::uint64_t, std::list<int>> keyToList{{1, {1, 2}}, {2, {3}}};
    std::int32_t counter = 7;
    struct Entry
    {
        char bytes[32];
    };
    std::unordered_map<int, Entry> entries{{1, Entry{}}};
    std::vector<int> list(100, 1);
    // Taken from the vector rather than assumed to be 100, since the library may reserve more than
    // was asked for.
    const auto capacity = list.capacity();
    ClearStoreCaches(keyToList, counter, entries, list);
    EXPECT_TRUE(keyToList.empty());
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), capacity);
}

}  // namespace
