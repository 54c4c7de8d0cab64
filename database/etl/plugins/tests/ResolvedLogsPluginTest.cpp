// The resolved-logs plug-in: a handled detection stored resolved, and one
// threat-mute log of its own for it after the detection's plan.
#include <gtest/gtest.h>

#include "database/etl/plugins/IvrelToOrvathResolvedLogsPlugin.h"
#include "database/etl/plugins/tests/PluginFixture.h"
#include "database/etl/testing/LogValues.h"

namespace Brix::Testing
{
namespace
{

using ETLUtils::CIvrelToOrvathResolvedLogsPlugin;
using Plugin = CIvrelToOrvathResolvedLogsPlugin;

constexpr std::int32_t kThreat = 93;
constexpr std::int32_t kHandled = 1684;
constexpr std::int32_t kResolved = 3439;
constexpr std::int32_t kDetectionEventId = 4127;

// A flag that is false and a flag that is missing are separate cases; both must leave the
// detection unresolved.
enum class Handled
{
    Yes,
    No,
    Absent
};

// A threat log from computer 7; without its resolved flag, and with the
// handled flag as given; its detection id dropped when `detection` is false.
ETLUtils::CETLInternalLogItem Threat(int number, Handled handled, bool detection = true)
{
    auto item = MakeLogItem(kThreat, number, number, -1, 7);
    // The test values may hold both flags. They are removed first, so that the log has no resolved
    // flag and its handled flag is exactly the one asked for.
    item.data->RemoveSymbol(kResolved);
    item.data->RemoveSymbol(kHandled);
    if (handled != Handled::Absent)
        item.data->AddBool(kHandled, handled == Handled::Yes);
    if (!detection)
        item.data->RemoveSymbol(kDetectionEventId);
    return item;
}

struct ResolvedDatabase : CPluginDatabase
{
    ResolvedDatabase()
        : CPluginDatabase("etlresolved",
                          {"tblf_threat_event", "tbld_cause", "tbld_processname",
                           "tbld_threat_event_engineversion", "tbld_threatname", "tbld_username",
                           "fact_fe_threat_event", "tblf_scan_event", "tblf_threatsmutebrixtoorvath_event"})
    {
    }
    // One text per mute log, in the order of their CSNs. A missing detection id is shown as
    // 'NULL', and the time is checked only for being there.
    std::string MuteLogs() const
    {
        return Rows(
            "SELECT ThreatCSN, CSN, HEX(SourceUuid), SourceUuid_id, Severity, LogId_Product, Muted, "
            "HEX(UserUuid), IFNULL(HEX(DetectionEventID), 'NULL'), Occurred IS NOT NULL FROM "
            "tblf_threatsmutebrixtoorvath_event ORDER BY CSN");
    }
};

TEST(ResolvedLogsPluginTest, AHandledThreatIsStoredResolvedAndFollowedByOneMuteLogWithItsOwnCsn)
{
    ResolvedDatabase db;
    CTestInvoker invoker(db, {std::make_shared<Plugin>()});
    // Logs 1 and 4 are handled and must each get a mute log; log 4 also lacks a detection id,
    // which must not prevent it.
    ASSERT_TRUE(invoker.RunBatch({Threat(1, Handled::Yes), Threat(2, Handled::No), Threat(3, Handled::Absent),
                                  Threat(4, Handled::Yes, false)}));

    // Read back from the stored threat, so the expectation below holds whatever id the test values
    // give.
    const std::string detection1 =
        db.Rows("SELECT HEX(DetectionEventID) FROM tblf_threat_event WHERE sequence_no = 1");
    EXPECT_EQ(
        db.Rows(
            "SELECT sequence_no, CSN, IFNULL(Resolved, 'NULL') FROM tblf_threat_event ORDER BY sequence_no"),
        "1|1|1;2|2|0;3|3|0;4|4|1");
    // The four threats take CSNs 1 to 4, so the mute logs for threats 1 and 4 get 5 and 6. Their
    // source is the server with id 900, not computer 7 that sent the threats.
    EXPECT_EQ(db.MuteLogs(),
              "1|5|0F0E0D0C0B0A09080706050403020100|900|3|1|1|00000000000000007002000000000001|" +
                  detection1 +
                  "|1;4|6|0F0E0D0C0B0A09080706050403020100|900|3|1|1|"
                  "00000000000000007002000000000001|NULL|1");
    // The counter holds the next free number: 6 was the last one given out.
    EXPECT_EQ(
        db.Rows("SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = '_log_seq_CSN'"),
        "7");
    EXPECT_EQ(invoker.serverLookups, 1) << "the server's identity is resolved once per invoker";
}

TEST(ResolvedLogsPluginTest, APlanTransactionRepeatedAfterADeadlockLeavesOneMuteLogPerDetection)
{
    ResolvedDatabase db;
    CCountedRetryWaits waits;
    auto deadlock = std::make_shared<CDeadlockFirstCommit>(kThreat);
    // The invoker is a temporary and is gone after this statement. The plug-in is held by
    // `deadlock` as well, so its counter can still be read.
    ASSERT_TRUE(CTestInvoker(db, {std::make_shared<Plugin>(), deadlock}).RunBatch({Threat(1, Handled::Yes)}));
    EXPECT_EQ(deadlock->started, 2);
    EXPECT_EQ(*waits.count, 1);
    // The threat has CSN 1 and its mute log 2, as in a run without a failure: the rolled-back
    // attempt leaves neither a row nor a gap in the numbers.
    EXPECT_EQ(db.Rows("SELECT sequence_no, CSN, Resolved FROM tblf_threat_event"), "1|1|1");
    EXPECT_EQ(db.Rows("SELECT ThreatCSN, CSN FROM tblf_threatsmutebrixtoorvath_event"), "1|2");
}

TEST(ResolvedLogsPluginTest, NothingIsResolvedWhileABackupIsReplayed)
{
    ResolvedDatabase db;
    // The last argument puts the invoker into recovery. The same handled log that is resolved in
    // the tests above must now be stored with 0 and get no mute log.
    ASSERT_TRUE(CTestInvoker(db, {std::make_shared<Plugin>()}, true).RunBatch({Threat(1, Handled::Yes)}));
    EXPECT_EQ(db.Rows("SELECT sequence_no, IFNULL(Resolved, 'NULL') FROM tblf_threat_event"), "1|0");
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_threatsmutebrixtoorvath_event"), "0");
}

TEST(ResolvedLogsPluginTest, OnlyTheFourDetectionLogTypesAutoResolve)
{
    // Each entry lists the symbols as detection id, handled flag, resolved flag; the one for 93
    // matches the constants at the top.
    const struct
    {
        std::int32_t logType;
        Plugin::AutoResolveSymbols symbols;
    } cases[] = {{93, {4127, 1684, 3439}},
                 {88, {4131, 4722, 3426}},
                 {222, {4665, 4721, 4497}},
                 {102, {4134, 4723, 3427}}};
    for (const auto& c : cases)
    {
        const auto symbols =
            Plugin::GetAutoResolveSymbols(static_cast<ETLUtils::ETLPlugin::LogType>(c.logType));
        EXPECT_EQ(symbols.detectionEventId, c.symbols.detectionEventId);
        EXPECT_EQ(symbols.handled, c.symbols.handled);
        EXPECT_EQ(symbols.resolved, c.symbols.resolved);
    }
    try
    {
        // An unsuitable type must throw. If the call returns, FAIL ends the test, and an exception
        // that is not a std::runtime_error is not caught here and fails it too.
        Plugin::GetAutoResolveSymbols(static_cast<ETLUtils::ETLPlugin::LogType>(94));
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "LogType SCAN_EVENT is not suitable for autoresolving.");
    }
}

}  // namespace
}  // namespace Brix::Testing
