/*
 * Checks that removing a member through EraseMember updates two indexes together: the members by
 * uuid and the member lists by parent uuid. A small derived class fills both through AddMember and
 * gives read access to their contents, so the test can compare them after each removal. The
 * removals build on each other: an unknown uuid first, then one of two members, then the sole
 * member of a group, and that last one again.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "database/mappers/GroupHierarchyBase.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

boost::uuids::uuid Id(int n)
{
    // Adding 10 keeps the suffix at two digits for n from 0 to 89, which completes the last group
    // of twelve: Id(2) ends in "12" and Id(9) in "19".
    return boost::uuids::string_generator()("00000000-0000-0000-0000-0000000000" + std::to_string(10 + n));
}

struct CNode
{
    // The parent is only a key made by the same Id, so a group such as 1 or 4 needs no node of its
    // own.
    CNode(int number, int parent) : uuid(Id(number)), parent_uuid(Id(parent)), id(number), parent_id(parent)
    {
    }
    boost::uuids::uuid uuid;
    boost::uuids::uuid parent_uuid;
    std::int32_t id;
    std::int32_t parent_id;
};

boost::uuids::uuid& HierarchyParentUuid(CNode& node)
{
    return node.parent_uuid;
}
std::int32_t HierarchyParentId(const CNode& node)
{
    return node.parent_id;
}

/// A hierarchy whose indexes the test fills and reads; it decides nothing.
class CHierarchy : public CGroupHierarchyBase<CNode, CNode, CNode>
{
public:
    // This text equals Id(0), so it differs from the members and parents numbered from 1 up.
    CHierarchy() : CGroupHierarchyBase("00000000-0000-0000-0000-000000000010", nullptr) {}
    void Add(int id, int parent) { AddMember(std::make_shared<CNode>(id, parent)); }
    bool Holds(int id) const { return members.count(Id(id)) != 0; }
    std::size_t Members(int parent) const
    {
        // Looks up with find, because operator[] would insert the very entry whose absence the
        // test checks.
        const auto found = membersByGroup.find(Id(parent));
        return found == membersByGroup.end() ? 0 : found->second.size();
    }
    // Tells a missing entry from an empty list, which Members reports alike as 0.
    bool HasParentEntry(int parent) const { return membersByGroup.count(Id(parent)) != 0; }

    bool IsUserAuthorized(const std::string&, const std::string&, bool, bool, bool) override { return false; }
};

TEST(GroupHierarchyBaseTest, EraseMemberKeepsTheIndexesInStep)
{
    // Group 1 holds members 2 and 3; group 4 holds member 5 only.
    CHierarchy hierarchy;
    hierarchy.Add(2, 1);
    hierarchy.Add(3, 1);
    hierarchy.Add(5, 4);

    hierarchy.EraseMember(Id(9));
    EXPECT_EQ(hierarchy.members.size(), 3u);
    EXPECT_EQ(hierarchy.Members(1), 2u);
    EXPECT_EQ(hierarchy.Members(4), 1u);

    hierarchy.EraseMember(Id(2));
    EXPECT_FALSE(hierarchy.Holds(2));
    EXPECT_TRUE(hierarchy.Holds(3));
    EXPECT_EQ(hierarchy.Members(1), 1u);
    EXPECT_TRUE(hierarchy.HasParentEntry(1));

    // Member 5 is alone under parent 4, so the parent's entry must go too and not stay behind as
    // an empty list.
    hierarchy.EraseMember(Id(5));
    EXPECT_FALSE(hierarchy.Holds(5));
    EXPECT_FALSE(hierarchy.HasParentEntry(4));
    EXPECT_EQ(hierarchy.members.size(), 1u);

    // A second removal of the same member changes nothing.
    hierarchy.EraseMember(Id(5));
    EXPECT_EQ(hierarchy.members.size(), 1u);
    EXPECT_EQ(hierarchy.Members(1), 1u);
}

}  // namespace
