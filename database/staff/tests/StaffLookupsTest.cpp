/*
 * Exercises the lookups on the staff tree: child names per parent, SID indexes and the translation
 * of user uuids to numeric ids. SetUp installs a small tree in which names and SIDs collide, and
 * two tests replace it with one of their own. Name maps and SID indexes are built through a
 * modifier, which holds the hierarchy's lock until it is released, while the id lookups are called
 * on the hierarchy itself. The last test shows such a lookup waiting for a modifier.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/uuid/uuid_io.hpp>
#include <thread>

#include "database/staff/UniqueModifier.h"
#include "database/staff/tests/StaffTree.h"

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::Pair;
using testing::ThrowsMessage;
using Modifier = StaffHierarchy::CUniqueModifier;

const std::string kRoot = "00000000-0000-0000-7021-000000000000";
// The name maps list the root under this key, since it has no parent group.
const std::string kNil = "00000000-0000-0000-0000-000000000000";
const std::string kSales = "00000000-0000-0000-0e01-000000000001";
const std::string kSalesToo = "00000000-0000-0000-0e01-000000000002";
const std::string kAnn = "00000000-0000-0000-0e02-000000000001";
const std::string kAnnToo = "00000000-0000-0000-0e02-000000000002";
const std::string kNoSid = "00000000-0000-0000-0e02-000000000003";
const std::string kUnknown = "00000000-0000-0000-0e02-000000000009";

class StaffLookupsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Sales and SALES differ only in case, and the two users in Sales share both SID S-1 and,
        // ignoring case, their name. The third Ann has no SID and sits in the other group.
        InstallTree(
            m_hierarchy,
            {StaffGroup(kRoot, "", 1, "Staff"), StaffGroup(kSales, kRoot, 2, "Sales"),
             StaffGroup(kSalesToo, kRoot, 3, "SALES")},
            {StaffMember(kAnn, kSales, 21, "Ann", "S-1"), StaffMember(kAnnToo, kSales, 22, "ANN", "S-1"),
             StaffMember(kNoSid, kSalesToo, 23, "Ann")});
    }

    StaffHierarchy m_hierarchy{kRoot, nullptr};
};

TEST_F(StaffLookupsTest, NameMapsListChildrenByNameIgnoringCase)
{
    Modifier modifier(m_hierarchy);
    // The stale entry must be gone afterwards: the maps are rebuilt, not added to.
    Modifier::ChildNameMap groupNames{{"stale", {}}};
    Modifier::ChildNameMap userNames;
    modifier.BuildChildNameMaps(groupNames, userNames);

    ASSERT_EQ(groupNames.size(), 2u);
    EXPECT_THAT(groupNames.at(kNil), ElementsAre(Pair("Staff", kRoot)));
    // Sales and SALES share one entry; the group visited later holds it.
    std::string later;
    // The loop ends on the last group other than the root in the map's own order, the one whose
    // uuid the shared entry keeps.
    for (const auto& [uuid, group] : m_hierarchy.groups)
        if (uuid != Uuid(kRoot))
            later = boost::uuids::to_string(uuid);
    ASSERT_EQ(groupNames.at(kRoot).size(), 1u);
    EXPECT_EQ(groupNames.at(kRoot).at("sales"), later);
    EXPECT_EQ(userNames.at(kSales).size(), 1u);
    EXPECT_THAT(userNames.at(kSalesToo), ElementsAre(Pair("Ann", kNoSid)));
}

TEST_F(StaffLookupsTest, OnlyTheRootGivesOneGroupNameAndNoUserName)
{
    InstallTree(m_hierarchy, {StaffGroup(kRoot, "", 1, "Staff")}, {});
    Modifier modifier(m_hierarchy);
    Modifier::ChildNameMap groupNames;
    Modifier::ChildNameMap userNames{{kRoot, {{"stale", kAnn}}}};
    modifier.BuildChildNameMaps(groupNames, userNames);
    EXPECT_EQ(groupNames.size(), 1u);
    EXPECT_THAT(groupNames.at(kNil), ElementsAre(Pair("Staff", kRoot)));
    EXPECT_TRUE(userNames.empty());
}

TEST_F(StaffLookupsTest, TheSidIndexHoldsUsersWithASidInBothOrders)
{
    Modifier modifier(m_hierarchy);
    Modifier::SidIndex index;
    index.insert({kUnknown, "S-9"});
    modifier.FillSidIndex(index);

    ASSERT_EQ(index.size(), 2u);
    std::vector<std::string> byUuid;
    for (const auto& entry : index.get<Modifier::ByUuid>())
        byUuid.push_back(entry.uuid);
    EXPECT_THAT(byUuid, ElementsAre(kAnn, kAnnToo));
    // Equal SIDs follow the order in which they were inserted.
    std::vector<std::string> insertion;
    // The index is filled in the order of the members map, so the expected sequence is taken from
    // there and not from the uuids.
    for (const auto& [uuid, user] : m_hierarchy.members)
        if (!user->SID.empty())
            insertion.push_back(boost::uuids::to_string(uuid));
    const auto [first, last] = index.get<Modifier::BySid>().equal_range("S-1");
    std::vector<std::string> bySid;
    for (auto entry = first; entry != last; ++entry)
        bySid.push_back(entry->uuid);
    EXPECT_EQ(bySid, insertion);
}

TEST_F(StaffLookupsTest, TheSubtreeSidIndexHoldsTheUsersWithASidBelowTheGroup)
{
    InstallTree(
        m_hierarchy,
        {StaffGroup(kRoot, "", 1, "Staff"), StaffGroup(kSales, kRoot, 2, "Sales"),
         StaffGroup(kSalesToo, kSales, 3, "Sales below")},
        {StaffMember(kAnn, kSales, 21, "Ann", "S-1"), StaffMember(kAnnToo, kSalesToo, 22, "Ann", "S-2"),
         StaffMember(kNoSid, kSalesToo, 23, "Ann")});
    Modifier modifier(m_hierarchy);
    const auto Sids = [&](const std::string& group)
    {
        std::vector<std::string> sids;
        const auto index = modifier.BuildSidIndexForSubtree(group);
        for (const auto& entry : index.get<Modifier::BySid>())
            sids.push_back(entry.SID + " " + entry.uuid);
        return sids;
    };
    EXPECT_THAT(Sids(kRoot), ElementsAre("S-1 " + kAnn, "S-2 " + kAnnToo));
    // The group's own users are included, not just those of groups below it.
    EXPECT_THAT(Sids(kSalesToo), ElementsAre("S-2 " + kAnnToo));
    // An unknown group gives an empty index, not an exception.
    EXPECT_TRUE(Sids(kUnknown).empty());
}

TEST_F(StaffLookupsTest, IdLookupsKeepTheInputOrderAndReportUnknownUuids)
{
    // The 7 stays in front, because results are appended to what the caller passes in.
    std::vector<std::int32_t> ids{7};
    std::vector<std::string> unknownTexts;
    // kSales is a valid uuid but names a group, so it is reported as unknown too.
    m_hierarchy.GetStaffUserIds({kNoSid, kUnknown, kAnn, kSales}, ids, unknownTexts);
    EXPECT_THAT(ids, ElementsAre(7, 23, 21));
    EXPECT_THAT(unknownTexts, ElementsAre(kUnknown, kSales));

    // A malformed text fails after what came before it, and frees the lock.
    EXPECT_THAT(
        [&] {
            m_hierarchy.GetStaffUserIds({kAnnToo, "x"}, ids, unknownTexts);
        },
        ThrowsMessage<std::runtime_error>(testing::StartsWith("Invalid UUID string at position ")));
    // The id 22 found before the bad text is kept, so a caller that catches the exception holds a
    // partial result.
    EXPECT_THAT(ids, ElementsAre(7, 23, 21, 22));

    std::vector<std::int32_t> resolved;
    std::vector<boost::uuids::uuid> unknown;
    m_hierarchy.ResolveUserIds({Uuid(kAnnToo), Uuid(kUnknown), Uuid(kNoSid)}, resolved, unknown);
    EXPECT_THAT(resolved, ElementsAre(22, 23));
    EXPECT_THAT(unknown, ElementsAre(Uuid(kUnknown)));

    // Id 21 is Ann's but is already mapped to another uuid. The existing entry stays, and Ann is
    // not reported as unknown.
    std::unordered_map<std::int32_t, boost::uuids::uuid> idMap{{21, Uuid(kSales)}};
    unknown.clear();
    m_hierarchy.ResolveUserIdMap({Uuid(kAnn), Uuid(kAnnToo), Uuid(kUnknown)}, idMap, unknown);
    EXPECT_EQ(idMap.size(), 2u);
    EXPECT_EQ(idMap.at(21), Uuid(kSales));
    EXPECT_EQ(idMap.at(22), Uuid(kAnnToo));
    EXPECT_THAT(unknown, ElementsAre(Uuid(kUnknown)));
}

TEST_F(StaffLookupsTest, AModifierExcludesLookupsAndOtherModifiersUntilItGoes)
{
    auto first = std::make_unique<Modifier>(m_hierarchy);
    std::atomic<bool> looked{false};
    std::thread lookup(
        [&]
        {
            std::vector<std::int32_t> ids;
            std::vector<std::string> unknown;
            m_hierarchy.GetStaffUserIds({kAnn}, ids, unknown);
            looked = true;
        });
    EXPECT_FALSE(m_hierarchy.hierarchyMutex.try_lock());
    // The thread may not even have started, but it cannot have finished its lookup while the
    // modifier holds the lock.
    EXPECT_FALSE(looked);
    // The release has to come before the join, or this thread would wait for a lookup that waits
    // for the lock. The second call does nothing.
    first->Release();
    first->Release();
    lookup.join();
    EXPECT_TRUE(looked);
    // The object behind first still exists here; its release alone lets a new modifier get the
    // lock.
    Modifier second(m_hierarchy);
    EXPECT_TRUE(second.lock.owns_lock());
}

}  // namespace
}  // namespace Brix::Testing
