/*
 * Checks GetUsersByComputer against a small seeded access hierarchy, once for a console user with
 * read access and once for callers who must get CSecurityException. The fixture empties the
 * hierarchy tables, writes its seed over a separate connection and only then sets up m_groups on
 * the same database. The tests rely on that seed and add just the staff relations they need.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/usergroups/tests/MapperDatabase.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/module/SecurityException.h"

// The staff users assigned to a computer of the access hierarchy, for a
// console user who may read the computer.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;

const std::string kRoot = "00000000-0000-0000-7001-000000000001";
const std::string kOffice = StaffUuid("0f01", 2);
const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";
const std::string kComputer = StaffUuid("0c01", 101);
const std::string kBareComputer = StaffUuid("0c01", 102);
const std::string kAnn = StaffUuid("0a01", 1);
const std::string kBob = StaffUuid("0a01", 2);
const std::string kAlice = StaffUuid("0e05", 1);
const std::string kBert = StaffUuid("0e05", 2);

boost::uuids::uuid U(const std::string& text)
{
    // The generator throws on malformed text, so a mistyped constant stops the test instead of
    // yielding some other uuid.
    return boost::uuids::string_generator()(text);
}

class UserGroupsMapperUsersByComputerTest : public CUserGroupsMapperTest
{
protected:
    void SetUp() override
    {
        CUserGroupsMapperTest::SetUp();
        for (const char* table :
             {"tbl_static_groups", "tbl_dynamic_groups", "tbl_computers", "tbl_security_users",
              "tbl_security_groups", "tbl_security_groups_to_users", "tbl_competences",
              "tbl_competence_access_rights", "tbl_competences_to_security_groups", "tbl_objects_placement",
              "tbl_objects_acl"})
            ExecuteOn(s_db->Cs(), std::string("DELETE FROM ") + table);
        // Ann reads the office group and its computers; Bob reads nothing.
        CAccessSeed seed;
        // Levels grow by one per parent and must agree between the group, computer and placement
        // rows: root 0, office 1, pca 2 under the office, pcb 1 directly under the root.
        seed.staticGroups = {{1, U(kRoot), {}, 0, "All"}, {2, U(kOffice), U(kRoot), 1, "Office"}};
        seed.computers = {{101, U(kComputer), U(kOffice), 2, "pca"},
                          {102, U(kBareComputer), U(kRoot), 1, "pcb"}};
        seed.placements = {{101, U(kComputer), 11, 0, 2, U(kOffice)},
                           {102, U(kBareComputer), 11, 0, 1, U(kRoot)}};
        seed.users = {{1, U(kAnn), "ann", {}}, {2, U(kBob), "bob", {}}};
        seed.securityGroups = {{10, U(StaffUuid("0a02", 10)), "anns"},
                               {11, U(StaffUuid("0a02", 11)), "bobs"}};
        // Ann is user 1 in group 10, which the assignment below ties to permission set 20. Bob is
        // user 2 in group 11, which gets no assignment, so he ends up without rights.
        seed.memberships = {{10, U(StaffUuid("0a02", 10)), 1, U(kAnn)},
                            {11, U(StaffUuid("0a02", 11)), 2, U(kBob)}};
        seed.permissionSets = {{20, U(StaffUuid("0a03", 20)), "office"}};
        // The office row has all three flags false and only the access type row sets one, yet Ann
        // is expected to read pca below the office.
        seed.permissionSetRows = {{20, U(kOffice), false, false, false},
                                  {20, U(kGroupAccessType), true, false, false}};
        seed.assignments = {{20, U(StaffUuid("0a03", 20)), 10, U(StaffUuid("0a02", 10))}};
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        seed.Write(connection);
        connection.logoff();
        InstallLoaders(m_groups, s_db->Pool(), DatabaseType::MySQL);
        InitializeAcl(m_groups, s_db->Pool(), DatabaseType::MySQL);
        // Bob is added as well, so his refusal comes from missing rights and not from being left
        // out here.
        AddAclUsers(m_groups, s_db->Pool(), DatabaseType::MySQL, {kAnn, kBob});
    }
};

TEST_F(UserGroupsMapperUsersByComputerTest, AssignedStaffUsersForAReaderOfTheComputer)
{
    AddRelation(StaffUuid("0e07", 1), kAlice, kComputer);
    AddRelation(StaffUuid("0e07", 2), kBert, kComputer);
    // The old entry shows that the call replaces the vector's content: appending would give three
    // elements. The comparison is also ordered, Alice before Bert.
    std::vector<std::string> users{"left over"};
    m_mapper->GetUsersByComputer(nullptr, kAnn, kComputer, users);
    EXPECT_EQ(users, (std::vector<std::string>{kAlice, kBert}));
}

TEST_F(UserGroupsMapperUsersByComputerTest, ReaderWithoutTheRightIsRefusedEvenWithoutAssignments)
{
    // Bob lacks rights on pca; Ann's set names the office, not the root that holds pcb; number 999
    // is not seeded at all, and is refused in the same way. No relation is added, so returning an
    // empty list early would fail the test.
    const struct
    {
        std::string acting;
        std::string computer;
    } cases[] = {{kBob, kComputer}, {kAnn, kBareComputer}, {kAnn, StaffUuid("0c01", 999)}};
    for (const auto& c : cases)
    {
        std::vector<std::string> users;
        EXPECT_THROW(m_mapper->GetUsersByComputer(nullptr, c.acting, c.computer, users), CSecurityException)
            << c.acting << " " << c.computer;
    }
}

}  // namespace
}  // namespace Brix::Testing
