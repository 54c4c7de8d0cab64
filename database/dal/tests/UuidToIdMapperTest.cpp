/*
 * Checks the cache that turns uuids into ids against a real database: which lookups reach the
 * stored procedure, which are answered from memory and which entries are evicted. The counting
 * procedures write a row to test_calls, so a test sees from Calls() whether a lookup went to the
 * database. Ids stored by one test stay for the next, while SetUp empties test_calls and each test
 * builds its own mapper with an empty cache. The wait between deadlock retries is replaced by a
 * counter, so failing lookups finish at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "database/dal/UuidToIdMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::CUuidToIdMapper;
using testing::ThrowsMessage;

// The three differ only in the last digit, a letter, so that they also have an upper-case
// spelling.
constexpr const char* kA = "00000000-0000-0000-0000-00000000000a";
constexpr const char* kB = "00000000-0000-0000-0000-00000000000b";
constexpr const char* kC = "00000000-0000-0000-0000-00000000000c";

/// One installed database for the program, with procedures that count their
/// calls: one that gives ids as the server's does, one that knows no uuid
/// and one that always fails as a deadlock victim.
class UuidToIdMapperTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_database = new CPooledScratchDatabase("brixuuid");
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
        Execute("CREATE TABLE test_calls (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY, u BINARY(16) NOT NULL)");
        // The call is recorded in the same transaction that generates and selects the id, so a
        // rollback removes the record as well.
        Execute(
            "CREATE PROCEDURE usp_test_counted_ids_get(IN _object_uuid BINARY(16)) BEGIN "
            "INSERT INTO test_calls (u) VALUES (_object_uuid); CALL "
            "usp_static_object_id_generate(_object_uuid); "
            "SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = _object_uuid; END");
        // The false condition yields a result set without rows, which the mapper has to turn into
        // the id 0.
        Execute(
            "CREATE PROCEDURE usp_test_unknown_get(IN _uuid BINARY(16)) BEGIN "
            "INSERT INTO test_calls (u) VALUES (_uuid); SELECT 1 FROM DUAL WHERE FALSE; END");
        // Raises MySQL's deadlock error 1213 with SQLSTATE 40001. It records no call, so attempts
        // are counted by the waits between them.
        Execute(
            "CREATE PROCEDURE usp_test_deadlock_get(IN _uuid BINARY(16)) BEGIN "
            "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213; END");
    }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        Execute("DELETE FROM test_calls");
        // Runs in place of the real wait between two attempts. It captures this, so TearDown has
        // to remove it before the fixture is destroyed.
        SetTransactionRetryWait([this] { ++m_waits; });
    }
    void TearDown() override { SetTransactionRetryWait(nullptr); }

    static void Execute(const std::string& sql) { ExecuteOn(s_database->Cs(), sql); }
    // The query goes by connection string and not through the mapper's pool, so it counts the
    // calls whose transaction was committed.
    static long long Calls()
    {
        return std::stoll(QueryText(s_database->Cs(), "SELECT CAST(COUNT(*) AS CHAR) FROM test_calls"));
    }
    // Takes the 32 hex digits without dashes or braces, as UNHEX needs them.
    static std::string StoredId(const std::string& hex)
    {
        return QueryText(
            s_database->Cs(),
            "SELECT CAST(object_id AS CHAR) FROM tbl_static_object_ids WHERE object_uuid = UNHEX('" + hex +
                "')");
    }

    std::unique_ptr<CUuidToIdMapper> Mapper(std::int32_t capacity,
                                            const char* procedure = "usp_test_counted_ids_get")
    {
        return std::make_unique<CUuidToIdMapper>(DatabaseType::MySQL, s_database->Pool(), capacity,
                                                 procedure);
    }

    static inline CPooledScratchDatabase* s_database = nullptr;
    int m_waits = 0;
};

TEST_F(UuidToIdMapperTest, ServersProcedureGivesAndKeepsTheStoredId)
{
    CUuidToIdMapper mapper(DatabaseType::MySQL, s_database->Pool(), 100, "usp_static_object_ids_get");
    const std::int32_t id = mapper.GetId("11111111-2222-3333-4444-555555555555");
    EXPECT_GT(id, 0);
    EXPECT_EQ(StoredId("11111111222233334444555555555555"), std::to_string(id));
    // Braces do not change the uuid: this spelling finds the entry made above, so the cache still
    // holds one.
    EXPECT_EQ(mapper.GetId("{11111111-2222-3333-4444-555555555555}"), id);
    EXPECT_EQ(mapper.GetCacheSize(), 1u);
    EXPECT_EQ(mapper.GetCacheCapacity(), 100);
}

TEST_F(UuidToIdMapperTest, RepeatedLookupRunsTheProcedureOnce)
{
    auto mapper = Mapper(10);
    const std::int32_t id = mapper->GetId(kA);
    EXPECT_EQ(mapper->GetId(kA), id);
    EXPECT_EQ(Calls(), 1);
}

TEST_F(UuidToIdMapperTest, LeastRecentlyUsedEntryIsEvicted)
{
    // The capacity is 2. In the second case the repeated a is a hit that makes it the most recent
    // entry, so c evicts b after three calls. A cache that dropped the oldest insertion would have
    // evicted a instead.
    const struct
    {
        std::vector<const char*> lookups;
        long long calls;
        const char* stillCached;
        const char* evicted;
    } cases[] = {
        {{kA, kB, kC, kA}, 4, kC, kB},  // a was evicted by c, then b by a
        {{kA, kB, kA, kC}, 3, kA, kB},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.calls);
        Execute("DELETE FROM test_calls");
        auto mapper = Mapper(2);
        for (const char* uuid : c.lookups)
            mapper->GetId(uuid);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(mapper->GetCacheSize(), 2u);
        // The kept entry has to be asked for first: looking up the evicted one runs the procedure
        // again and displaces another entry.
        mapper->GetId(c.stillCached);
        EXPECT_EQ(Calls(), c.calls);
        mapper->GetId(c.evicted);
        EXPECT_EQ(Calls(), c.calls + 1);
    }
}

TEST_F(UuidToIdMapperTest, CapacityZeroKeepsNothing)
{
    auto mapper = Mapper(0);
    // With no room the answer is returned but not stored, so the same uuid costs a second call.
    mapper->GetId(kA);
    mapper->GetId(kA);
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(mapper->GetCacheSize(), 0u);
}

TEST_F(UuidToIdMapperTest, EmptyTextIsTheAllZeroUuid)
{
    auto mapper = Mapper(10);
    mapper->GetId("");
    EXPECT_EQ(QueryText(s_database->Cs(), "SELECT HEX(u) FROM test_calls"), std::string(32, '0'));
    mapper->GetId("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Calls(), 1);
}

TEST_F(UuidToIdMapperTest, BadTextFailsWithTheParsersErrorBeforeAnyLookup)
{
    // Positions count from 0. In the third text 8 + 1 + 4 + 1 + 4 characters are accepted, so the
    // missing dash is reported at position 18.
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"{", "Invalid UUID string at position 1: unexpected end of input"},
        {"0000000000000000000000000000000g", "Invalid UUID string at position 31: hex digit expected"},
        {"00000000-0000-00000000-000000000000", "Invalid UUID string at position 18: dash expected"},
        {"{00000000-0000-0000-0000-000000000000",
         "Invalid UUID string at position 37: unexpected end of input"},
        {"{00000000-0000-0000-0000-000000000000)",
         "Invalid UUID string at position 37: closing brace expected"},
        {"00000000000000000000000000000000 ", "Invalid UUID string at position 32: unexpected extra input"},
    };
    auto mapper = Mapper(10);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { mapper->GetId(c.text); }, ThrowsMessage<std::runtime_error>(c.error));
        // The valid uuid comes first, yet it is neither looked up nor cached: one bad text fails
        // the whole list before the first call.
        EXPECT_THAT([&] { mapper->GetIds({kA, c.text}); }, ThrowsMessage<std::runtime_error>(c.error));
    }
    EXPECT_EQ(Calls(), 0);
    EXPECT_EQ(mapper->GetCacheSize(), 0u);
}

TEST_F(UuidToIdMapperTest, UnknownUuidIsZeroAndCached)
{
    auto mapper = Mapper(10, "usp_test_unknown_get");
    EXPECT_EQ(mapper->GetId(kA), 0);
    // The 0 is cached like a real id, so asking again for an unknown uuid does not reach the
    // database.
    EXPECT_EQ(mapper->GetId(kA), 0);
    EXPECT_EQ(Calls(), 1);
    // The first uuid comes from the cache and only the second is looked up, which makes two calls
    // in total.
    EXPECT_EQ(mapper->GetIds({kA, kB}), (std::map<std::string, int>{{kA, 0}, {kB, 0}}));
    EXPECT_EQ(Calls(), 2);
}

TEST_F(UuidToIdMapperTest, ManyLookupsKeepCachedTextsAndCanonicaliseTheRest)
{
    auto mapper = Mapper(10);
    const std::int32_t a = mapper->GetId(kA);
    // An empty list gives an empty map without a call; the one call counted next is that of the
    // line before.
    EXPECT_TRUE(mapper->GetIds({}).empty());
    EXPECT_EQ(Calls(), 1);

    // The cached uuid keeps the caller's spelling; the two spellings of b
    // are both looked up and answered under b's canonical text.
    const std::string upperA = "{00000000-0000-0000-0000-00000000000A}";
    const std::string upperB = "00000000-0000-0000-0000-00000000000B";
    // One call is already counted and the two spellings of b add two, since misses are not merged
    // before the lookup. Both answers land under the same key, so the map has two entries for
    // three texts.
    const auto ids = mapper->GetIds({upperA, upperB, kB});
    EXPECT_EQ(Calls(), 3);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.at(upperA), a);
    EXPECT_GT(ids.at(kB), 0);
    EXPECT_EQ(mapper->GetCacheSize(), 2u);
    EXPECT_EQ(mapper->GetId(kB), ids.at(kB));
    EXPECT_EQ(Calls(), 3);
}

TEST_F(UuidToIdMapperTest, CallerConnectionLookupUsesTheCallersTransaction)
{
    auto mapper = Mapper(10);
    otl_connect connection;
    connection.rlogon(s_database->Cs().c_str(), 0);
    // No other test uses this uuid, so its id is generated within the transaction that is rolled
    // back below.
    const auto uuid = boost::uuids::uuid{{0xde, 0xad}};
    const std::int32_t id = mapper->GetIdOnConnection(uuid, connection);
    connection.rollback();
    // The caller rolled back: the procedure's rows are gone, the answer is cached.
    EXPECT_EQ(Calls(), 0);
    EXPECT_EQ(mapper->GetIdOnConnection(uuid, connection), id);
    connection.logoff();
}

TEST_F(UuidToIdMapperTest, DeadlockInEveryAttemptEndsAfterElevenAttempts)
{
    auto mapper = Mapper(10, "usp_test_deadlock_get");
    // The single and the multiple lookup follow the same retry rule. Both count into m_waits,
    // which is therefore reset for each.
    for (const auto& lookup :
         {std::function<void()>([&] { mapper->GetId(kA); }), std::function<void()>(
                                                                 [&] {
                                                                     mapper->GetIds({kA, kB});
                                                                 })})
    {
        m_waits = 0;
        // The retry notices go to standard output; capturing them keeps the test output readable.
        testing::internal::CaptureStdout();
        EXPECT_THAT(lookup, ThrowsMessage<std::runtime_error>(
                                Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded));
        testing::internal::GetCapturedStdout();
        // Ten waits lie between eleven attempts; after the last one the error leaves without
        // another wait.
        EXPECT_EQ(m_waits, 10);
        EXPECT_EQ(mapper->GetCacheSize(), 0u);
    }
}

}  // namespace
}  // namespace Brix::Testing
