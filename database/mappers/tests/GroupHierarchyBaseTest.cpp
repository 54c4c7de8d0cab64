#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "database/mappers/GroupHierarchyBase.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

boost::uuids::uuid Id(int n)
{
    return boost::uuids::string_generator()("00000000-0000-0000-0000-0000000000" + std::to_string(10 + n));
}

class CObject : public CHierarchyObject
{
public:
    CObject(int id, int parent) : m_id(Id(id)), m_parent(Id(parent)) {}
    boost::uuids::uuid GetUuid() const override { return m_id; }
    boost::uuids::uuid GetParentUuid() const override { return m_parent; }

private:
    boost::uuids::uuid m_id;
    boost::uuids::uuid m_parent;
};

class CGroup : public CObject
{
    using CObject::CObject;
};
class CMember : public CObject
{
    using CObject::CObject;
};

/// A hierarchy whose indexes the test fills and reads.
class CHierarchy : public CGroupHierarchyBase<CGroup, CMember>
{
public:
    void Add(int id, int parent)
    {
        auto object = std::make_shared<CMember>(id, parent);
        m_objectsByUuid.emplace(object->GetUuid(), object);
        m_membersByParent[object->GetParentUuid()].insert(object);
    }
    bool Holds(int id) const { return m_objectsByUuid.count(Id(id)) != 0; }
    std::size_t Members(int parent) const
    {
        const auto found = m_membersByParent.find(Id(parent));
        return found == m_membersByParent.end() ? 0 : found->second.size();
    }
    bool HasParentEntry(int parent) const { return m_membersByParent.count(Id(parent)) != 0; }
    std::size_t Objects() const { return m_objectsByUuid.size(); }

    bool IsUserAuthorized(const std::string&, const std::string&, bool, bool, bool) override { return false; }
    bool IsKnownUser(const std::string&) override { return false; }
    std::string GetHomeGroup(const std::string&, std::optional<std::string>, std::int32_t, bool) override
    {
        return {};
    }
    void GetUserDirectAccessRights(const std::string&, std::vector<std::string>&, bool,
                                   const std::vector<std::string>&, const std::vector<std::string>&,
                                   std::vector<std::string>&) override
    {
    }
};

TEST(GroupHierarchyBaseTest, RemoveObjectKeepsTheIndexesInStep)
{
    // Group 1 holds members 2 and 3; group 4 holds member 5 only.
    CHierarchy hierarchy;
    hierarchy.Add(2, 1);
    hierarchy.Add(3, 1);
    hierarchy.Add(5, 4);

    hierarchy.RemoveObject(Id(9));
    EXPECT_EQ(hierarchy.Objects(), 3u);
    EXPECT_EQ(hierarchy.Members(1), 2u);
    EXPECT_EQ(hierarchy.Members(4), 1u);

    hierarchy.RemoveObject(Id(2));
    EXPECT_FALSE(hierarchy.Holds(2));
    EXPECT_TRUE(hierarchy.Holds(3));
    EXPECT_EQ(hierarchy.Members(1), 1u);
    EXPECT_TRUE(hierarchy.HasParentEntry(1));

    hierarchy.RemoveObject(Id(5));
    EXPECT_FALSE(hierarchy.Holds(5));
    EXPECT_FALSE(hierarchy.HasParentEntry(4));
    EXPECT_EQ(hierarchy.Objects(), 1u);

    // A second removal of the same object changes nothing.
    hierarchy.RemoveObject(Id(5));
    EXPECT_EQ(hierarchy.Objects(), 1u);
    EXPECT_EQ(hierarchy.Members(1), 1u);
}

}  // namespace
