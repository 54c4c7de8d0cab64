// The key frames per source on an installed test database, with the
// server's uuid-to-id procedure of the static objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dal/UuidToIdMapper.h"
#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/etl/processing/KeyframeNumbers.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/PlanRun.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// The tests share one database and rows stay between them, so the plan test uses a third uuid of
// its own and the first test's key frames cannot mix into its result.
constexpr const char* kSource = "6f1c4a52-7d0e-4c3b-9a8f-2b5d1e0c9a71";
constexpr const char* kOther = "6f1c4a52-7d0e-4c3b-9a8f-2b5d1e0c9a72";
constexpr const char* kCloned = "6f1c4a52-7d0e-4c3b-9a8f-2b5d1e0c9a73";
constexpr std::int32_t kCloningTickets = 220;

// One installed database for the program's tests.
class KeyframeNumbersTest : public testing::Test
{
protected:
    // Runs once before the first fixture is built. The fixture's members take the pool from s_db
    // in their initializers, so the database has to exist by then.
    static void SetUpTestSuite()
    {
        s_db = new Brix::Testing::CPooledScratchDatabase("etlkf");
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }
    static void TearDownTestSuite() { delete s_db; }

    // Stores the key frame as the status plans do, through the table's key.
    void StoreKeyframe(const char* source, std::int32_t logType, std::int64_t keyframe)
    {
        // REPLACE removes a row with the same key before it inserts, so storing again for one
        // source and log type overwrites the key frame. The uuid goes through the same resolver
        // that the code under test uses, which gives both the same id.
        Brix::Testing::ExecuteOn(s_db->Cs(),
                                 "REPLACE INTO tbl_log_kf_per_source (SourceUuid_id, keyframe_no, logtype) "
                                 "VALUES (" +
                                     std::to_string(m_resolver->GetId(source)) + ", " +
                                     std::to_string(keyframe) + ", " + std::to_string(logType) + ")");
    }

    static inline Brix::Testing::CPooledScratchDatabase* s_db = nullptr;
    // Stands before m_keyframes because members are initialized in the order of their declaration
    // and m_keyframes is handed this resolver.
    std::shared_ptr<CUuidToIdMapper> m_resolver = std::make_shared<CUuidToIdMapper>(
        DatabaseType::MySQL, s_db->Pool(), 100, "usp_static_object_ids_get");
    CKeyframeNumbers m_keyframes{DatabaseType::MySQL, s_db->Pool(), m_resolver};
};

TEST_F(KeyframeNumbersTest, TheCurrentKeyframeOfEveryLogTypeOfTheSource)
{
    // A source without any rows gives an empty map, not an error.
    EXPECT_TRUE(m_keyframes.GetKeyframeNumbers(kSource).empty());

    // Both stores have the key of source and log type 220, so 4 replaces 3 and only {220, 4} is
    // left.
    StoreKeyframe(kSource, 220, 3);
    StoreKeyframe(kSource, 220, 4);
    EXPECT_EQ(m_keyframes.GetKeyframeNumbers(kSource), (std::map<std::int32_t, std::int64_t>{{220, 4}}));

    StoreKeyframe(kSource, 40, 2);
    // The value is above the 32-bit range, which ends at 4,294,967,295 even when unsigned, so a
    // narrowed key frame would show here.
    StoreKeyframe(kSource, 4, 5'000'000'000LL);
    // The same log type under another source must not change the first source's 220, which stays
    // 4.
    StoreKeyframe(kOther, 220, 9);
    EXPECT_EQ(m_keyframes.GetKeyframeNumbers(kSource),
              (std::map<std::int32_t, std::int64_t>{{4, 5'000'000'000LL}, {40, 2}, {220, 4}}));
    EXPECT_EQ(m_keyframes.GetKeyframeNumbers(kOther), (std::map<std::int32_t, std::int64_t>{{220, 9}}));
    // Five stores leave four rows: log types 220, 40 and 4 of the first source and 220 of the
    // other. The second store replaced the first.
    EXPECT_EQ(
        Brix::Testing::QueryText(s_db->Cs(), "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_log_kf_per_source"),
        "4");
}

TEST_F(KeyframeNumbersTest, TheStatusPlanLeavesTheLastKeyframeOfABatch)
{
    // The installer makes the cloning tickets' table for its routines.
    const std::int32_t source = m_resolver->GetId(kCloned);
    std::vector<ETLUtils::CETLInternalLogItem> items{
        Brix::Testing::MakeLogItem(kCloningTickets, 1, 1, 3, source),
        Brix::Testing::MakeLogItem(kCloningTickets, 2, 2, 4, source)};
    items[0].csn = 1;
    items[1].csn = 2;
    otl_connect connection;
    connection.rlogon(s_db->Cs().c_str(), 0);
    Brix::Testing::RunPlan(connection, ETL::EtlPlanManager().GetPlan(kCloningTickets, 0), items);
    // The connection was opened without auto-commit, and the key frames are read back over other
    // connections, which see the plan's rows only after this commit.
    connection.commit();
    connection.logoff();

    EXPECT_EQ(m_keyframes.GetKeyframeNumbers(kCloned),
              (std::map<std::int32_t, std::int64_t>{{kCloningTickets, 4}}));
    // The two items of the batch share one source and end as a single status row.
    EXPECT_EQ(Brix::Testing::QueryText(s_db->Cs(),
                                       "SELECT CAST(COUNT(*) AS CHAR) FROM "
                                       "tblf_computercloningtickets_status WHERE SourceUuid_id = " +
                                           std::to_string(source)),
              "1");
}

TEST(KeyframeNumbersUuidTest, AnInvalidUuidFailsBeforeAnyDatabaseWork)
{
    // Without pools any database work would fail differently.
    auto resolver =
        std::make_shared<CUuidToIdMapper>(DatabaseType::MySQL, nullptr, 100, "usp_static_object_ids_get");
    // The uuid text has to be rejected before the null pools are touched. The check pins only the
    // exception type, not its message.
    CKeyframeNumbers keyframes(DatabaseType::MySQL, nullptr, resolver);
    EXPECT_THAT([&] { keyframes.GetKeyframeNumbers("not a uuid"); }, testing::Throws<std::runtime_error>());
}

TEST(KeyframeNumbersTextTest, TheTableNameFollowsTheDatabaseType)
{
    // The two forms differ only in the dbo. prefix of the table. :p2<int> is an OTL placeholder
    // that declares the bound variable together with its type.
    EXPECT_EQ(CKeyframeNumbers::StatementText(DatabaseType::MySQL),
              "SELECT logtype, keyframe_no FROM tbl_log_kf_per_source WHERE SourceUuid_id=:p2<int>");
    EXPECT_EQ(CKeyframeNumbers::StatementText(DatabaseType::MSSQL),
              "SELECT logtype, keyframe_no FROM dbo.tbl_log_kf_per_source WHERE SourceUuid_id=:p2<int>");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
