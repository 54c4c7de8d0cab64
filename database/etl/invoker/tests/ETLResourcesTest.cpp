/*
 * Checks the resources that the ETL engine hands to its steps. The first test fills a log
 * container from three internal log items and looks at its parallel lists, where one index must
 * mean the same log in each. The second looks up table imprints through a resource that wraps a
 * manager. The third stores both kinds of resource in an engine by name and fetches them back by
 * type, including the two ways a lookup can fail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/BRIXLogContainer.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/logs/Metadata.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using ETLUtils::CETLInternalLogItem;
using ETLUtils::IdLookups;

TEST(ETLResourcesTest, TheContainerKeepsTheItemsInOrderInFiveLists)
{
    std::vector<CETLInternalLogItem> items;
    for (std::int32_t i = 0; i < 3; ++i)
    {
        IdLookups lookups;
        // Three cases are told apart: item 0 has the id 42, item 1 has no entry, and item 2 has an
        // entry without a value.
        if (i != 1)
            lookups["TaskId_id"] = i == 0 ? std::optional<std::int32_t>(42) : std::nullopt;
        items.emplace_back(std::make_shared<Brix::Common::Logs::CMetadata>(152, 10 + i), nullptr,
                           std::move(lookups), 7 + i);
        // The item must take over the map that was moved in, leaving the local one empty.
        EXPECT_TRUE(lookups.empty());
        items.back().csn = 1000 + i;
    }
    CBRIXLogContainer container;
    container.Fill(items);
    EXPECT_EQ(container.metadata.size(), 3U);
    EXPECT_EQ(container.data.size(), 3U);
    EXPECT_EQ(container.sourceIds, (std::vector<std::int32_t>{7, 8, 9}));
    EXPECT_EQ(container.csns, (std::vector<std::int64_t>{1000, 1001, 1002}));
    ASSERT_EQ(container.idLookups.size(), 3U);
    EXPECT_EQ(container.idLookups[0].at("TaskId_id"), 42);
    EXPECT_TRUE(container.idLookups[1].empty());
    EXPECT_EQ(container.idLookups[2].at("TaskId_id"), std::nullopt);
    EXPECT_EQ(container.metadata[2]->GetSequenceNo(), 12);
}

TEST(ETLResourcesTest, ImprintsAreFoundThroughTheResource)
{
    CMemoryTableImprintManager manager;
    const CDimensionTableImprints imprints(&manager);
    // Comparing with the manager's own answer shows that the resource passes on the same imprint
    // and not a copy.
    EXPECT_EQ(FindImprint(imprints, "tbld_username"), manager.Find("tbld_username"));
    EXPECT_EQ(FindImprint(imprints, "tbld_other"), nullptr);
    const CDimensionTableImprints none(nullptr);
    EXPECT_EQ(FindImprint(none, "tbld_username"), nullptr);
}

TEST(ETLResourcesTest, ResourcesAreFoundByNameAndType)
{
    CExecutorEngine engine;
    engine.resources["scan_proto"] = std::make_shared<CBRIXLogContainer>();
    engine.resources["dimFingerprint"] = std::make_shared<CDimensionTableImprints>(nullptr);
    EXPECT_NE(GetResource<CBRIXLogContainer>(engine, "scan_proto"), nullptr);
    EXPECT_EQ(GetResource<CDimensionTableImprints>(engine, "dimFingerprint")->manager, nullptr);
    EXPECT_THAT([&] { GetResource<CBRIXLogContainer>(engine, "compare"); },
                testing::ThrowsMessage<std::runtime_error>("cannot find resource 'compare'"));
    // The name exists here but belongs to a resource of another type, so the error differs from
    // that of a missing name. Only the start of the message is compared.
    EXPECT_THAT([&] { GetResource<CBRIXLogContainer>(engine, "dimFingerprint"); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::StartsWith("cannot convert resource 'dimFingerprint'")));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
