/*
 * Checks the dynamic-group loader from the table to the storage: rows are written to a scratch
 * database, a load runs through the pool, and the storage's answers, its pending count and the
 * captured log lines show the result. Session counters reveal whether ids went into the statement
 * or through the temporary table. Failures are produced by the loader's attempt hook and the retry
 * wait is replaced by a counter. Both settings outlive a test object, so the fixture's destructor
 * resets them.
 */
#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <boost/format.hpp>

#include <cctype>
#include <string>
#include <vector>

#include "database/datastorage/DGLoader.h"
#include "database/datastorage/DGMemStorageMapper.h"
#include "database/groups/DGMemStorage.h"
#include "database/odbc/OtlTypes.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{
namespace
{

using Ids = std::vector<std::int32_t>;
using Keys = std::vector<TemplateKey>;

// Fills all 16 uuid bytes with one value, the counterpart of UNHEX(REPEAT('01', 16)) in the
// inserted rows.
TemplateKey Entry(std::uint8_t first, std::int64_t version)
{
    TemplateKey entry{};
    entry.uuid.fill(first);
    entry.version = version;
    return entry;
}

/// The star schema's content table in a scratch database, a pool of one connection (so
/// that its session can be read afterwards) and a storage whose lines the
/// database log capture also receives.
class DGLoaderTest : public testing::Test
{
protected:
    DGLoaderTest()
        : m_pool(Brix::Testing::MakePool(m_db.ConnectionString(), Brix::Testing::SingleConnection()))
    {
        m_db.Execute(
            "CREATE TABLE tblf_groupeval_content_status (SourceUuid_id INT, Uuid VARBINARY(16), "
            "Version BIGINT NULL, DeltaAction INT, is_history INT, KEY ix (SourceUuid_id))");
        auto& sinks = m_storage.GetLogger()->sinks();
        // Storages share their logger, so the capture may still be attached from an earlier test.
        // Attached twice, it would receive each line twice and double the results of LogCount.
        if (std::find(sinks.begin(), sinks.end(), Brix::Testing::DatabaseLog()) == sinks.end())
            sinks.push_back(Brix::Testing::DatabaseLog());
        Brix::Testing::DatabaseLog()->Clear();
    }
    ~DGLoaderTest() override
    {
        // The hooks refer to local variables of the test that set them, so they must not remain
        // for the next test.
        CDGLoader::SetAttemptHook(nullptr);
        SetTransactionRetryWait(nullptr);
    }

    /// One current match (uuid bytes all `first`, version) for each computer 1..count.
    void FillComputers(int count)
    {
        // The helper table is created without a check for an existing one, so a test can call this
        // only once.
        m_db.Execute("CREATE TABLE digits (d INT)");
        m_db.Execute("INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
        // Five digits form the numbers 0 to 99999, and the + 1 turns them into ids from 1 to
        // 100000, each once. The WHERE clause keeps the first count of them, so count can be at
        // most 100000.
        m_db.Execute(
            (boost::format("INSERT INTO tblf_groupeval_content_status SELECT n, UNHEX(REPEAT('AB', 16)), 3, "
                           "1, 0 FROM (SELECT a.d * 10000 + b.d * 1000 + c.d * 100 + e.d * 10 + f.d + 1 AS n "
                           "FROM digits a, digits b, digits c, digits e, digits f) x WHERE n <= %1%") %
             count)
                .str());
    }

    // The pool's only connection makes this the session the loads use. The transaction has to end
    // with this method, or the next load would find no free connection.
    std::int64_t SessionCounter(const std::string& name)
    {
        CTransaction transaction(m_pool.pool, "counters");
        return Brix::Testing::ReadSessionCounters(transaction.GetConnection()).at(name);
    }

    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int LogCount(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : Brix::Testing::DatabaseLog()->Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    Brix::Testing::CAdminScratchDatabase m_db;
    Brix::Testing::TestPool m_pool;
    DGMemStorage m_storage;
};

TEST(DGLoaderQueryTest, StatementTexts)
{
    EXPECT_EQ(
        CDGLoader::BuildMatchQuery(DatabaseType::MySQL, "", {}),
        "SELECT SourceUuid_id, Uuid, Version FROM tblf_groupeval_content_status WHERE DeltaAction = 1 and "
        "is_history = 0 ORDER BY SourceUuid_id");
    EXPECT_EQ(CDGLoader::BuildMatchQuery(DatabaseType::MSSQL, "", {-3, 7}),
              "SELECT SourceUuid_id, Uuid, Version FROM dbo.tblf_groupeval_content_status WHERE DeltaAction "
              "= 1 and "
              "is_history = 0 and SourceUuid_id IN (-3, 7) ORDER BY SourceUuid_id");
    // The id 1 is passed as well but does not appear in the text, because the table name takes
    // precedence.
    EXPECT_EQ(
        CDGLoader::BuildMatchQuery(DatabaseType::MSSQL, "#_tmp_tbl_dgt_computers", {1}),
        "SELECT DCS.SourceUuid_id, DCS.Uuid, DCS.Version FROM dbo.tblf_groupeval_content_status as DCS JOIN "
        "#_tmp_tbl_dgt_computers AS TMP ON TMP.SourceUuid_id = DCS.SourceUuid_id WHERE DCS.DeltaAction = 1 "
        "and "
        "DCS.is_history = 0 ORDER BY DCS.SourceUuid_id");
}

TEST_F(DGLoaderTest, RequestedComputersGetTheirCurrentMatches)
{
    // Computer 1 has two current, added rows, one historical row and one with DeltaAction 2.
    // Computer 3 lacks uuid and version, 5 has one uuid of only ten bytes, 6 lacks just the
    // version, and 4 has no row at all.
    m_db.Execute(
        "INSERT INTO tblf_groupeval_content_status VALUES "
        "(1, UNHEX(REPEAT('01', 16)), 5, 1, 0), (1, UNHEX(REPEAT('02', 16)), 6, 1, 0),"
        "(1, UNHEX(REPEAT('03', 16)), 7, 1, 1), (1, UNHEX(REPEAT('04', 16)), 8, 2, 0),"
        "(2, UNHEX(REPEAT('05', 16)), 1, 1, 0),"
        "(3, NULL, NULL, 1, 0),"
        "(5, UNHEX(REPEAT('FF', 16)), 1, 1, 0), (5, UNHEX('0102030405060708090A'), 2, 1, 0),"
        "(6, UNHEX(REPEAT('06', 16)), NULL, 1, 0)");
    CDGLoader::LoadSomeDevices(m_storage, {1, 3, 4, 5, 6}, m_pool.pool, DatabaseType::MySQL);
    // The lists of 3, 4 and 6 are empty but count as pending like the others.
    EXPECT_EQ(m_storage.GetPendingCount(), 5U);  // computer 2 was not asked for
    TemplateKey shortUuid{};
    for (std::uint8_t i = 0; i < 10; ++i)
        shortUuid.uuid[i] = static_cast<std::uint8_t>(i + 1);
    shortUuid.version = 2;
    // Only current, added rows count; a short uuid is zero-filled. The same
    // answers come from the pending reports and, after the merge, the index.
    const struct
    {
        Keys keys;
        Ids members;
    } cases[] = {{{Entry(1, 5), Entry(2, 6)}, {1}},
                 {{Entry(3, 7)}, {}},
                 {{Entry(4, 8)}, {}},
                 {{Entry(5, 1)}, {}},
                 {{Entry(6, 0)}, {}},
                 {{shortUuid, Entry(0xFF, 1)}, {5}}};
    for (const bool merged : {false, true})
    {
        if (merged)
            m_storage.Merge();
        for (const auto& c : cases)
            EXPECT_EQ(m_storage.MatchComputers(c.keys), c.members) << merged << " " << c.members.size();
    }
    // Computer 3 has neither uuid nor version and logs both messages; computer 6 adds the second
    // message for its version.
    EXPECT_EQ(LogCount("Failed to add data to DGMemStorage. Uuid of dynamic group template is NULL."), 1);
    EXPECT_EQ(LogCount("Failed to add data to DGMemStorage. Version of dynamic group is NULL."), 2);
    EXPECT_EQ(LogCount("Loading devices with changed match took: "), 1);
}

TEST_F(DGLoaderTest, ManyComputersGoThroughTheTemporaryTable)
{
    FillComputers(600);
    // 51 and 250 ids fit one statement. 251 leave a rest of one row, which needs a second
    // statement of its own.
    const struct
    {
        int computers;
        std::int64_t inserts;
    } cases[] = {{50, 0}, {51, 1}, {250, 1}, {251, 2}, {500, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.computers);
        Ids ids;
        for (int i = 1; i <= c.computers; ++i)
            ids.push_back(i);
        // The counter runs on for the whole session, so only its growth during the load says
        // something.
        const std::int64_t inserts = SessionCounter("COM_INSERT");
        // A new storage for each case keeps the pending count free of the lists from the case
        // before.
        DGMemStorage storage;
        CDGLoader::LoadSomeDevices(storage, ids, m_pool.pool, DatabaseType::MySQL);
        // Up to 50 ids go into the IN list and insert nothing; 500: the two
        // 250-row executions go in one array execution.
        EXPECT_EQ(SessionCounter("COM_INSERT") - inserts, c.inserts);
        EXPECT_EQ(storage.GetPendingCount(), static_cast<std::size_t>(c.computers));
        storage.Merge();
        const Ids members = storage.MatchComputers({Entry(0xAB, 3)});
        ASSERT_EQ(members.size(), static_cast<std::size_t>(c.computers));
        EXPECT_EQ(members.back(), c.computers);
    }
}

TEST_F(DGLoaderTest, TheTenThousandthHandedOverComputerTriggersAMerge)
{
    FillComputers(10001);
    // Computer 10,000 is handed over when the row of 10,001 arrives, which triggers the merge.
    // Computer 10,001 follows after the loop and stays pending, since this load does not merge at
    // its end.
    CDGLoader::LoadSomeDevices(m_storage, {}, m_pool.pool, DatabaseType::MySQL);
    EXPECT_EQ(LogCount("Merge took: "), 1);
    EXPECT_EQ(m_storage.GetPendingCount(), 1U);
    // The answer covers merged and pending lists alike: 10,000 + 1.
    EXPECT_EQ(m_storage.MatchComputers({Entry(0xAB, 3)}).size(), 10001U);

    // With exactly 10,000 computers the last is handed over after the loop, where no threshold is
    // checked. The closing merge of the full load then takes them all and writes no "Merge took"
    // line.
    m_db.Execute("DELETE FROM tblf_groupeval_content_status WHERE SourceUuid_id = 10001");
    Brix::Testing::DatabaseLog()->Clear();
    DGMemStorage storage;
    CDGLoader::LoadAllDevices(storage, m_pool.pool, DatabaseType::MySQL);
    EXPECT_EQ(LogCount("Merge took: "), 0);
    EXPECT_EQ(storage.GetPendingCount(), 0U);
    EXPECT_EQ(storage.MatchComputers({Entry(0xAB, 3)}).size(), 10000U);
    EXPECT_EQ(LogCount("Loading all devices took: "), 1);
}

TEST_F(DGLoaderTest, AFullLoadOfAHundredThousandComputersMergesEveryTenThousand)
{
    FillComputers(100000);
    // The merges while reading follow computers 10,000, 20,000 and so on up to 90,000. Computer
    // 100,000 comes after the loop and so does not trigger a tenth.
    CDGLoader::LoadAllDevices(m_storage, m_pool.pool, DatabaseType::MySQL);
    // Nine merges while reading, each logged; the last ten thousand go in the
    // load's closing merge.
    EXPECT_EQ(LogCount("Merge took: "), 9);
    int merges = 0;
    for (const std::string& line : Brix::Testing::DatabaseLog()->Lines())
        if (const auto at = line.find("Merge took: "); at != std::string::npos)
        {
            // 12 is the length of "Merge took: ", so the rest begins with the number of
            // milliseconds.
            const std::string rest = line.substr(at + 12);
            EXPECT_NE(rest.find("ms."), std::string::npos) << line;
            // The cast is needed because isdigit is undefined for negative char values.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rest[0]))) << line;
            ++merges;
        }
    EXPECT_EQ(merges, 9);
    EXPECT_EQ(m_storage.GetPendingCount(), 0U);
    const Ids members = m_storage.MatchComputers({Entry(0xAB, 3)});
    ASSERT_EQ(members.size(), 100000U);
    EXPECT_EQ(members.front(), 1);
    EXPECT_EQ(members.back(), 100000);
}

TEST_F(DGLoaderTest, TheStorageMapperRunsTheFullLoadOnItsStorage)
{
    m_db.Execute(
        "INSERT INTO tblf_groupeval_content_status VALUES (1, UNHEX(REPEAT('01', 16)), 5, 1, 0), "
        "(2, UNHEX(REPEAT('01', 16)), 5, 1, 0), (2, UNHEX(REPEAT('02', 16)), 1, 1, 0)");
    // The test keeps its own pointer to the storage, so it can look at the result of a load
    // started through the mapper.
    auto storage = std::make_shared<DGMemStorage>();
    CDGMemStorageMapper mapper(storage);
    EXPECT_EQ(mapper.GetMapperType(), 335);
    mapper.LoadAllDevices(m_pool.pool, 0);
    EXPECT_EQ(storage->GetPendingCount(), 0U);
    EXPECT_EQ(storage->MatchComputers({Entry(1, 5)}), (Ids{1, 2}));
    // Both keys are required, and computer 1 has only the first.
    EXPECT_EQ(storage->MatchComputers({Entry(1, 5), Entry(2, 1)}), (Ids{2}));
    // Any other type is SQL Server, whose table name this server lacks.
    EXPECT_THROW(mapper.LoadAllDevices(m_pool.pool, 1), std::exception);
    // The failing load stops at its query, before any list is handed over, so the earlier content
    // still answers.
    EXPECT_EQ(storage->MatchComputers({Entry(1, 5)}), (Ids{1, 2}));
}

TEST_F(DGLoaderTest, DeadlocksAreRetriedElevenTimesInAll)
{
    int attempts = 0;
    int waits = 0;
    // Fails each attempt before its query, with the number and state by which the retry rule
    // recognises a deadlock.
    CDGLoader::SetAttemptHook(
        [&](otl_connect&)
        {
            ++attempts;
            throw otl_exception("Deadlock found when trying to get lock", 1213, "40001");
        });
    SetTransactionRetryWait([&] { ++waits; });
    // The retry notices are written to standard output and are counted from there.
    testing::internal::CaptureStdout();
    try
    {
        CDGLoader::LoadSomeDevices(m_storage, {1}, m_pool.pool, DatabaseType::MySQL);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), kDeadlockRetriesExceeded);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    // Ten waits and ten notices lie between eleven attempts. The last failure is followed by
    // neither; it ends the load with the error checked above.
    EXPECT_EQ(attempts, 11);
    EXPECT_EQ(waits, 10);
    int lines = 0;
    // Continuing at at + 1 finds the next notice and not the same one again.
    for (std::size_t at = output.find("Retrying deadlocked transaction ..."); at != std::string::npos;
         at = output.find("Retrying deadlocked transaction ...", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10);
    // The exception leaves the load before its closing log line.
    EXPECT_EQ(LogCount("Loading devices with changed match took: "), 0);
}

TEST_F(DGLoaderTest, OtherDatabaseErrorsBecomeModuleExceptions)
{
    std::string message;
    // The text is captured by reference, so assigning message changes the error that the next load
    // meets. Number and state stay the same throughout: the text alone decides which exception
    // comes out.
    CDGLoader::SetAttemptHook([&](otl_connect&) { throw otl_exception(message, 50000, "HY000"); });

    message = "Localized error: 0x1F, no licence";
    try
    {
        CDGLoader::LoadAllDevices(m_storage, m_pool.pool, DatabaseType::MySQL);
        ADD_FAILURE() << "no error";
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        // The hexadecimal 0x1F in the text is read as the number 31.
        EXPECT_EQ(error.GetLocalizedTextId(), 31U);
    }
    // 0 does not count as a text id, so the same prefix ends in the general database exception.
    message = "Localized error: 0, nothing";
    EXPECT_THROW(CDGLoader::LoadAllDevices(m_storage, m_pool.pool, DatabaseType::MySQL),
                 Brix::Common::Database::CDatabaseException);
    message = "User has no access";
    EXPECT_THROW(CDGLoader::LoadSomeDevices(m_storage, {}, m_pool.pool, DatabaseType::MySQL),
                 Brix::Common::Security::CSecurityException);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
