/*
 * Runs the log data upgrader against a scratch MySQL database and checks three things: which
 * versions are pending, in what order they run and what is recorded afterwards. The registered
 * test upgraders leave their version in symbol 1 of each record and can log their calls, so both
 * the order and the batch size become visible. The stored row is read back as text that shows its
 * value and the number of rows. Failure cases cover construction as well as a walk that breaks off
 * in the middle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <boost/lexical_cast.hpp>
#include <optional>
#include <string>
#include <vector>

#include "database/logs/SymbolContainer.h"
#include "database/logupgrade/LogDataUpgrader.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/ScratchDatabase.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Common::Database::CBackedUpRow;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

constexpr auto kAudit = static_cast<LogType>(122);
constexpr auto kExported = static_cast<LogType>(101);

// A scratch database holding only the key-value table, with a small pool.
struct CVersionDatabase : Brix::Testing::CPooledScratchDatabase
{
    // No value leaves the table without the version row, while an empty string stores a row with
    // empty text. Both count as version 0, but they reach it by different paths.
    explicit CVersionDatabase(std::optional<std::string> stored) : CPooledScratchDatabase("brixupgr")
    {
        CreateKeyValueTable();
        if (stored)
            ExecuteOn(Cs(), "INSERT INTO tbl_key_value_pairs VALUES ('CLogDataUpgrader_version', '" +
                                *stored + "')");
    }
    std::string Stored() const
    {
        // Gives "[value]count". MAX without grouping yields one result row even when nothing
        // matches, so a missing row reads "[]0" and a stored 2 reads "[2]1". The count would
        // expose an update that added a second row.
        return QueryText(Cs(),
                         "SELECT CONCAT('[', IFNULL(MAX(CAST(pair_value AS CHAR)), ''), ']', COUNT(*)) FROM "
                         "tbl_key_value_pairs "
                         "WHERE pair_key = 'CLogDataUpgrader_version'");
    }
};

// Upgraders that append "<version>" to symbol 1 of every record they see.
struct Registered
{
    LogType logType;
    std::int32_t version;
};

// The returned function owns a copy of the upgrader list but only a pointer to the call log, so
// the log must outlive every upgrader registered with it.
UpgraderRegistration Register(std::vector<Registered> upgraders, std::vector<std::string>* calls = nullptr)
{
    return [upgraders, calls](const UpgraderRegistrationCallback& add)
    {
        for (const auto& u : upgraders)
            add(
                u.logType,
                [u, calls](std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType type,
                           LogType logType,
                           const std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>& records)
                {
                    // These checks run inside the upgrader, so they prove something only where it
                    // is called. The tests also compare the marks or the call log for that reason.
                    EXPECT_NE(pool, nullptr);
                    EXPECT_EQ(type, DatabaseType::MySQL);
                    EXPECT_EQ(logType, u.logType);
                    // Version 3 called with two records is logged as "3x2", and an empty batch as
                    // "3x0".
                    if (calls)
                        calls->push_back(std::to_string(u.version) + "x" + std::to_string(records.size()));
                    // Appending and not overwriting keeps the order: version 3 followed by 5
                    // leaves "<3><5>".
                    for (const auto& record : records)
                        record->SetString(1, record->GetString(1) + "<" + std::to_string(u.version) + ">");
                },
                u.version);
    };
}

std::vector<CBackedUpRow> Rows(int count)
{
    std::vector<CBackedUpRow> rows(count);
    for (auto& row : rows)
    {
        // Every row gets its own container, so a change to one record cannot pass for a change to
        // another.
        row.record = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
        // Symbol 1 starts as an empty string, which the upgraders read before they append to it.
        row.record->SetString(1, "");
    }
    return rows;
}

TEST(LogDataUpgraderTest, StoredVersionDecidesWhatIsPending)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> stored;
        std::vector<Registered> upgraders;
        // Covers all log types in ascending order, whereas the audit field shows only what the
        // audit upgraders did.
        std::vector<std::int32_t> pending;
        const char* audit;      ///< symbol 1 after an audit batch
        const char* finalized;  ///< the stored row after FinalizeUpgrades
    };
    // In the negative case -7 lies below both versions, so 1 and 2 are pending, but the audit
    // batch shows only "<1>" because 2 belongs to the other log type. The last two cases end with
    // a recorded version lower than the stored one: 9 becomes 0 and +12 becomes 3, the highest
    // version registered.
    const Case cases[] = {
        {"missing row", std::nullopt, {{kExported, 2}}, {2}, "", "[2]1"},
        {"the set-up's upgrader already recorded", "2", {{kExported, 2}}, {}, "", "[2]1"},
        {"empty value", "", {{kExported, 2}}, {2}, "", "[2]1"},
        {"negative", "-7", {{kExported, 2}, {kAudit, 1}}, {1, 2}, "<1>", "[2]1"},
        {"3 and 5, none recorded", "0", {{kAudit, 5}, {kAudit, 3}}, {3, 5}, "<3><5>", "[5]1"},
        {"3 and 5, 4 recorded", "4", {{kAudit, 5}, {kAudit, 3}}, {5}, "<5>", "[5]1"},
        {"none registered over a higher version", "9", {}, {}, "", "[0]1"},
        {"stored above every registered one", "+12", {{kAudit, 3}}, {}, "", "[3]1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new database for each case, since finalizing rewrites the row that the next case would
        // start from.
        CVersionDatabase db(c.stored);
        CLogDataUpgrader upgrader(db.Pool(), DatabaseType::MySQL, Register(c.upgraders));
        EXPECT_EQ(upgrader.GetPendingVersions(), c.pending);
        auto rows = Rows(2);
        // Only the audit type is walked, yet the finalized version also covers upgraders of the
        // other type that never ran here.
        upgrader.UpgradeLogs(kAudit, rows);
        EXPECT_EQ(rows[0].record->GetString(1), c.audit);
        EXPECT_EQ(rows[1].record->GetString(1), c.audit);
        upgrader.FinalizeUpgrades();
        EXPECT_EQ(db.Stored(), c.finalized);
        // The next construction finds the recorded upgraders done.
        EXPECT_THAT(
            CLogDataUpgrader(db.Pool(), DatabaseType::MySQL, Register(c.upgraders)).GetPendingVersions(),
            IsEmpty());
    }
}

TEST(LogDataUpgraderTest, ConstructionFailures)
{
    // The four texts fail for different reasons: no digits, a fraction, a leading space, and a
    // value one above the largest 32-bit signed number, 2147483647.
    for (const char* stored : {"abc", "1.5", " 2", "2147483648"})
    {
        SCOPED_TRACE(stored);
        CVersionDatabase db{std::string(stored)};
        EXPECT_THROW(CLogDataUpgrader(db.Pool(), DatabaseType::MySQL, Register({{kAudit, 1}})),
                     boost::bad_lexical_cast);
    }
    // 10 lies above every version used below, so each of these upgraders would be dropped as done.
    // The errors show that registrations are checked before that filter.
    CVersionDatabase db("10");
    EXPECT_THAT(
        [&] {
            // The two upgraders have different log types, which shows that a version must be
            // unique across all types.
            CLogDataUpgrader(db.Pool(), DatabaseType::MySQL, Register({{kAudit, 3}, {kExported, 3}}));
        },
        ThrowsMessage<std::runtime_error>(
            "CLogDataUpgrader::CLogDataUpgrader: Cannot have multiple upgraders with same version"));
    // Zero is the boundary: 1 is the lowest version accepted.
    for (const std::int32_t version : {0, -1})
        EXPECT_THAT(
            [&] {
                CLogDataUpgrader(db.Pool(), DatabaseType::MySQL, Register({{kAudit, version}}));
            },
            ThrowsMessage<std::runtime_error>(
                "CLogDataUpgrader::RegisterUpgrader: Version must be greater than 0"));
    // An empty registration function is not treated as "no upgraders". Calling it raises Boost's
    // own error, which leaves the constructor unchanged.
    EXPECT_THAT([&] { CLogDataUpgrader(db.Pool(), DatabaseType::MySQL, UpgraderRegistration()); },
                ThrowsMessage<boost::bad_function_call>("call to empty boost::function"));
    // None of the failed constructions changed the recorded version.
    EXPECT_EQ(db.Stored(), "[10]1");
}

TEST(LogDataUpgraderTest, UpgradeLogsWalksThePendingUpgradersOfTheLogType)
{
    CVersionDatabase db(std::nullopt);
    std::vector<std::string> calls;
    // Registered as 4, 2, 1 so that running in registration order would give a different log from
    // running by version.
    CLogDataUpgrader upgrader(db.Pool(), DatabaseType::MySQL,
                              Register({{kAudit, 4}, {kExported, 2}, {kAudit, 1}}, &calls));
    // An empty batch still reaches both audit upgraders, in ascending order, and skips version 2
    // of the other type.
    upgrader.UpgradeLogs(kAudit, {});
    EXPECT_THAT(calls, ElementsAre("1x0", "4x0"));
    calls.clear();
    auto rows = Rows(3);
    // No upgrader is registered for this type, so the walk calls nothing and leaves the records
    // alone.
    upgrader.UpgradeRows(static_cast<LogType>(7), rows);
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_EQ(rows[2].record->GetString(1), "");
    upgrader.UpgradeLogs(kExported, rows);
    EXPECT_THAT(calls, ElementsAre("2x3"));
    EXPECT_EQ(rows[2].record->GetString(1), "<2>");
    // Upgrading alone records nothing. The row would appear only after FinalizeUpgrades.
    EXPECT_EQ(db.Stored(), "[]0");
}

TEST(LogDataUpgraderTest, AFailingOrEmptyUpgraderStopsTheWalk)
{
    CVersionDatabase db(std::nullopt);
    bool laterRan = false;
    CLogDataUpgrader upgrader(
        db.Pool(), DatabaseType::MySQL,
        [&](const UpgraderRegistrationCallback& add)
        {
            // Writes to the first record without checking the size, so this upgrader needs a batch
            // of at least one row.
            add(
                kAudit, [](auto, auto, auto, const auto& records) { records[0]->SetString(1, "first"); }, 1);
            add(
                kAudit, [](auto, auto, auto, const auto&) { throw std::runtime_error("upgrader failed"); },
                2);
            add(
                kAudit, [&](auto, auto, auto, const auto&) { laterRan = true; }, 3);
            // Registration accepts an empty function. The error comes only when a walk reaches it.
            add(kExported, LogUpgradeFunction(), 4);
        });
    auto rows = Rows(1);
    EXPECT_THAT([&] { upgrader.UpgradeLogs(kAudit, rows); },
                ThrowsMessage<std::runtime_error>("upgrader failed"));
    EXPECT_FALSE(laterRan);
    // The first upgrader's change survives the failure of the second, as the walk undoes nothing
    // in the records.
    EXPECT_EQ(rows[0].record->GetString(1), "first");
    // The same upgrader object remains usable after the failed audit walk and reaches the empty
    // function of the other type.
    EXPECT_THROW(upgrader.UpgradeLogs(kExported, rows), boost::bad_function_call);
}

// Versions 5 and 3 of the log type and 4 of another: 3 runs, then 5, never 4;
// an empty function between two others ends the walk with Boost's error after
// the first. Either way the rows' containers and the pool keep the reference
// counts they had.
TEST(LogDataUpgraderTest, UpgradeRowsRunsLowestVersionFirstAndLeavesReferenceCounts)
{
    CVersionDatabase db(std::nullopt);
    // Taken before the upgrader exists, to show below that construction adds a lasting reference
    // to the pool.
    const auto poolCount = db.Pool().use_count();
    std::vector<std::string> calls;
    CLogDataUpgrader upgrader(db.Pool(), DatabaseType::MySQL,
                              Register({{kAudit, 5}, {kExported, 4}, {kAudit, 3}}, &calls));
    auto rows = Rows(2);
    const auto rowCount = rows[0].record.use_count();
    // The upgrader keeps the pool for its lifetime, so this count, and not the earlier one, is the
    // baseline for the walk.
    const auto upgraderPoolCount = db.Pool().use_count();
    EXPECT_GT(upgraderPoolCount, poolCount);
    upgrader.UpgradeRows(kAudit, rows);
    EXPECT_THAT(calls, ElementsAre("3x2", "5x2"));
    EXPECT_EQ(rows[1].record->GetString(1), "<3><5>");
    // The walk's temporary list shared the containers. An unchanged count shows that it released
    // them on return.
    EXPECT_EQ(rows[0].record.use_count(), rowCount);
    EXPECT_EQ(db.Pool().use_count(), upgraderPoolCount);

    bool thirdRan = false;
    CLogDataUpgrader broken(
        db.Pool(), DatabaseType::MySQL,
        [&](const UpgraderRegistrationCallback& add)
        {
            add(
                kAudit, [](auto, auto, auto, const auto& records) { records[0]->SetString(1, "first"); }, 1);
            add(kAudit, LogUpgradeFunction(), 2);
            add(
                kAudit, [&](auto, auto, auto, const auto&) { thirdRan = true; }, 3);
        });
    // A second upgrader now holds the pool too, so the baseline is taken again.
    const auto brokenPoolCount = db.Pool().use_count();
    EXPECT_THAT([&] { broken.UpgradeRows(kAudit, rows); },
                ThrowsMessage<boost::bad_function_call>("call to empty boost::function"));
    EXPECT_FALSE(thirdRan);
    // The record held "<3><5>" from the earlier walk. Finding "first" proves that version 1 ran
    // before the empty function stopped the walk.
    EXPECT_EQ(rows[0].record->GetString(1), "first");
    // Here the list was released while the exception unwound the walk, and the counts must match
    // just as after a normal return.
    EXPECT_EQ(rows[0].record.use_count(), rowCount);
    EXPECT_EQ(db.Pool().use_count(), brokenPoolCount);
}

}  // namespace
