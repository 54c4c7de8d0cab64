/*
 * Pins the exact text the SQL helpers produce for both engines, the messages they throw, and the
 * UUID conversions, then runs some of the MySQL fragments on a live database. The text tests are
 * tables of cases walked by a loop, with SCOPED_TRACE naming the row that failed. The last two
 * tests log on through TestConnectionString() and build and drop their own tables or procedure, so
 * they need a reachable MariaDB server and the right to create both. Expected strings are compared
 * in full, so a changed space or full stop in a helper fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <string>

#include "database/dialect/SqlHelpers.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using ::testing::ThrowsMessage;

const DatabaseType kMySql = DatabaseType::MySQL;
const DatabaseType kMsSql = DatabaseType::MSSQL;

// Runs each helper four times: once per engine for its text, then with two selectors outside the
// valid pair for its exception.
TEST(SqlHelpersTest, FragmentsPerEngine)
{
    // A row's strings are literal copies of the wanted output. They differ in small ways that
    // matter: an empty argument list gives "();" on MySQL but a space before the semicolon on SQL
    // Server, and temporary tables take "dbo.#" where permanent ones take "dbo.".
    const struct
    {
        // std::function lets a row hold either a helper that takes just the selector or a lambda
        // that fixes the remaining arguments. The deadlock code is an int, so its row turns it
        // into text to fit the same signature.
        std::function<std::string(DatabaseType)> helper;
        std::string mysql;
        std::string mssql;
        // The whole message, not a part of it: some helpers write "()" after their name and some
        // end without a full stop, and ThrowsMessage with a string compares for equality.
        std::string error;
    } cases[] = {
        {[](DatabaseType t) { return GetDecoratedTableName(t, "tbl_x"); }, "tbl_x", "dbo.tbl_x",
         "GetDecoratedTableName(): Unknown database type."},
        {[](DatabaseType t)
         {
             // Covers the word boundaries of the rewrite. tbl_pairs gains "dbo." both as the table
             // and as a column's qualifier, while xtbl_a and my_tbl_c stay because "tbl_" sits
             // inside a longer word, and the quoted 'x.tbl_b' stays too.
             return GetDecoratedStatement(
                 t, "UPDATE tbl_pairs SET tbl_pairs.value = 1 WHERE xtbl_a = 'x.tbl_b' AND my_tbl_c = 2;");
         },
         "UPDATE tbl_pairs SET tbl_pairs.value = 1 WHERE xtbl_a = 'x.tbl_b' AND my_tbl_c = 2;",
         "UPDATE dbo.tbl_pairs SET dbo.tbl_pairs.value = 1 WHERE xtbl_a = 'x.tbl_b' AND my_tbl_c = 2;",
         "GetDecoratedStatement(): Unknown database type."},
        {[](DatabaseType t) { return GetDecoratedTempTableName(t, "tmp_x"); }, "tmp_x", "dbo.#tmp_x",
         "GetDecoratedTempTableName(): Unknown database type."},
        {[](DatabaseType t) { return GetCreateTableStatementForTableIds(t, "ids"); },
         "CREATE TEMPORARY TABLE IF NOT EXISTS ids (id int);",
         "CREATE TABLE dbo.#ids (id INT NOT NULL PRIMARY KEY);",
         "GetCreateTableStatementForTableIds: Unknown database type."},
        {[](DatabaseType t) { return GetDropTableStatementForTableIDs(t, "ids"); },
         "DROP TEMPORARY TABLE IF EXISTS ids;",
         "IF OBJECT_ID('tempdb.dbo.#ids') IS NOT NULL DROP TABLE dbo.#ids;",
         "GetDropTableStatementForTableIDs: Unknown database type."},
        {[](DatabaseType t) { return GetTableNameForInsertStatementOfIDs(t, "ids"); }, "ids (id)",
         "dbo.#ids (id)", "GetTableNameForInsertStatementOfIDs: Unknown database type."},
        {[](DatabaseType t) { return GetTableNameForInsertStatement(t, "ids", "a, b"); }, "ids (a, b)",
         "dbo.#ids (a, b)", "GetTableNameForInsertStatement: Unknown database type."},
        {[](DatabaseType t)
         { return GetProcedureCallSql(t, "usp_wakeup_set", ":uuid<raw[16]>,:count<bigint>"); },
         "CALL usp_wakeup_set(:uuid<raw[16]>,:count<bigint>);",
         "EXEC dbo.usp_wakeup_set :uuid<raw[16]>,:count<bigint>;",
         "GetProcedureCallSql: Unknown database type"},
        {[](DatabaseType t) { return GetProcedureCallSql(t, "usp_etl_mute_upgrade", ""); },
         "CALL usp_etl_mute_upgrade();", "EXEC dbo.usp_etl_mute_upgrade ;",
         "GetProcedureCallSql: Unknown database type"},
        {GetTableComputersIdsName, "tbl_computers_ids (id)", "dbo.#tbl_computers_ids (id)",
         "GetTableComputersIdsName: Unknown database type."},
        {GetTableGroupsIdsName, "tbl_groups_ids (id)", "dbo.#tbl_groups_ids (id)",
         "GetTableGroupsIdsName: Unknown database type."},
        {GetTableAllGroupIdsName,
         "tbl_all_group_ids (id, access_read, access_use, access_write, group_type, computers_count)",
         "dbo.#tbl_all_group_ids (id, access_read, access_use, access_write, group_type, computers_count)",
         "GetTableAllGroupIdsName: Unknown database type."},
        {GetCreateTableServerTriggersTemptable, "",
         "CREATE TABLE dbo.#tbl_server_triggers_temptable (trigger_uuid binary(16), trigger_type int, "
         "trigger_name "
         "nvarchar(1024), trigger_description nvarchar(1024), trigger_is_valid int, trigger_invalid_reason "
         "bigint);",
         "GetCreateTableServerTriggersTemptable: Unknown database type."},
        {[](DatabaseType t) { return std::to_string(GetDeadlockedTransactionCode(t)); }, "1213", "1205",
         "GetDeadlockedTransactionCode: Unknown database type"},
    };
    for (const auto& c : cases)
    {
        // The error text doubles as the row's label; the two GetProcedureCallSql rows share one,
        // so a failure there is told apart by the SQL it prints.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(c.helper(kMySql), c.mysql);
        EXPECT_EQ(c.helper(kMsSql), c.mssql);
        // 2 and -1 are the neighbours of the valid selectors 0 and 1. A helper that treated "not
        // MySQL" as SQL Server would return text here instead of throwing.
        EXPECT_THAT([&] { c.helper(static_cast<DatabaseType>(2)); },
                    ThrowsMessage<std::runtime_error>(c.error));
        EXPECT_THAT([&] { c.helper(static_cast<DatabaseType>(-1)); },
                    ThrowsMessage<std::runtime_error>(c.error));
    }
}

TEST(SqlHelpersTest, TranslateDatabaseType)
{
    EXPECT_EQ(TranslateDatabaseType(0), kMySql);
    EXPECT_EQ(TranslateDatabaseType(1), kMsSql);
    // -1 catches a check of the upper bound alone. The space before the colon belongs to the
    // expected message.
    for (int bad : {-1, 2, 3})
        EXPECT_THAT([&] { TranslateDatabaseType(bad); },
                    ThrowsMessage<std::runtime_error>("TranslateDatabaseType : Unknown database type"));
}

// Sixteen bytes whose value equals their index, so a swapped or lost byte shows up in the UUID
// text. They are pushed one by one because the first is zero, which would end a C string literal
// at once.
std::string Sequence()
{
    std::string bytes;
    for (int i = 0; i < 16; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// Checks both directions of the stored form: BinaryToUuid throws on bad input, whereas
// UuidToBinary answers it with a filler value.
TEST(SqlHelpersTest, UuidTextAndBytes)
{
    // The text shows the bytes in storage order, with no reversal inside the first three groups.
    EXPECT_EQ(BinaryToUuid(Sequence()), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    // 0xAB is negative where char is signed, so this row would fail if a byte were sign-extended
    // before being printed as hex.
    EXPECT_EQ(BinaryToUuid(std::string(16, '\xAB')), "abababab-abab-abab-abab-abababababab");
    // Empty, one byte short and one byte long.
    for (std::size_t size : {0u, 15u, 17u})
        EXPECT_THAT([&] { BinaryToUuid(std::string(size, 'x')); },
                    ThrowsMessage<std::runtime_error>("BinaryToUuid: input binary uuid is not valid"));

    const std::string bad(16, '\xFF');
    // The first five texts are accepted spellings of one UUID: lower or upper case, with or
    // without dashes, with or without braces. The other six are empty, a digit short, a digit
    // long, holding a non-hex letter, missing one of the dashes, and missing the closing brace.
    const struct
    {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"00010203-0405-0607-0809-0a0b0c0d0e0f", Sequence()},
        {"00010203-0405-0607-0809-0A0B0C0D0E0F", Sequence()},
        {"000102030405060708090a0b0c0d0e0f", Sequence()},
        {"{00010203-0405-0607-0809-0a0b0c0d0e0f}", Sequence()},
        {"{000102030405060708090A0B0C0D0E0F}", Sequence()},
        {"", bad},
        {"00010203-0405-0607-0809-0a0b0c0d0e0", bad},
        {"00010203-0405-0607-0809-0a0b0c0d0e0f0", bad},
        {"00010203-0405-0607-0809-0a0b0c0d0e0g", bad},
        {"00010203-04050607-0809-0a0b0c0d0e0f", bad},
        {"{00010203-0405-0607-0809-0a0b0c0d0e0f", bad},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UuidToBinary(c.text), c.bytes);
    }
}

// ParseUuid treats bad text differently from UuidToBinary: empty text gives the nil UUID, and
// malformed text throws with the place of the fault.
TEST(SqlHelpersTest, ParseUuidReportsWhereTheTextIsWrong)
{
    EXPECT_EQ(ParseUuid(""), boost::uuids::uuid{});
    EXPECT_EQ(boost::uuids::to_string(ParseUuid("{00010203-0405-0607-0809-0A0B0C0D0E0F}")),
              "00010203-0405-0607-0809-0a0b0c0d0e0f");
    // Positions count from 0 and include an opening brace: in the last row the brace is at 0, the
    // 36 characters of the UUID fill 1 to 36, and the wrong closer is at 37. Text that ends early
    // reports its own length, 13 for "00010203-0405".
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"00010203-04050607-0809-0a0b0c0d0e0f", "Invalid UUID string at position 13: dash expected"},
        {"00010203-0405-0607-0809-0a0b0c0d0e0fx",
         "Invalid UUID string at position 36: unexpected extra input"},
        {"00010203-0405", "Invalid UUID string at position 13: unexpected end of input"},
        {"0001020x-0405-0607-0809-0a0b0c0d0e0f", "Invalid UUID string at position 7: hex digit expected"},
        {"{00010203-0405-0607-0809-0a0b0c0d0e0f]",
         "Invalid UUID string at position 37: closing brace expected"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { ParseUuid(c.text); }, ThrowsMessage<std::runtime_error>(c.error));
    }
}

// The MySQL fragments run on MariaDB inside one open transaction.
TEST(SqlHelpersTest, MySqlTemporaryTablesLeaveTheTransactionOpen)
{
    otl_connect db;
    // The 0 leaves auto-commit off, without which the rollbacks below would have nothing to undo.
    db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
    // Creating a permanent table commits implicitly, so it comes before the transaction under
    // test. DELETE and commit then give an empty starting point even if an earlier run stopped
    // halfway.
    db.direct_exec("CREATE TABLE IF NOT EXISTS dialect_kept (id INT)");
    db.direct_exec("DELETE FROM dialect_kept");
    db.commit();

    // This uncommitted row is the probe: after the rollback it is gone if the transaction stayed
    // open and still there if something committed it.
    db.direct_exec("INSERT INTO dialect_kept VALUES (1)");
    db.direct_exec(GetCreateTableStatementForTableIds(kMySql, "tbl_computers_ids").c_str());
    {
        // The helper's name already carries its column list, giving "INSERT INTO tbl_computers_ids
        // (id) VALUES (:p1<int>)". Five rows do not fill the buffer of 10, so they are sent when
        // the stream goes out of scope; the block must therefore end before the count. The
        // nocommit stream type keeps that flush from ending the transaction.
        otl_nocommit_stream insert(
            10, ("INSERT INTO " + GetTableComputersIdsName(kMySql) + " VALUES (:p1<int>)").c_str(), db);
        for (int i = 1; i <= 5; ++i)
            insert << i;
    }
    {
        otl_nocommit_stream count(1, "SELECT COUNT(*) FROM tbl_computers_ids", db);
        int n = 0;
        count >> n;
        EXPECT_EQ(n, 5);
    }
    db.direct_exec(GetDropTableStatementForTableIDs(kMySql, "tbl_computers_ids").c_str());
    db.rollback();
    {
        otl_nocommit_stream count(1, "SELECT COUNT(*) FROM dialect_kept", db);
        // Starts at -1 so that a value that was not read cannot pass for the expected 0.
        int n = -1;
        count >> n;
        EXPECT_EQ(n, 0) << "dropping the temporary table committed the transaction";
    }

    // A plain DROP TABLE IF EXISTS would have committed it.
    db.direct_exec("INSERT INTO dialect_kept VALUES (1)");
    // The control case: creating a temporary table does not commit, so any commit seen below comes
    // from the plain DROP.
    db.direct_exec("CREATE TEMPORARY TABLE plain_drop (id INT)");
    db.direct_exec("DROP TABLE IF EXISTS plain_drop");
    db.rollback();
    {
        otl_nocommit_stream count(1, "SELECT COUNT(*) FROM dialect_kept", db);
        int n = -1;
        count >> n;
        // The row outlives the rollback, which proves that the earlier check can tell a committed
        // transaction from an open one.
        EXPECT_EQ(n, 1);
    }
    db.direct_exec("DROP TABLE dialect_kept");
}

TEST(SqlHelpersTest, MySqlProcedureCallRuns)
{
    otl_connect db;
    db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
    // OR REPLACE lets the test start even if a failed run left the procedure behind.
    db.direct_exec("CREATE OR REPLACE PROCEDURE usp_dialect_twice(IN v INT) SELECT v * 2 AS doubled");
    otl_stream s;
    s.set_lob_stream_mode(true);
    // Opens "CALL usp_dialect_twice(:p1<int>);". With a buffer of 1, supplying the single bind
    // value runs the call, and its result set is then read from the same stream.
    s.open(1, GetProcedureCallSql(kMySql, "usp_dialect_twice", ":p1<int>").c_str(), db);
    s << 21;
    int doubled = 0;
    s >> doubled;
    EXPECT_EQ(doubled, 42);
    s.close();
    db.direct_exec("DROP PROCEDURE usp_dialect_twice");
}

}  // namespace
