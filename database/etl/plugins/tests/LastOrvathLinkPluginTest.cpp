// The console link plug-in: the base address of the newest alert's link,
// stored once per console under "orvath-last-link".
#include <gtest/gtest.h>

#include "database/etl/plugins/LastOrvathLinkPlugin.h"
#include "database/etl/plugins/tests/PluginFixture.h"
#include "database/etl/testing/LogValues.h"

namespace Brix::Testing
{
namespace
{

using ETLUtils::CLastOrvathLinkPlugin;
using Plugin = CLastOrvathLinkPlugin;

constexpr std::int32_t kAlert = 162;

// An alert with its descriptor's values; the time (10:00 plus `second`) and
// the link are left out when negative or empty.
ETLUtils::CETLInternalLogItem Alert(int number, int second, const std::string& link)
{
    auto item = MakeLogItem(kAlert, number, number, -1, 3);
    item.data->RemoveSymbol(Plugin::kOccurredSymbol);
    item.data->RemoveSymbol(Plugin::kLinkSymbol);
    if (second >= 0)
        item.data->AddTime(Plugin::kOccurredSymbol, UtcTime(2026, 12, 2, 10, 0, second));
    if (!link.empty())
        item.data->AddString(Plugin::kLinkSymbol, link);
    return item;
}

TEST(LastOrvathLinkPluginTest, TheBaseLinkEndsBeforeTheDetectionPath)
{
    EXPECT_EQ(Plugin::BaseLink("https://edr.example:8443/console/detection/42?tab=1"),
              "https://edr.example:8443");
    EXPECT_EQ(Plugin::BaseLink("https://edr.example/console/detection"), "https://edr.example");
    EXPECT_EQ(Plugin::BaseLink("https://edr.example/alerts/42"), "https://edr.example/alerts/42");
    EXPECT_EQ(Plugin::BaseLink("/console/detection/1"), "");
    EXPECT_EQ(Plugin::BaseLink("short"), "short");
}

struct LinkDatabase : CPluginDatabase
{
    LinkDatabase()
        : CPluginDatabase(
              "etlorvathlink",
              {"tblf_trondalealert_event", "tbld_cause", "tbld_processname",
               "tbld_trondalealert_event_rulename", "tbld_username", "fact_fe_threat_event",
               "tblf_threat_event", "tbld_threat_event_engineversion", "tbld_threatname", "tblf_scan_event"})
    {
    }
    std::string Link() const
    {
        return Rows(
            "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = 'orvath-last-link'");
    }
    // Overwrites the stored link, so that a later write shows.
    void Forge() const
    {
        Execute("UPDATE tbl_key_value_pairs SET pair_value = 'forged' WHERE pair_key = 'orvath-last-link'");
    }
};

TEST(LastOrvathLinkPluginTest, StoresTheNewestAlertsConsoleOncePerConsole)
{
    LinkDatabase db;
    auto plugin = std::make_shared<Plugin>();
    const auto run = [&](const std::vector<ETLUtils::CETLInternalLogItem>& batch)
    {
        CTestInvoker invoker(db, {plugin});
        ASSERT_TRUE(invoker.RunBatch(batch)) << testing::PrintToString(invoker.lastLog);
    };

    // Alerts without a time or a link are not looked at.
    run({Alert(1, -1, "https://ignored.example/console/detection/1"), Alert(2, 5, "")});
    EXPECT_EQ(db.Link(), "");

    // The newer alert of the batch counts; both name one console.
    run({Alert(3, 1, "https://a.example/console/detection/1"),
         Alert(4, 2, "https://a.example/console/detection/2")});
    EXPECT_EQ(db.Link(), "https://a.example");
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_trondalealert_event"), "4") << "every alert is stored";

    // The same console again writes nothing.
    db.Forge();
    run({Alert(5, 9, "https://a.example/console/detection/9")});
    EXPECT_EQ(db.Link(), "forged");

    // Equal times: the first alert's console; a link without the detection path is stored whole.
    run({Alert(6, 30, "https://b.example/other"), Alert(7, 30, "https://c.example/console/detection/7")});
    EXPECT_EQ(db.Link(), "https://b.example/other");

    // Other log types leave the link alone.
    db.Forge();
    run({MakeLogItem(93, 1, 1, -1, 3)});
    EXPECT_EQ(db.Link(), "forged");
}

TEST(LastOrvathLinkPluginTest, AnEmptyBaseLinkIsNotWrittenBeforeAnyOther)
{
    LinkDatabase db;
    ASSERT_TRUE(
        CTestInvoker(db, {std::make_shared<Plugin>()}).RunBatch({Alert(1, 1, "/console/detection/1")}));
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key = 'orvath-last-link'"), "0");
}

}  // namespace
}  // namespace Brix::Testing
