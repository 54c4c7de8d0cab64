// The replication id mapper and the replication version manager mapper
// against an installed MariaDB database with the real routines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/ReplicationIdMapper.h"
#include "database/mappers/ReplicationVersionManagerMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/replication/LogFilter.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationIdMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationVersionManagerMapper;

// Gives random uuids as text in ascending order, so that tests can name the first one in key
// order.
std::vector<std::string> NewUuids(std::size_t count)
{
    std::vector<std::string> uuids;
    boost::uuids::random_generator generate;
    for (std::size_t i = 0; i < count; ++i)
        uuids.push_back(boost::uuids::to_string(generate()));
    std::sort(uuids.begin(), uuids.end());
    return uuids;
}

class ReplicationMappersTest : public testing::Test
{
protected:
    // Installing the schema is done once for the suite; the tests share the database and only
    // their rows are cleared between them.
    static void SetUpTestSuite()
    {
        // Created here and not as a static object, so no database is made before the suite runs.
        s_database = new CPooledScratchDatabase("brixrepl");
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }
    static void TearDownTestSuite() { delete s_database; }
    // Clears the four tables these tests write, so that no test sees the rows of one before it,
    // whatever the order.
    void SetUp() override
    {
        ExecuteOn(s_database->Cs(), "DELETE FROM tbl_replication_id_list");
        ExecuteOn(s_database->Cs(), "DELETE FROM tbl_replication_local_peer");
        ExecuteOn(s_database->Cs(), "DELETE FROM tbl_replication_realm_uuid");
        ExecuteOn(s_database->Cs(), "DELETE FROM tbl_replication_log_filter");
    }
    static std::string Query(const std::string& sql) { return QueryText(s_database->Cs(), sql); }

    static CPooledScratchDatabase* s_database;
};

CPooledScratchDatabase* ReplicationMappersTest::s_database = nullptr;

TEST_F(ReplicationMappersTest, FlushWritesOnlyChangesInBatchesAndReloadsAfterward)
{
    CReplicationIdMapper mapper(s_database->Pool(), 0);
    const auto agents = NewUuids(120);
    // An unknown uuid gives -1 and no exception. The ids set below start at 0, so they cannot be
    // taken for it.
    EXPECT_EQ(mapper.GetReplicationId(agents[0]), -1);
    for (std::size_t i = 0; i < agents.size(); ++i)
        mapper.SetReplicationId(agents[i], static_cast<std::int64_t>(i) * 7);
    const auto first = mapper.Flush();
    EXPECT_EQ(first.inserted.size(), 120u);
    // The list of inserts starts with the lowest uuid, which is agents.front() because NewUuids
    // sorts.
    EXPECT_EQ(first.inserted.front().first, agents.front());
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_replication_id_list"), "120");

    // One update, one delete, one never-seen removal that writes nothing.
    mapper.SetReplicationId(agents[1], 99);
    // Agent 2 has a row from the first flush, so its removal must reach the table. The random uuid
    // below has none and must not show up among the deletes.
    mapper.RemoveReplicationId(agents[2]);
    mapper.RemoveReplicationId(NewUuids(1)[0]);
    const auto second = mapper.Flush();
    ASSERT_EQ(second.updated.size(), 1u);
    // Agent 1 was stored as 1 * 7 = 7, so setting 99 is reported as an update and not as an
    // insert.
    EXPECT_EQ(second.updated[0], std::make_pair(agents[1], std::int64_t{99}));
    EXPECT_EQ(second.deleted, std::vector<std::string>{agents[2]});
    EXPECT_TRUE(second.inserted.empty());
    // 120 rows less the one deleted; the update leaves the count alone.
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_replication_id_list"), "119");

    // Nothing changed: no transaction, an empty result.
    const auto third = mapper.Flush();
    EXPECT_TRUE(third.inserted.empty() && third.updated.empty() && third.deleted.empty());

    // A new mapper knows nothing of the changes above, so what it answers must come from the
    // table.
    CReplicationIdMapper reloaded(s_database->Pool(), 0);
    EXPECT_EQ(reloaded.GetReplicationId(agents[1]), 99);
    EXPECT_EQ(reloaded.GetReplicationId(agents[2]), -1);
    // An untouched agent still has its first value, 119 * 7 = 833.
    EXPECT_EQ(reloaded.GetReplicationId(agents[119]), 119 * 7);
}

TEST_F(ReplicationMappersTest, AFailedFlushKeepsTheTableAndDropsUnflushedChanges)
{
    CReplicationIdMapper mapper(s_database->Pool(), 0);
    const auto agents = NewUuids(2);
    mapper.SetReplicationId(agents[0], 5);
    mapper.Flush();
    mapper.SetReplicationId(agents[0], 6);
    // The removal overrides the 6 set just before, so the flush has to delete agent 0 and insert
    // agent 1.
    mapper.RemoveReplicationId(agents[0]);
    mapper.SetReplicationId(agents[1], 7);
    // SQLSTATE 45000 is the general state for errors raised by a user's own code. The trigger
    // makes every row delete on this table fail, and with it the flush.
    ExecuteOn(s_database->Cs(),
              "CREATE TRIGGER id_list_refuse BEFORE DELETE ON tbl_replication_id_list FOR EACH "
              "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    // The failure comes back as an empty result; an exception here would end the test.
    const auto failed = mapper.Flush();
    // Dropped before the checks, because a trigger left behind would also refuse the DELETE in the
    // next SetUp while a row is there.
    ExecuteOn(s_database->Cs(), "DROP TRIGGER id_list_refuse");
    EXPECT_TRUE(failed.inserted.empty() && failed.updated.empty() && failed.deleted.empty());
    // The single row is agent 0 from the first flush, so the insert of agent 1 did not survive the
    // failed delete.
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_replication_id_list"), "1");
    // The mapper answers with the stored 5 again, not with the 6 or the removal that was waiting.
    EXPECT_EQ(mapper.GetReplicationId(agents[0]), 5);
    EXPECT_EQ(mapper.GetReplicationId(agents[1]), -1);
}

TEST_F(ReplicationMappersTest, AComputerRemovedInATransactionWorkLosesItsId)
{
    CReplicationIdMapper mapper(s_database->Pool(), 0);
    const auto agents = NewUuids(2);
    mapper.SetReplicationId(agents[0], 1);
    mapper.SetReplicationId(agents[1], 2);
    // Only type 11 with operation 3 or 10 takes the id away. The first two cases each differ in
    // one part, 11 with operation 2 and 12 with operation 3, and must leave it.
    const struct
    {
        std::int32_t type;
        std::int32_t operation;
        bool removed;
    } cases[] = {{11, 2, false}, {12, 3, false}, {11, 3, true}, {11, 10, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.operation));
        // Gives the id back after a case that removed it, so each case starts from 1.
        mapper.SetReplicationId(agents[0], 1);
        Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(DatabaseType::MySQL, s_database->Pool(),
                                                                    "test", nullptr, nullptr);
        const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord record(c.type);
        // The change names the agent by its binary uuid, while the mapper was given the text form;
        // both must lead to the same entry.
        mapper.RegisterChange(work, c.type, 0, Brix::Database::Common::DAL::OdbcOtl::UuidToBinary(agents[0]),
                              "", c.operation, 1, 2, record);
        work.Commit();
        EXPECT_EQ(mapper.GetReplicationId(agents[0]), c.removed ? -1 : 1);
        // The other agent shows that only the object named in the change is removed.
        EXPECT_EQ(mapper.GetReplicationId(agents[1]), 2);
    }
}

TEST_F(ReplicationMappersTest, UnknownDatabaseTypeFailsEveryLoad)
{
    // The constructor accepts the unknown type 2; the error comes with the first call that needs
    // the table, and again with the next.
    CReplicationIdMapper mapper(s_database->Pool(), 2);
    EXPECT_THAT([&] { mapper.GetReplicationId("x"); },
                testing::ThrowsMessage<std::runtime_error>("Unknown db type"));
    EXPECT_THAT([&] { mapper.Flush(); }, testing::ThrowsMessage<std::runtime_error>("Unknown db type"));
}

TEST_F(ReplicationMappersTest, LocalAndRealmUuidsAndAFilterStoredUnderTheRealmReadBack)
{
    // Without a stored local uuid the getter throws; it does not answer with an empty text.
    CReplicationVersionManagerMapper empty(DatabaseType::MySQL, s_database->Pool());
    EXPECT_THAT([&] { empty.GetLocalUuid(); },
                testing::ThrowsMessage<std::runtime_error>(
                    "GetLocalUuid: there is no local server uuid available in database"));

    const std::string local = NewUuids(1)[0];
    const std::string realm = NewUuids(1)[0];
    {
        CReplicationVersionManagerMapper writer(DatabaseType::MySQL, s_database->Pool());
        writer.SetLocalUuid(local);
        // No realm row exists yet, so the realm uuid falls back to the local one.
        EXPECT_EQ(writer.GetRealmUuid(), local);
    }
    ExecuteOn(s_database->Cs(),
              "INSERT INTO tbl_replication_realm_uuid (realm_uuid) VALUES ('" + realm + "')");
    // A new mapper, so that the realm row inserted behind the writer's back is read whatever the
    // writer may have kept.
    CReplicationVersionManagerMapper mapper(DatabaseType::MySQL, s_database->Pool());
    EXPECT_EQ(mapper.GetLocalUuid(), local);
    EXPECT_EQ(mapper.GetRealmUuid(), realm);
    EXPECT_EQ(mapper.GetLastTransactionID(), 0);

    // Without rows the default filter, named with the realm.
    EXPECT_EQ(mapper.GetLogFilter("")->GetSource(), realm);
    // The default filter has entries although the table is empty, so a caller does not get an
    // empty filter on a fresh database.
    EXPECT_GT(mapper.GetLogFilter("")->Size(), 0u);

    // The name "another" is not kept: the filter read back below carries the realm uuid as its
    // source.
    Brix::Common::Replication::CLogFilter filter("another");
    filter.Set(static_cast<Brix::Common::Replication::CLogFilter::LogType>(93),
               static_cast<Brix::Common::Replication::CLogFilter::LogSeverity>(4), true);
    filter.Set(static_cast<Brix::Common::Replication::CLogFilter::LogType>(94),
               static_cast<Brix::Common::Replication::CLogFilter::LogSeverity>(1), false);
    mapper.SetLogFilter("", filter);
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_replication_log_filter"), "2");
    // Type 93 was stored as important. The value 2 would still pass for true if any number other
    // than 0 counted.
    ExecuteOn(s_database->Cs(),
              "UPDATE tbl_replication_log_filter SET log_is_important = 2 WHERE log_type = 93");

    // Reads the filter from the table; the mapper above might still hold its own copy.
    CReplicationVersionManagerMapper restarted(DatabaseType::MySQL, s_database->Pool());
    const auto read = restarted.GetLogFilter("");
    EXPECT_EQ(read->GetSource(), realm);
    ASSERT_EQ(read->Size(), 2u);
    // Only a stored 1 is important.
    EXPECT_FALSE(read->begin()->second);
    // The same pointer shows that the filter is loaded once and then kept by the mapper.
    EXPECT_EQ(restarted.GetLogFilter("").get(), read.get());
}

TEST_F(ReplicationMappersTest, DeadlocksAreRetriedElevenTimesThenFail)
{
    int waits = 0;
    // Replaces the pause between attempts with a counter, so the test neither sleeps nor guesses
    // how often the code waited.
    SetTransactionRetryWait([&] { ++waits; });
    ExecuteOn(s_database->Cs(),
              "INSERT INTO tbl_replication_local_peer (local_uuid) VALUES (UNHEX(REPEAT('ab', 16)))");
    ExecuteOn(s_database->Cs(), "DROP PROCEDURE IF EXISTS usp_replication_last_transaction_id_get");
    // 1213 with state 40001 is MariaDB's deadlock error, so each call takes the retry path without
    // a second session that really locks.
    ExecuteOn(s_database->Cs(),
              "CREATE PROCEDURE usp_replication_last_transaction_id_get() BEGIN SIGNAL SQLSTATE "
              "'40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'; END");
    CReplicationVersionManagerMapper mapper(DatabaseType::MySQL, s_database->Pool());
    EXPECT_THAT([&] { mapper.GetLastTransactionID(); },
                testing::ThrowsMessage<std::runtime_error>(
                    Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded));
    // Counts the waits, not the calls: ten pauses come before the mapper gives up.
    EXPECT_EQ(waits, 10);

    ExecuteOn(s_database->Cs(), "DROP PROCEDURE usp_replication_last_transaction_id_get");
    // The same routine now fails with an ordinary error whose text carries the number 0x1a2b.
    ExecuteOn(s_database->Cs(),
              "CREATE PROCEDURE usp_replication_last_transaction_id_get() BEGIN SIGNAL SQLSTATE "
              "'45000' SET MESSAGE_TEXT = 'Localized error: 0x1a2b, in routine'; END");
    try
    {
        mapper.GetLastTransactionID();
        // Without this line a call that returns normally would let the test pass.
        ADD_FAILURE() << "no exception";
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        // The id is the hexadecimal number in the message: 0x1a2b = 4096 + 2560 + 32 + 11 = 6699.
        EXPECT_EQ(error.GetLocalizedTextId(), 6699);
    }
    // The callback refers to the local counter, so it must be taken out before this function
    // returns.
    SetTransactionRetryWait(nullptr);
}

}  // namespace
}  // namespace Brix::Testing
