// The computer-connected plug-in: the latest connection per computer into
// the clients aggregate table instead of the log type's plan.
#include <gtest/gtest.h>

#include "database/etl/plugins/ETLInvokerComputerConnectedPlugin.h"
#include "database/etl/plugins/tests/PluginFixture.h"

namespace Brix::Testing
{
namespace
{

using ETLUtils::CETLInvokerComputerConnectedPlugin;
using Plugin = CETLInvokerComputerConnectedPlugin;

constexpr std::int32_t kConnected = 6;

// A computer-connected log of the computer with uuid n; a time of 0 seconds
// past 10:00 plus `second`, and `host`, each left out when negative or empty.
ETLUtils::CETLInternalLogItem Connected(int computer, int second, const std::string& host, int source = 1)
{
    // The source id is separate from the computer's uuid. The tests leave it at 1 for different
    // computers, so rows can be told apart only by the uuid symbol.
    return MakeLog(kConnected, source, -1,
                   [&](Brix::Common::Logs::CSymbolContainer& data)
                   {
                       data.AddUuid(107, TestUuid(500));
                       data.AddInt64(113, 1);
                       // Second 0 still gives a time and only a negative one leaves it out,
                       // whereas computer 0 already means no uuid.
                       if (second >= 0)
                           data.AddTime(Plugin::kOccurredSymbol, UtcTime(2026, 12, 1, 10, 0, second));
                       if (computer > 0)
                           data.AddUuid(Plugin::kComputerUuidSymbol, TestUuid(computer));
                       if (!host.empty())
                           data.AddString(Plugin::kRemoteHostSymbol, host);
                   });
}

TEST(ComputerConnectedPluginTest, AggregatesTheLatestConnectionPerComputer)
{
    // Two hours after the logs' own times, so a row that fell back to the current time cannot be
    // mistaken for one that took a log's time.
    const std::int64_t now = TimePoint(2026, 12, 1, 12, 0, 0);
    // The expected statistics are listed as missing time, missing remote host, duplicates. The
    // last case expects {0, 1, 1}: two logs of one computer make one duplicate, and the later one
    // has no host.
    const struct
    {
        const char* name;
        std::vector<ETLUtils::CETLInternalLogItem> logs;
        std::int64_t occurred;
        std::string host;
        bool hasHost;
        Plugin::ComputerConnectedStatistics statistics;
    } cases[] = {
        {"later second",
         {Connected(1, 1, "a"), Connected(1, 2, "b")},
         TimePoint(2026, 12, 1, 10, 0, 2),
         "b",
         true,
         {0, 0, 1}},
        {"later first",
         {Connected(1, 2, "b"), Connected(1, 1, "a")},
         TimePoint(2026, 12, 1, 10, 0, 2),
         "b",
         true,
         {0, 0, 1}},
        {"tie keeps the first",
         {Connected(1, 5, "first"), Connected(1, 5, "second")},
         TimePoint(2026, 12, 1, 10, 0, 5),
         "first",
         true,
         {0, 0, 1}},
        {"no time takes now", {Connected(1, -1, "a")}, now, "a", true, {1, 0, 0}},
        {"no remote host", {Connected(1, 3, "")}, TimePoint(2026, 12, 1, 10, 0, 3), "", false, {0, 1, 0}},
        {"a later log without remote host wins",
         {Connected(1, 1, "a"), Connected(1, 4, "")},
         TimePoint(2026, 12, 1, 10, 0, 4),
         "",
         false,
         {0, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Plugin::ComputerConnectedRows rows;
        Plugin::ComputerConnectedStatistics statistics;
        Plugin::AggregateByUuid(c.logs, rows, statistics, now);
        // The logs of every case belong to computer 1, so they must merge into a single row, which
        // is then looked up by its uuid.
        ASSERT_EQ(rows.size(), 1u);
        const auto& row = rows.at(TestUuid(1));
        EXPECT_EQ(row.occurred, c.occurred);
        EXPECT_EQ(row.remoteHost, c.host);
        // Checked apart from the text, because an empty host alone does not show that the symbol
        // was missing.
        EXPECT_EQ(row.hasRemoteHost, c.hasHost);
        EXPECT_EQ(statistics.missingOccurred, c.statistics.missingOccurred);
        EXPECT_EQ(statistics.missingRemoteHost, c.statistics.missingRemoteHost);
        EXPECT_EQ(statistics.duplicates, c.statistics.duplicates);
    }

    // A log without the computer's uuid is skipped and not counted.
    Plugin::ComputerConnectedRows rows;
    Plugin::ComputerConnectedStatistics statistics;
    // The first log lacks uuid, time and host, yet the counters must stay at 0, so the uuid has to
    // be tested before anything is counted. The second log is complete and gives the one row.
    Plugin::AggregateByUuid({Connected(0, -1, ""), Connected(2, 1, "x")}, rows, statistics, now);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(statistics.missingOccurred + statistics.missingRemoteHost + statistics.duplicates, 0u);
}

// Starts with two computers that have never connected and one that has, so that both filling and
// overwriting a row can be observed.
struct ConnectedDatabase : CPluginDatabase
{
    ConnectedDatabase()
        : CPluginDatabase("etlconnected", {"tbl_computers_aggr", "tblf_computer_connected_event"})
    {
        // Computers 1 to 3; computer 2 connected before from "old-host".
        Execute("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (1, UNHEX('" +
                TestUuidHex(1) + "')), (3, UNHEX('" + TestUuidHex(3) + "'))");
        // The old host and time are there to be replaced: a new connection without a host must
        // turn 'old-host' into NULL rather than keep it.
        Execute(
            "INSERT INTO tbl_computers_aggr (computer_id, computer_uuid, computer_connected, remote_host, "
            "mccel) VALUES (2, UNHEX('" +
            TestUuidHex(2) + "'), '2026-01-01 00:00:00', 'old-host', 1)");
    }
    std::string Computers() const
    {
        // The fixed order makes the joined text comparable; columns are separated by "|" and rows
        // by ";".
        return Rows(
            "SELECT computer_id, computer_connected, remote_host, mccel FROM tbl_computers_aggr ORDER BY "
            "computer_id");
    }
};

TEST(ComputerConnectedPluginTest, StoresEachComputersLatestConnectionInsteadOfThePlan)
{
    ConnectedDatabase db;
    CTestInvoker invoker(db, {std::make_shared<Plugin>()});
    // Computer 1 sends its later log first, so taking simply the last log would store
    // "early-host". Computer 2 has no host, and computer 8 has no row in the table.
    ASSERT_TRUE(invoker.RunBatch({Connected(1, 7, "late-host"), Connected(1, 3, "early-host"),
                                  Connected(2, 9, ""), Connected(8, 1, "unknown-computer")}));

    // Computer 3 had no log in the batch and keeps the values it was inserted with.
    EXPECT_EQ(db.Computers(),
              "1|2026-12-01 10:00:07|late-host|1;"
              "2|2026-12-01 10:00:09|NULL|1;"
              "3|NULL|NULL|0");
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tbl_computers_aggr"), "3") << "no row is added";
    // An empty event table shows that the plug-in took the batch away from the plan, not merely
    // that it updated the clients table as well.
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_computer_connected_event"), "0") << "the plan did not run";
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tbl_key_value_pairs"), "0")
        << "no change sequence number was used";
}

// Takes every computer-connected batch first, as the report accelerator does.
class CClaimingPlugin : public ETLUtils::ETLPlugin
{
public:
    CClaimingPlugin() : ETLPlugin("CClaimingPlugin") {}
    void OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks&, Items&, LogType) override
    {
        // Stores nothing itself, so a changed table could only come from the plug-in under test.
        skipPlan = true;
    }
};

TEST(ComputerConnectedPluginTest, LeavesABatchThatAnEarlierPluginTook)
{
    ConnectedDatabase db;
    const std::string before = db.Computers();
    // The order matters: the claiming plug-in must come first for the flag to be set when the
    // tested plug-in is called.
    CTestInvoker invoker(db, {std::make_shared<CClaimingPlugin>(), std::make_shared<Plugin>()});
    ASSERT_TRUE(invoker.RunBatch({Connected(1, 7, "host")}));
    EXPECT_EQ(db.Computers(), before);
}

TEST(ComputerConnectedPluginTest, TheUpdateOfBothDatabaseTypes)
{
    using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
    // The temporary table's name goes into the text as given, so the caller supplies the "#" that
    // SQL Server uses for temporary tables.
    EXPECT_EQ(Plugin::UpdateStatement(DatabaseType::MSSQL, "#_tmp_computer_connected"),
              "UPDATE C SET C.computer_connected=Tmp.Occurred, C.remote_host=Tmp.remote_host, C.mccel=1 FROM "
              "tbl_computers_aggr AS C JOIN #_tmp_computer_connected AS Tmp ON C.computer_Uuid=Tmp.Uuid");
    // MySQL wants the join before SET, while SQL Server takes it in a FROM clause after SET. Both
    // texts assign the same three columns, and the inner join leaves computers without a temporary
    // row untouched.
    EXPECT_EQ(
        Plugin::UpdateStatement(DatabaseType::MySQL, "_tmp_computer_connected"),
        "UPDATE tbl_computers_aggr AS C JOIN _tmp_computer_connected AS Tmp ON C.computer_Uuid=Tmp.Uuid SET "
        "C.computer_connected=Tmp.Occurred, C.remote_host=Tmp.remote_host, C.mccel=1");
}

}  // namespace
}  // namespace Brix::Testing
