/*
 * Checks what a hierarchy map does with records handed to it by replaceable loader functions, and
 * how it tells static from dynamic groups. The two loading tests build a map on null pointers,
 * assign both loaders, call LazyLoadHierarchy and then look straight into the map's tables. The
 * loaders have to be in place before that call, since it takes its records from them.
 */
#include <gtest/gtest.h>

#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/tests/TreeRecords.h"

namespace
{
using namespace Brix::Testing::TreeRecords;

/// A static group without a parent id.
std::shared_ptr<CGroup> Group(const std::string& uuid, const std::string& parent, int id,
                              const std::string& name)
{
    return MakeGroup(CGroup::kStaticGroup, uuid, parent, id, -1, name);
}

/// A computer without ids.
std::shared_ptr<CComputer> Computer(const std::string& uuid, const std::string& parent,
                                    const std::string& name)
{
    return MakeComputer(uuid, parent, -1, -1, name);
}

TEST(HierarchyMapTest, LoadingAttachesOrphansToLostAndFoundAndKeepsTheFirstRecordOfAUuid)
{
    CHierarchyMap map(nullptr, nullptr);
    // No record carries this uuid, so the group and PC1 that name it as parent are both orphans.
    const std::string gone = "00000000-0000-0000-0000-0000000000aa";
    const std::string orphan = "00000000-0000-0000-0000-0000000000bb";
    map.hierarchyLoader = [&](auto& groups, auto& computers)
    {
        // The fourth record repeats the orphan's uuid with a valid parent; had it won, the name
        // would be Second and the parent the root.
        groups = {Group(kRoot, "", 1, "All"), Group(kLost, kRoot, 2, "Lost"),
                  Group(orphan, gone, 3, "Orphan"), Group(orphan, kRoot, 4, "Second")};
        computers = {Computer("00000000-0000-0000-0000-000000000001", gone, "PC1"),
                     Computer("00000000-0000-0000-0000-000000000002", kRoot, "pc1")};
    };
    map.usersLoader = [](auto&) {};
    map.LazyLoadHierarchy();

    EXPECT_EQ(map.groups.at(U(orphan))->group_name, "Orphan");
    EXPECT_EQ(map.groups.at(U(orphan))->parent_uuid, U(kLost));
    EXPECT_EQ(map.childGroupsByParentUuid.count(U(kLost)), 1u);
    EXPECT_EQ(map.membersByGroup.at(U(kLost)).size(), 1u);
    // Names equal without regard to case stay two entries.
    EXPECT_EQ(map.computersByName.count("PC1"), 2u);
}

TEST(HierarchyMapTest, LoadingWithoutTheRootFailsAndIsNotRetried)
{
    CHierarchyMap map(nullptr, nullptr);
    map.hierarchyLoader = [](auto& groups, auto&) { groups = {Group(kLost, kRoot, 2, "Lost")}; };
    map.usersLoader = [](auto&) {};
    try
    {
        map.LazyLoadHierarchy();
        FAIL() << "a load without the root group succeeded";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "LazyLoadHierarchy: rootStaticGroup is missing");
    }
    // The flag is down although the load threw, so a later call does not see the hierarchy as
    // still to be loaded.
    EXPECT_FALSE(map.hierarchyDirty);
}

TEST(HierarchyMapTest, IsDynamicKnowsOnlyTheTwoGroupKinds)
{
    EXPECT_FALSE(CHierarchyMap::IsDynamic(10));
    EXPECT_TRUE(CHierarchyMap::IsDynamic(70));
    // 11 is the object type of computers: a known type, but not a group, so it throws instead of
    // answering false.
    EXPECT_THROW(CHierarchyMap::IsDynamic(11), std::runtime_error);
}

}  // namespace
