// Connection resources against the real MariaDB driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/connection/MSSQLOtlConnectionResource.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/testing/TestDatabase.h"

namespace
{

using Brix::Common::Database::IsolationLevel;
using Brix::Database::Common::CConnectionResource;
using Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::DALOdbcOtlMSSQL::Common::CMSSQLOtlConnectionResource;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Connects both resource classes to a live server and checks their state from the server's side,
// through session variables, surviving rows and a killed session. The two read helpers each run a
// single-row query on the resource's otl_connect and destroy their stream before returning, so the
// next statement finds the connection free and its long size restored. Tests that need to see
// committed data or to break a session open a second resource for it.
std::string ReadText(otl_connect& db, const char* sql)
{
    COtlNocommitLobStream s(1, sql, db, false, 32768);
    std::string value;
    s >> value;
    return value;
}

long long ReadNumber(otl_connect& db, const char* sql)
{
    COtlNocommitLobStream s(1, sql, db, false, 32768);
    // Starts from a number that no test expects, so a read that left it untouched would fail the
    // comparison.
    long long value = -99;
    s >> value;
    return value;
}

TEST(ConnectionResourceTest, LogsOnWithAutoCommitOffAndReadCommitted)
{
    COtlConnectionResource resource;
    resource.Connect(Brix::Testing::TestConnectionString());
    auto db = resource.GetOtlConnect();
    EXPECT_EQ(ReadNumber(*db, "SELECT @@autocommit"), 0);
    EXPECT_EQ(ReadText(*db, "SELECT @@tx_isolation"), "READ-COMMITTED");
    // The reads above opened streams with a size of 32768; the connection's own size is back in
    // place after them.
    EXPECT_EQ(db->get_max_long_size(), 1048576);
    EXPECT_EQ(resource.GetIsolationLevel(), IsolationLevel::ReadCommitted);
    // The plain resource answers -1, whereas the SQL Server resource asks the server for an
    // identifier.
    EXPECT_EQ(resource.GetTransactionId(), -1);

    resource.SetIsolationLevel(IsolationLevel::Serializable);
    EXPECT_EQ(ReadText(*db, "SELECT @@tx_isolation"), "SERIALIZABLE");
    // 4 lies outside the levels the resource accepts. The refusal must leave the recorded level
    // alone, so the check after it still finds Serializable.
    EXPECT_THAT([&] { resource.SetIsolationLevel(static_cast<IsolationLevel>(4)); },
                ThrowsMessage<std::runtime_error>("Unknown isolation level."));
    EXPECT_EQ(resource.GetIsolationLevel(), IsolationLevel::Serializable);
    resource.SetIsolationLevel(IsolationLevel::ReadCommitted);
    EXPECT_EQ(ReadText(*db, "SELECT @@tx_isolation"), "READ-COMMITTED");

    // A second Connect must fail without harming the first session, which the following query
    // proves is still usable.
    EXPECT_THAT([&] { resource.Connect(Brix::Testing::TestConnectionString()); },
                ThrowsMessage<otl_exception>("otl_connect is already connected"));
    EXPECT_EQ(db->connected, 1);
    EXPECT_EQ(ReadNumber(*db, "SELECT 5"), 5);
    resource.Disconnect();
    EXPECT_EQ(db->connected, 0);
}

// The SQL Server resource's driver string, made visible.
struct CSqlServerStringProbe : CMSSQLOtlConnectionResource
{
    using CMSSQLOtlConnectionResource::DriverConnectionString;
};

TEST(ConnectionResourceTest, OnlyTheMySqlDialectAsksTheDriverForUncachedResults)
{
    // So that streams opened as streamed read their results from the server
    // as they are fetched, and every other statement gets a static cursor.
    COtlConnectionResource resource;
    resource.Connect(Brix::Testing::TestConnectionString());
    EXPECT_TRUE(resource.GetOtlConnect()->uncached_results());
    EXPECT_EQ(ReadNumber(*resource.GetOtlConnect(), "SELECT 5"), 5);

    const std::string sqlServer = "Driver={ODBC Driver 18 for SQL Server};Server=h;Uid=u;Pwd=p;";
    // No connection is needed here: the probe only shows that the SQL Server class returns the
    // string unchanged, without an option for uncached results.
    EXPECT_EQ(CSqlServerStringProbe().DriverConnectionString(sqlServer), sqlServer);
}

TEST(ConnectionResourceTest, CommitRollbackAndDisconnectWithoutConnectionDoNothing)
{
    COtlConnectionResource resource;
    EXPECT_NO_THROW(resource.Commit());
    EXPECT_NO_THROW(resource.Rollback());
    EXPECT_NO_THROW(resource.Disconnect());
    // Calls that had nothing to act on are not failures, so they must not mark the connection for
    // recycling.
    EXPECT_FALSE(resource.GetEvictionInfo()->recycleMandatory);
}

TEST(ConnectionResourceTest, CommitKeepsAndRollbackDropsWorkAndDisconnectCommits)
{
    COtlConnectionResource writer;
    writer.Connect(Brix::Testing::TestConnectionString());
    auto db = writer.GetOtlConnect();
    db->direct_exec("CREATE TABLE IF NOT EXISTS resource_t (id INT PRIMARY KEY)");
    // Clears rows that an interrupted run may have left behind. The commit after it makes this the
    // starting point, so the first rollback can drop row 1 only.
    db->direct_exec("DELETE FROM resource_t");
    writer.Commit();
    db->direct_exec("INSERT INTO resource_t VALUES (1)");
    writer.Rollback();
    db->direct_exec("INSERT INTO resource_t VALUES (2)");
    writer.Commit();
    db->direct_exec("INSERT INTO resource_t VALUES (3)");
    // Row 3 has no commit of its own; it survives only if Disconnect commits.
    writer.Disconnect();

    COtlConnectionResource reader;
    reader.Connect(Brix::Testing::TestConnectionString());
    // The sum tells which rows survived: 2 + 3 = 5. A rollback that kept row 1 would give 6, and a
    // Disconnect that dropped row 3 would give 2.
    EXPECT_EQ(ReadNumber(*reader.GetOtlConnect(), "SELECT SUM(id) FROM resource_t"), 5);
    reader.GetOtlConnect()->direct_exec("DROP TABLE resource_t");
}

TEST(ConnectionResourceTest, AFailingRollbackMarksTheConnectionForRecycling)
{
    COtlConnectionResource victim;
    victim.Connect(Brix::Testing::TestConnectionString());
    // The server's number for this session, which the second session needs to kill it.
    const long long id = ReadNumber(*victim.GetOtlConnect(), "SELECT CONNECTION_ID()");
    victim.GetOtlConnect()->direct_exec("CREATE TEMPORARY TABLE doomed (id INT)");
    victim.GetOtlConnect()->direct_exec("INSERT INTO doomed VALUES (1)");

    COtlConnectionResource killer;
    killer.Connect(Brix::Testing::TestConnectionString());
    // Ends the victim's session from outside. The victim's side makes no call in between, so its
    // Rollback is the first to meet the dead session.
    killer.GetOtlConnect()->direct_exec(("KILL " + std::to_string(id)).c_str());

    EXPECT_THROW(victim.Rollback(), otl_exception);
    // The error reaches the caller and the mark stays behind, so whoever holds the resource can
    // still tell that it must not be reused.
    EXPECT_TRUE(victim.GetEvictionInfo()->recycleMandatory);
}

TEST(ConnectionResourceTest, EvictionInfoCountsUses)
{
    COtlConnectionResource resource;
    auto info = resource.GetEvictionInfo();
    // Both calls give the same object, so the pointer taken at the start sees the later updates.
    EXPECT_EQ(info, resource.GetEvictionInfo());
    EXPECT_EQ(info->useCount, 0u);
    const auto before = info->lastUsed;
    resource.UpdateEvictionInfo();
    resource.UpdateEvictionInfo();
    EXPECT_EQ(info->useCount, 2u);
    // Not strictly greater, because the updates can fall within the same clock tick as the first
    // reading.
    EXPECT_GE(info->lastUsed, before);
}

TEST(ConnectionResourceTest, CreateNewGivesAnUnconnectedResourceOfTheSameClass)
{
    COtlConnectionResource plain;
    std::shared_ptr<CConnectionResource> copy = plain.CreateNew();
    ASSERT_NE(dynamic_cast<COtlConnectionResource*>(copy.get()), nullptr);
    // Without this check, a plain resource that produced the derived class would pass unnoticed,
    // since the cast above accepts both.
    EXPECT_EQ(dynamic_cast<CMSSQLOtlConnectionResource*>(copy.get()), nullptr);

    CMSSQLOtlConnectionResource mssql;
    auto mssqlCopy = mssql.CreateNew();
    auto* typed = dynamic_cast<CMSSQLOtlConnectionResource*>(mssqlCopy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetOtlConnect()->connected, 0);
    // A copy that shared the otl_connect would share the session and its transaction too.
    EXPECT_NE(typed->GetOtlConnect(), mssql.GetOtlConnect());
    // One identity behind every interface.
    Brix::Common::Database::IConnection* asConnection = typed;
    // Casting across from the interface must lead back to the very address the pointer holds. If
    // the base were contained twice, the cast would fail or give another address.
    EXPECT_EQ(dynamic_cast<CConnectionResource*>(asConnection), mssqlCopy.get());
}

// No SQL Server runs here. MariaDB refuses the session setting, which shows
// that it is sent after log-on and that its failure leaves Connect with the
// driver's error while the session stays logged on; a stored function of
// the same name stands in for the engine's transaction identifier.
TEST(ConnectionResourceTest, SqlServerResourceSendsItsStatementsOnTheSession)
{
    EXPECT_STREQ(CMSSQLOtlConnectionResource::kXactAbortStatement, "SET XACT_ABORT ON");
    EXPECT_STREQ(CMSSQLOtlConnectionResource::kTransactionIdStatement, "SELECT CURRENT_TRANSACTION_ID()");

    CMSSQLOtlConnectionResource resource;
    try
    {
        resource.Connect(Brix::Testing::TestConnectionString());
        FAIL() << "MariaDB accepted SET XACT_ABORT ON";
    }
    catch (const otl_exception& e)
    {
        EXPECT_EQ(e.code, 1064) << e.msg;  // MariaDB has no such statement
        EXPECT_THAT(e.msg, HasSubstr("near 'ON'"));
    }
    auto db = resource.GetOtlConnect();
    ASSERT_EQ(db->connected, 1);
    // Auto-commit is off although Connect threw, so the session can already hold a transaction.
    EXPECT_EQ(ReadNumber(*db, "SELECT @@autocommit"), 0);

    // The resource's statement finds this function by name. It is created before the insert
    // because creating a function commits implicitly in MariaDB and would end the transaction
    // under test.
    db->direct_exec("CREATE OR REPLACE FUNCTION CURRENT_TRANSACTION_ID() RETURNS BIGINT RETURN 4242");
    db->direct_exec("CREATE TEMPORARY TABLE tx_probe (id INT)");
    db->direct_exec("INSERT INTO tx_probe VALUES (1)");
    EXPECT_EQ(resource.GetTransactionId(), 4242);
    // The transaction that was open is still open: it can be rolled back.
    resource.Rollback();
    // 0 means the insert was still uncommitted when the rollback came; 1 would mean that
    // GetTransactionId had ended the transaction.
    EXPECT_EQ(ReadNumber(*db, "SELECT COUNT(*) FROM tx_probe"), 0);

    // Text in place of a number: the identifier is read into a numeric type, so the mismatch must
    // surface as an error and not as a made-up identifier.
    db->direct_exec("CREATE OR REPLACE FUNCTION CURRENT_TRANSACTION_ID() RETURNS VARCHAR(8) RETURN 'abc'");
    EXPECT_THAT([&] { resource.GetTransactionId(); },
                ThrowsMessage<otl_exception>("Incompatible data types in stream operation"));
    // Unlike the temporary table, the function outlives the session and has to be removed
    // explicitly.
    db->direct_exec("DROP FUNCTION CURRENT_TRANSACTION_ID");
    resource.Disconnect();
}

}  // namespace
