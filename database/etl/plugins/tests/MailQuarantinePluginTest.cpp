// The mail-quarantine plug-in: deletion markers and releases applied to the
// stored add rows of the same computer, around the plans of both log types.
#include <gtest/gtest.h>

#include "database/etl/plugins/ETLInvokerMailQuarantinePlugin.h"
#include "database/etl/plugins/tests/PluginFixture.h"

namespace Brix::Testing
{
namespace
{

using ETLUtils::ETLInvokerMailQuarantinePlugin;
using Plugin = ETLInvokerMailQuarantinePlugin;

// Full logs and deletion markers share this log type; only their content tells them apart.
constexpr std::int32_t kAdd = 268;
constexpr std::int32_t kRelease = 263;

// An add log of item `item` from computer `source`: a full one with a
// subject and a sender, or a deletion marker with the item only.
ETLUtils::CETLInternalLogItem Added(int item, std::int32_t source, std::int64_t sequenceNo)
{
    return MakeLog(kAdd, source, sequenceNo,
                   [&](Brix::Common::Logs::CSymbolContainer& data)
                   {
                       // The computer appears twice: as a UUID among the log's values and as the
                       // number `source` of the log item. The plug-in matches rows by the number.
                       data.AddUuid(5505, TestUuid(source));
                       data.AddInt64(5506, 1);
                       data.AddTime(5507, UtcTime(2026, 12, 1, 10, 0, 0));
                       // The item's UUID, under the same symbol that a marker carries alone.
                       data.AddUuid(5513, TestUuid(item));
                       data.AddString(5510, "subject " + std::to_string(item));
                       data.AddString(5511, "sender@example.org");
                   });
}

// No subject and no sender: the item's UUID is the only value, and that makes the log a marker.
ETLUtils::CETLInternalLogItem Marker(int item, std::int32_t source)
{
    return MakeLog(kAdd, source, -1,
                   [&](Brix::Common::Logs::CSymbolContainer& data) { data.AddUuid(5513, TestUuid(item)); });
}

ETLUtils::CETLInternalLogItem Released(int item, std::int32_t source)
{
    return MakeLog(kRelease, source, -1,
                   [&](Brix::Common::Logs::CSymbolContainer& data)
                   {
                       data.AddUuid(5399, TestUuid(source));
                       data.AddTime(5401, UtcTime(2026, 12, 1, 11, 0, 0));
                       // A release names its item under 5503, not under 5513 as the add logs do.
                       data.AddUuid(5503, TestUuid(item));
                   });
}

// Five logs go in. Two stay in the batch in their old order, two become deletions, and the one
// without an item is dropped: it is found in neither result.
TEST(MailQuarantinePluginTest, SplitsAnAddBatchIntoStoredLogsAndDeletionMarkers)
{
    // A subject alone, without sender or time, is enough for the log to stay and be stored.
    auto subjectOnly = MakeLog(kAdd, 4, -1,
                               [](Brix::Common::Logs::CSymbolContainer& data)
                               {
                                   data.AddUuid(5513, TestUuid(3));
                                   data.AddString(5510, "only a subject");
                               });
    auto withoutItem = MakeLog(
        kAdd, 4, -1, [](Brix::Common::Logs::CSymbolContainer& data) { data.AddString(5510, "no item"); });
    std::vector<ETLUtils::CETLInternalLogItem> batch{Added(1, 4, 1), Marker(2, 4), subjectOnly, withoutItem,
                                                     Marker(5, 6)};
    Plugin plugin;
    plugin.CollectDeletedItems(batch);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].data->GetString(5510), "subject 1");
    EXPECT_EQ(batch[1].data->GetString(5510), "only a subject");
    // The 16 raw bytes of TestUuid(n). This holds for n from 0 to 9 only, because TestUuid writes
    // n in decimal digits: item 10 would end in the byte 0x10, not 10.
    const auto bytes = [](int n)
    {
        std::string uuid(16, '\0');
        uuid[15] = static_cast<char>(n);
        return uuid;
    };
    // Each deletion keeps the computer beside the item, in the order of the batch: item 2 of
    // computer 4, then item 5 of computer 6.
    EXPECT_EQ(plugin.GetDeletedUuids(), (std::vector<Plugin::QuarantineItem>{{bytes(2), 4}, {bytes(5), 6}}));
}

struct QuarantineDatabase : CPluginDatabase
{
    QuarantineDatabase()
        : CPluginDatabase("etlquarantine",
                          {"tblf_mailquarantineadd_event", "tblf_mailquarantinerelease_event"})
    {
    }
    // Item, computer and release mark of every add row.
    std::string AddRows() const
    {
        // The last two hex digits are enough to tell the small item numbers apart: "01|6|0" is
        // item 1 on computer 6, not released. The sort makes the text comparable.
        return Rows(
            "SELECT RIGHT(HEX(QuarantineItemUuid), 2), SourceUuid_id, Released FROM "
            "tblf_mailquarantineadd_event ORDER BY QuarantineItemUuid, SourceUuid_id");
    }
};

TEST(MailQuarantinePluginTest, MarkersDeleteOnlyTheAddRowsOfTheirOwnComputer)
{
    QuarantineDatabase db;
    // One plug-in serves all batches while each batch gets a new invoker, so a deletion left over
    // from one batch would be carried into the next.
    auto plugin = std::make_shared<Plugin>();
    // Item 1 quarantined on computers 4 and 6, item 2 on computer 4.
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Added(1, 4, 1), Added(1, 6, 1), Added(2, 4, 2)}));
    ASSERT_EQ(db.AddRows(), "01|4|0;01|6|0;02|4|0");

    // A batch of markers only: deleted at once in a transaction of the plug-in's own.
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Marker(1, 4)}));
    EXPECT_EQ(db.AddRows(), "01|6|0;02|4|0");
    EXPECT_TRUE(plugin->GetDeletedUuids().empty());

    // Another computer's marker leaves computer 4's row of item 2.
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Marker(2, 6)}));
    // The item's UUID matches but the computer does not, so the join finds no row.
    EXPECT_EQ(db.AddRows(), "01|6|0;02|4|0");

    // Markers beside full logs: the deletion goes with the plan's transaction.
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Added(3, 4, 3), Marker(2, 4), Marker(1, 6)}));
    // Both older rows go, (2,4) and (1,6), and the full log of the same batch is stored.
    EXPECT_EQ(db.AddRows(), "03|4|0");
    EXPECT_TRUE(plugin->GetDeletedUuids().empty());
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_mailquarantineadd_event WHERE QuarantineItemUuid IS NULL"),
              "0")
        << "markers are not stored";
}

TEST(MailQuarantinePluginTest, ADeletionWhosePlanTransactionDeadlockedAtTheCommitIsDoneByTheRepeatedAttempt)
{
    QuarantineDatabase db;
    // Replaces the wait between attempts by a counter, so the number of repeats can be checked.
    CCountedRetryWaits waits;
    auto plugin = std::make_shared<Plugin>();
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Added(1, 4, 1), Added(2, 4, 2)}));

    auto deadlock = std::make_shared<CDeadlockFirstCommit>(kAdd);
    // The first attempt's deletion is never committed. The collected marker therefore has to
    // survive that attempt; if it were cleared before the commit succeeded, item 1 would still be
    // there at the end.
    ASSERT_TRUE(CTestInvoker(db, {plugin, deadlock}).RunBatch({Added(3, 4, 3), Marker(1, 4)}));
    EXPECT_EQ(deadlock->armed, 1);
    EXPECT_EQ(deadlock->started, 2) << "the plan transaction ran twice";
    EXPECT_EQ(*waits.count, 1);
    EXPECT_EQ(db.AddRows(), "02|4|0;03|4|0");
    EXPECT_TRUE(plugin->GetDeletedUuids().empty());
}

TEST(MailQuarantinePluginTest, AMarkerOnlyDeletionWhoseOwnTransactionDeadlockedAtTheCommitIsRepeated)
{
    QuarantineDatabase db;
    CCountedRetryWaits waits;
    auto plugin = std::make_shared<Plugin>();
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Added(1, 4, 1), Added(2, 4, 2)}));

    // The failure is armed by connection name, so this text has to be exactly the name under which
    // the plug-in opens its transaction.
    db.FailCommitOfNextTransaction("ETLInvokerMailQuarantinePlugin::OnProcessETLDataOne");
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Marker(1, 4)}));
    // One failed commit, one wait, and the second attempt deletes the row.
    EXPECT_EQ(*waits.count, 1);
    EXPECT_EQ(db.AddRows(), "02|4|0");
    EXPECT_TRUE(plugin->GetDeletedUuids().empty());
}

// Releases are collected over the batches of a request and applied together in OnFinishedETLLoop,
// unlike deletions, which are done with their batch.
TEST(MailQuarantinePluginTest, ReleasesOfARequestMarkTheSameComputersAddRowsAtTheLoopsEnd)
{
    QuarantineDatabase db;
    auto plugin = std::make_shared<Plugin>();
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Added(1, 4, 1), Added(1, 6, 1), Added(2, 4, 2)}));

    // Item 1 released twice on computer 6, item 2 released by computer 6 (quarantined on 4), item 9 unknown.
    ASSERT_TRUE(CTestInvoker(db, {plugin})
                    .RunBatch({Released(1, 6), Released(1, 6), Released(2, 6), Released(9, 4)}));
    // Collected as they come: the double release of item 1 counts twice, and the ones that will
    // match no row are kept too.
    EXPECT_EQ(plugin->GetReleasedUuids().size(), 4u);
    EXPECT_EQ(db.AddRows(), "01|4|0;01|6|0;02|4|0") << "marked only at the end of the request";
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_mailquarantinerelease_event"), "4")
        << "the release logs are stored by their plan";

    // A new invoker can finish the loop because the releases are held by the plug-in.
    CTestInvoker(db, {plugin}).OnFinishedETLLoop();
    // Of the four releases only (1,6) has an add row. (2,6) names the wrong computer and (9,4) an
    // unknown item; both pass without an error, and the duplicate changes nothing more.
    EXPECT_EQ(db.AddRows(), "01|4|0;01|6|1;02|4|0");
    EXPECT_TRUE(plugin->GetReleasedUuids().empty());
}

TEST(MailQuarantinePluginTest, StatementsOfBothDatabaseTypesJoinOnItemAndComputer)
{
    using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
    // %1% is the place of the table that holds the collected pairs. Both columns are in the join,
    // since the item alone would also hit the rows of other computers.
    EXPECT_EQ(Plugin::DeleteStatement(),
              "DELETE MQ FROM tblf_mailquarantineadd_event AS MQ JOIN %1% AS Tmp ON "
              "MQ.QuarantineItemUuid=Tmp.Uuid AND MQ.SourceUuid_id=Tmp.SourceUuid_id");
    // The release statement depends on the database type. Only the MSSQL text is compared, because
    // the tests above run against MySQL.
    EXPECT_EQ(Plugin::ReleaseStatement(DatabaseType::MSSQL),
              "UPDATE MQ SET MQ.Released=1 FROM tblf_mailquarantineadd_event AS MQ JOIN %1% AS Tmp ON "
              "MQ.QuarantineItemUuid=Tmp.Uuid AND MQ.SourceUuid_id=Tmp.SourceUuid_id");
}

}  // namespace
}  // namespace Brix::Testing
