// The dynamic-group template logs plug-in: the storage reloads exactly the
// computers of each batch of content logs, from what their plan stored.
#include <gtest/gtest.h>

#include "database/etl/plugins/ProcessDGTLogsToStorage.h"
#include "database/etl/plugins/tests/PluginFixture.h"
#include "database/etl/testing/LogValues.h"
#include "database/groups/DGMemStorage.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::DGMemStorage;
using ETLUtils::CProcessDGTLogsToStorage;

constexpr std::int32_t kContent = 10;
constexpr std::int32_t kDeltaAction = 166;

// A content log of computer `source`, key frame 1, adding template `number`.
ETLUtils::CETLInternalLogItem Content(int number, std::int32_t source)
{
    auto item = MakeLogItem(kContent, number, number, 1, source);
    item.data->SetInt64(kDeltaAction, 1);
    return item;
}

TEST(DGTLogsToStoragePluginTest, PassesEachComputerOnceInAscendingOrder)
{
    EXPECT_EQ(
        CProcessDGTLogsToStorage::ComputerIds({Content(1, 9), Content(2, 4), Content(3, 9), Content(4, 5)}),
        (std::vector<std::int32_t>{4, 5, 9}));
}

TEST(DGTLogsToStoragePluginTest, ReloadsTheStorageForExactlyTheComputersOfTheBatch)
{
    CPluginDatabase db("etldgt", {"tblf_groupeval_content_status", "tblf_threatsmutebrixtoorvath_event"});
    db.Execute(
        "CREATE TABLE tbl_log_kf_per_source (SourceUuid_id INT NOT NULL, logtype INT NOT NULL, keyframe_no "
        "BIGINT NOT NULL, PRIMARY KEY (SourceUuid_id, logtype)) ENGINE=InnoDB");
    // Computer 20 has a stored match that no log of the batch touches.
    db.Execute(
        "INSERT INTO tblf_groupeval_content_status (SourceUuid_id, Uuid, Version, DeltaAction, is_history, "
        "CSN, sequence_no) VALUES (20, UNHEX('" +
        TestUuidHex(77) + "'), 1, 1, 0, 100, 100)");
    auto storage = std::make_shared<DGMemStorage>();
    auto plugin = std::make_shared<CProcessDGTLogsToStorage>(storage);

    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({Content(1, 11), Content(2, 12), Content(3, 11)}));
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_groupeval_content_status WHERE is_history = 0"), "4");
    EXPECT_EQ(storage->GetPendingCount(), 2u) << "computers 11 and 12, staged for the next merge";
    storage->Merge();
    const auto keys11 = StoredTemplateKeys(db, 11);
    const auto keys12 = StoredTemplateKeys(db, 12);
    EXPECT_EQ(keys11.size(), 2u);
    EXPECT_EQ(keys12.size(), 1u);
    EXPECT_EQ(storage->MatchComputers(keys11), (std::vector<std::int32_t>{11}));
    EXPECT_EQ(storage->MatchComputers(keys12), (std::vector<std::int32_t>{12}));
    EXPECT_TRUE(storage->MatchComputers(StoredTemplateKeys(db, 20)).empty()) << "computer 20 is not touched";

    // Other log types leave the storage alone.
    ASSERT_TRUE(CTestInvoker(db, {plugin}).RunBatch({MakeLogItem(205, 1, 1, -1, 20)}));
    EXPECT_EQ(storage->GetPendingCount(), 0u);
}

}  // namespace
}  // namespace Brix::Testing
