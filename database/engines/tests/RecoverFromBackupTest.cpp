/*
 * Tests how the database setupper feeds backed-up logs to the log processing. A fake backup hands
 * out planned batches or given rows, the setupper gathers them into portions, and a recording ETL
 * mapper notes the size of each portion it receives. The tests compare those sizes with the plan,
 * check the errors for unusable inputs, and check that one blob symbol is compressed on the way.
 * The setupper works on a scratch database, while the backup and the ETL mapper are in-memory
 * fakes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "database/engines/DBSetuppers.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/logs/CompressedBlob.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace
{
using namespace Brix::Common::Database;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper;
using Brix::Testing::DatabaseLog;

// Delivers the planned batches one by one: (rows, bytes, last).
class CPlannedBackup : public IUpgradeLogMapper::ILogBackup
{
public:
    // The byte count is simply what the reader reports and need not match the rows, so a test can
    // cross the byte limit with a handful of rows.
    struct Batch
    {
        int rows;
        std::uint64_t bytes;
        bool last;
    };
    explicit CPlannedBackup(std::deque<Batch> plan) : m_plan(std::move(plan)) {}
    bool BackupTableExisted() const override { return true; }
    void BackupOldLogs(
        const CStarSchemaComparison&, std::uint64_t, IUpgradeLogMapper&,
        const std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IReadDataSchema>&)
        override
    {
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> ReadOldLogsSizes(std::int32_t, std::int64_t,
                                                                        std::int64_t) override
    {
        return {};
    }
    BackupReader ReadOldLogs(std::int32_t, std::int64_t offset, std::int64_t limit) override
    {
        // Recovery is expected to ask for the whole backup in one read: from offset -1 with a very
        // large limit.
        EXPECT_EQ(offset, -1);
        EXPECT_EQ(limit, 100000000000LL);
        // The reader captures this, so the backup object must outlive it.
        return [this](std::vector<CBackedUpRow>& rows)
        {
            ++calls;
            // Calling front on an empty deque is undefined, so a plan must end with a batch marked
            // last and the reader must not be called after it.
            const Batch batch = m_plan.front();
            m_plan.pop_front();
            // Rows are appended to what the caller already holds. The 7 comes back as the keyframe
            // number that CRecordingEtl checks.
            for (int i = 0; i < batch.rows; ++i)
                rows.push_back(CBackedUpRow{nullptr, i, 7});
            return CBackupBatch{batch.bytes, batch.last};
        };
    }
    void DropBackupTable() override {}
    int calls = 0;

private:
    std::deque<Batch> m_plan;
};

// Stands in for the log processing: it records one total per ProcessETLData call and checks the
// options and row metadata that recovery must set. Duplicate filtering has to be off and the
// recovery flag on.
class CRecordingEtl : public IETLLogMapper
{
public:
    std::int32_t GetMapperType() override { return 313; }
    std::vector<ProcessedLogSource> ProcessETLData(SerializedRowsByLogType& rows,
                                                   const std::shared_ptr<Brix::Common::Kernel::ITranslator>&,
                                                   const ETLProcessOptions& options) override
    {
        EXPECT_FALSE(options.filterDuplicities);
        EXPECT_TRUE(options.recoveringFromBackup);
        std::size_t count = 0;
        // The rows come grouped by log type, so a portion is the sum over all groups.
        for (const auto& [type, list] : rows)
        {
            for (const auto& row : list)
            {
                EXPECT_EQ(row.metadata->GetLogType(), type);
                EXPECT_EQ(row.metadata->GetKeyframeNo(), 7);
            }
            count += list.size();
        }
        portions.push_back(count);
        return {};
    }
    std::map<std::int32_t, std::int64_t> GetKeyframeNumbers(const std::string&) override { return {}; }
    void TrimTableChanges() override {}
    std::vector<std::size_t> portions;
};

// The log data upgrader keeps its version record in the key-value table.
struct CRecoveryDatabase : Brix::Testing::CPooledScratchDatabase
{
    CRecoveryDatabase() : CPooledScratchDatabase("brixrecover") { CreateKeyValueTable(); }
};

// Runs one recovery with a limit of 1000 bytes on a fresh database and returns the portion sizes.
// For batches of 2 rows with 600 bytes, 3 with 600 and 1 with 10, the first total of 600 stays
// under the limit, 1200 passes it and sends 5 rows, and the last batch sends the remaining 1.
std::vector<std::size_t> Recover(std::deque<CPlannedBackup::Batch> plan, int* calls = nullptr)
{
    CRecoveryDatabase db;
    auto etl = std::make_shared<CRecordingEtl>();
    Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper setupper(db.Pool(), DatabaseType::MySQL,
                                                                              {}, {}, etl, nullptr);
    auto backup = std::make_shared<CPlannedBackup>(std::move(plan));
    setupper.RecoverFromBackup(static_cast<Brix::Common::DataDefinition::Logs::LogType>(101), nullptr, backup,
                               1000);
    if (calls)
        *calls = backup->calls;
    return etl->portions;
}

TEST(RecoverFromBackupTest, PortionsFollowTheByteAndRowLimits)
{
    // The log is shared, so earlier messages are cleared before one is searched for.
    DatabaseLog()->Clear();
    // A backup without rows must not call the ETL mapper at all, not even with an empty portion.
    EXPECT_TRUE(Recover({{0, 0, true}}).empty());
    EXPECT_THAT(Recover({{100000, 10, true}}), ::testing::ElementsAre(100000u));
    EXPECT_TRUE(DatabaseLog()->Contains(
        "DBSetupperBase: RecoverFromBackup: ProcessETL processing rows: 100000 in serialized bytes: 10"));
    EXPECT_THAT(Recover({{99999, 10, true}}), ::testing::ElementsAre(99999u));
    // Limits are tested after a whole batch: the portion may overshoot by one batch.
    EXPECT_THAT(Recover({{2, 600, false}, {3, 600, false}, {1, 10, true}}), ::testing::ElementsAre(5u, 1u));
    // Empty batches do not end the reading; only the last flag does. The reader is therefore
    // called three times and a single portion of 4 rows comes out.
    int calls = 0;
    EXPECT_THAT(Recover({{0, 0, false}, {0, 0, false}, {4, 10, true}}, &calls), ::testing::ElementsAre(4u));
    EXPECT_EQ(calls, 3);
    // The second batch both passes the limit, at 2010 bytes, and is the last one; no empty portion
    // may follow the 3 rows.
    EXPECT_THAT(Recover({{1, 10, false}, {2, 2000, true}}), ::testing::ElementsAre(3u));
}

TEST(RecoverFromBackupTest, MissingEtlMapperAndForeignBackupsAreErrors)
{
    CRecoveryDatabase db;
    // The empty fifth argument leaves the setupper without an ETL mapper.
    Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper setupper(db.Pool(), DatabaseType::MySQL,
                                                                              {}, {}, {}, nullptr);
    const auto type = static_cast<Brix::Common::DataDefinition::Logs::LogType>(101);
    // A bare ILogBackup is not the IUpgradeLogMapper::ILogBackup that recovery reads from.
    EXPECT_THROW(setupper.RecoverFromBackup(type, nullptr, std::make_shared<ILogBackup>(), 1000),
                 std::runtime_error);
    auto backup = std::make_shared<CPlannedBackup>(std::deque<CPlannedBackup::Batch>{{1, 10, true}});
    EXPECT_THAT([&] { setupper.RecoverFromBackup(type, nullptr, backup, 1000); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "CDBSetupperBase::RecoverFromBackup: The ETL log mapper does not exist."));
}

}  // namespace

namespace
{
// Delivers real containers in a single last batch. They are shared with the test, so changes made
// in place during recovery can be inspected afterwards. The base class gets an empty plan, which
// the overridden reader never touches.
class CRowsBackup : public CPlannedBackup
{
public:
    explicit CRowsBackup(std::vector<std::shared_ptr<Brix::Common::Logs::CSymbolContainer>> rows)
        : CPlannedBackup({}), m_rows(std::move(rows))
    {
    }
    BackupReader ReadOldLogs(std::int32_t, std::int64_t, std::int64_t) override
    {
        return [this](std::vector<CBackedUpRow>& rows)
        {
            for (const auto& row : m_rows)
                rows.push_back(CBackedUpRow{row, 1, 7});
            return CBackupBatch{10, true};
        };
    }

private:
    std::vector<std::shared_ptr<Brix::Common::Logs::CSymbolContainer>> m_rows;
};

TEST(RecoverFromBackupTest, ExportedConfigurationValuesAreCompressedOnce)
{
    using Brix::Common::Logs::CSymbolContainer;
    // Three cases: a plain 1000-byte blob under symbol 1892, a row without that symbol, and a blob
    // that is already compressed.
    auto plain = std::make_shared<CSymbolContainer>();
    plain->AddBlob(1892, std::string(1000, 'x'));
    auto other = std::make_shared<CSymbolContainer>();
    other->AddString(7, "untouched");
    auto compressed = std::make_shared<CSymbolContainer>();
    compressed->AddBlob(1892, Brix::Common::Logs::CompressBlob("already"));
    // A copy taken beforehand, because recovery receives this very container.
    const std::string before = compressed->GetBlob(1892);

    CRecoveryDatabase db;
    auto etl = std::make_shared<CRecordingEtl>();
    Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper setupper(db.Pool(), DatabaseType::MySQL,
                                                                              {}, {}, etl, nullptr);
    setupper.RecoverFromBackup(static_cast<Brix::Common::DataDefinition::Logs::LogType>(101), nullptr,
                               std::make_shared<CRowsBackup>(std::vector{plain, other, compressed}), 1000);
    EXPECT_TRUE(Brix::Common::Logs::IsCompressedBlob(plain->GetBlob(1892)));
    // A thousand equal bytes shrink far below 100, and the size of 1 shows that the blob was
    // replaced, not added beside the old one.
    EXPECT_LT(plain->GetBlob(1892).size(), 100u);
    EXPECT_EQ(plain->GetSize(), 1u);
    EXPECT_EQ(other->GetString(7), "untouched");
    // Identical bytes prove that a compressed blob is not compressed again.
    EXPECT_EQ(compressed->GetBlob(1892), before);
    EXPECT_FALSE(Brix::Common::Logs::IsCompressedBlob("plain text"));
    EXPECT_EQ(etl->portions, std::vector<std::size_t>{3});
}
}  // namespace
