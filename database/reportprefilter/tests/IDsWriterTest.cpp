/*
 * Checks the statement texts for both engines without a database, then runs the table creation
 * against a live MySQL connection, and last checks the copying of a date and time into the
 * protobuf message. The database test depends on its order: a row left uncommitted before the
 * table statements run shows afterwards whether they ended the transaction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/odbc/OtlTypes.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/reportprefilter/IDsWriter.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"
#include "database/reportprefilter/PrefilterTimers.h"
#include "database/reportprefilter/TableStatementsCreator.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::ThrowsMessage;

// Reads a single count through a stream that does not commit when it closes, since a commit here
// would defeat the rollback check below. Starting from -1 keeps an unread result distinct from a
// count of 0.
long long Count(otl_connect& db, const std::string& sql)
{
    otl_nocommit_stream count(1, sql.c_str(), db);
    long long n = -1;
    count >> n;
    return n;
}

TEST(IDsWriterTest, StatementsOfBothEngines)
{
    const SmallTableDef table{"tbl_ids", {{"id", "INT"}}, {"id"}};
    const CTableStatementsCreator mssql(table, DatabaseType::MSSQL);
    EXPECT_EQ(mssql.GetDropStatement(),
              "IF OBJECT_ID('tempdb.dbo.#tbl_ids') IS NOT NULL DROP TABLE dbo.#tbl_ids;");
    EXPECT_EQ(mssql.GetCreateStatement(), "CREATE TABLE dbo.#tbl_ids (id INT, PRIMARY KEY (id));");
    const CTableStatementsCreator mysql(table, DatabaseType::MySQL);
    EXPECT_EQ(mysql.GetDropStatement(), "DROP TEMPORARY TABLE IF EXISTS tbl_ids;");
    EXPECT_EQ(mysql.GetCreateStatement(),
              "CREATE TEMPORARY TABLE IF NOT EXISTS tbl_ids (id INT, PRIMARY KEY (id));");
    // The value 2 is cast in because it matches neither supported engine and so reaches the
    // default branch.
    EXPECT_THAT([&] { CTableStatementsCreator(table, static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("CTableStatementsCreator:CTableStatementsCreator(): Cannot "
                                                  "create table statement for unknown database type."));
}

// The table is made empty again on every call, inside the caller's open
// transaction, which it leaves open.
TEST(IDsWriterTest, MakesAnEmptyTableAndKeepsTheTransactionOpen)
{
    Brix::Testing::DatabaseLog()->Clear();
    otl_connect db;
    db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
    // CREATE TABLE commits implicitly on MySQL, so this setup is finished and committed before the
    // transaction under test begins.
    db.direct_exec("CREATE TABLE IF NOT EXISTS prefilter_kept (id INT)");
    db.direct_exec("DELETE FROM prefilter_kept");
    db.commit();

    CPrefilterTimers timers;
    db.direct_exec("INSERT INTO prefilter_kept VALUES (1)");
    CIDsWriter::WriteIdsToTempTable("prefilter_ids", DatabaseType::MySQL, timers, db);
    db.direct_exec("INSERT INTO prefilter_ids VALUES (4), (7)");
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM prefilter_ids"), 2);
    CIDsWriter::WriteIdsToTempTable("prefilter_ids", DatabaseType::MySQL, timers, db);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM prefilter_ids"), 0);
    // The repeated 3 must violate the primary key, which shows that the key clause reached the
    // server.
    EXPECT_THAT([&] { db.direct_exec("INSERT INTO prefilter_ids VALUES (3), (3)"); },
                ::testing::Throws<otl_exception>());
    db.rollback();
    // The rollback must take back the row inserted before the first call; a commit by either call
    // would leave a count of 1.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM prefilter_kept"), 0) << "the table statements committed";

    // Two calls with one drop and one create each make 4 runs and 4 recorded statements.
    EXPECT_EQ(timers.accumulators[CPrefilterTimers::kTableStatements].runs, 4);
    EXPECT_FALSE(timers.accumulators[CPrefilterTimers::kTableStatements].running);
    EXPECT_EQ(timers.statements.size(), 4u);
    EXPECT_TRUE(
        Brix::Testing::DatabaseLog()->Contains("Reports: DROP TEMPORARY TABLE IF EXISTS prefilter_ids;"));
    db.logoff();
}

TEST(IDsWriterTest, DateTimeFieldsAreCopiedAndMarkedSet)
{
    Brix::Common::DataDefinition::Common::UTCTime time;
    OtlDateTimeToUtcTime(otl_datetime(2026, 12, 19, 0, 5, 59, 123), time);
    EXPECT_EQ(time.year(), 2026);
    EXPECT_EQ(time.month(), 12);
    EXPECT_EQ(time.day(), 19);
    // Hour 0 equals the field's default value, so only the presence check shows that it was really
    // set.
    EXPECT_TRUE(time.has_hour());
    EXPECT_EQ(time.hour(), 0);
    EXPECT_EQ(time.minute(), 5);
    EXPECT_EQ(time.second(), 59);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
