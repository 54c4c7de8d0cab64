/*
 * Drives the mapper's read calls against the seeded tree and compares the names, parents, guards
 * and error texts that come back. The guest, who can read only Lab, gives both the permitted and
 * the refused case, and the admin gives the cases where the right is held but the object is of the
 * wrong kind. A test that changes rows by direct SQL calls Restart() afterwards, because hierarchy
 * and mapper were already loaded in SetUp(). The audit text test calls static functions and needs
 * no database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/module/SecurityException.h"

// The reads answered from the published hierarchy, the group paths and the
// escaping of audit arguments.

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::Pair;

using StaticGroupReadsTest = CStaticGroupsMapperTest;

TEST_F(StaticGroupReadsTest, GetComputerFillsEveryFieldAndChecksTheReadRight)
{
    // 103 is the integer id that the seed gives kPc3. Neither value is part of the seed, so the
    // expectations below can tell a field that was read from one left at its default.
    ExecuteOn(s_db->Cs(),
              "UPDATE tbl_computers SET muted = 1, computer_comment = 'bench' WHERE computer_id = 103");
    Restart();
    StaticObjectIdentification identification;
    StaticObjectData data;
    Brix::Common::DataDefinition::Computer::ComputerData computerData;
    Brix::Common::DataDefinition::Computer::ComputerRelations relations;
    // The guest holds the read right on Lab, the parent of pc3, so this passes through a right
    // inherited from the group.
    m_mapper->GetComputer(kGuest, MakeUuid(kPc3), identification, data, computerData, relations);
    EXPECT_EQ(identification.uuid().uuid(), kPc3);
    EXPECT_EQ(identification.versionguard(), kSeedGuard);
    EXPECT_EQ(data.name(), "pc3");
    EXPECT_EQ(data.description(), "bench");
    EXPECT_TRUE(computerData.is_muted());
    EXPECT_EQ(relations.parentgroup().uuid(), kLab);

    // pc1 lies in Office, where the guest's permission set grants nothing.
    EXPECT_EQ(Failure(
                  [&] {
                      m_mapper->GetComputer(kGuest, MakeUuid(kPc1), identification, data, computerData,
                                            relations);
                  }),
              "AuthorizeUser: User " + kGuest + " is not authorized to access object " + kPc1 + " for: read");
    // Failure() yields only a text, so a second call pins the exception type.
    EXPECT_THROW(m_mapper->GetComputer(kGuest, MakeUuid(kPc1), identification, data, computerData, relations),
                 Brix::Common::Security::CSecurityException);
    // A readable object that is no computer.
    EXPECT_EQ(Failure(
                  [&] {
                      // The admin may read Lab, so the right check passes and the failure comes
                      // from the look-up of a computer.
                      m_mapper->GetComputer(kAdmin, MakeUuid(kLab), identification, data, computerData,
                                            relations);
                  }),
              "GetComputer: Specified computer was not found (0x400000017)");
}

TEST_F(StaticGroupReadsTest, GetStaticGroupLeavesTheParentOfTheRootUnsetAndRefusesDynamicGroups)
{
    AddDynamicGroup();
    StaticObjectIdentification identification;
    StaticObjectData data;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    m_mapper->GetStaticGroup(kAdmin, MakeUuid(kAllGroup), identification, data, relations);
    EXPECT_EQ(data.name(), "All");
    EXPECT_FALSE(relations.has_parentgroup());
    m_mapper->GetStaticGroup(kAdmin, MakeUuid(kLab), identification, data, relations);
    EXPECT_EQ(relations.parentgroup().uuid(), kAllGroup);
    EXPECT_EQ(identification.versionguard(), kSeedGuard);
    // The admin's rights cover Office and what lies in it, so the dynamic group is refused for its
    // kind, with the not-found text, and not for a missing right.
    EXPECT_EQ(
        Failure(
            [&]
            { m_mapper->GetStaticGroup(kAdmin, MakeUuid(GroupsUuid(50)), identification, data, relations); }),
        "GetStaticGroup: Specified group was not found (0x400000018)");
    EXPECT_THROW(m_mapper->GetStaticGroup(kGuest, MakeUuid(kOffice), identification, data, relations),
                 Brix::Common::Security::CSecurityException);
}

TEST_F(StaticGroupReadsTest, ComputerLookUpsAnswerFromTheHierarchy)
{
    EXPECT_EQ(m_mapper->GetComputerName(kPc2), "pc2");
    // An unknown uuid gives an empty name, not an exception.
    EXPECT_EQ(m_mapper->GetComputerName(kUnknownObject), "");
    EXPECT_TRUE(m_mapper->ComputerExists(kPc1));
    // Office exists, but as a group, so the answer depends on the kind of object as well as on the
    // uuid.
    EXPECT_FALSE(m_mapper->ComputerExists(kOffice));
    std::set<std::string> existing;
    m_mapper->ComputersExist({kPc1, kUnknownObject, kPc3}, existing);
    EXPECT_EQ(existing, (std::set<std::string>{kPc1, kPc3}));
    EXPECT_EQ(m_mapper->GetComputerParentGroup(kPc3), kLab);
    EXPECT_EQ(m_mapper->GetComputerParentGroup(kUnknownObject), "");
}

TEST_F(StaticGroupReadsTest, GroupPathsJoinTheNamesFromTheTopAndMarkUnknownGroups)
{
    // The four backslashes in the source are two in the SQL text, which MySQL stores as one: the
    // name becomes Bench;1\a.
    ExecuteOn(s_db->Cs(),
              "INSERT INTO tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, "
              "group_comment, removed) VALUES (7, " +
                  Bytes(GroupsUuid(7)) + ", 4, " + Bytes(kLab) + ", 'Bench;1\\\\a', '', 0)");
    Restart();
    // The old entry shows that a path already in the map is overwritten.
    std::map<std::string, std::string> paths{{kLab, "stale"}};
    // Lab is asked for twice and still gives one entry. The semicolon and backslash inside a name
    // are joined as they are, without escaping.
    m_mapper->GetStaticGroupPaths({kLab, GroupsUuid(7), kAllGroup, kUnknownObject, kLab}, paths);
    // Ordered by uuid text.
    EXPECT_THAT(paths, ElementsAre(Pair(kLab, "All\\Lab"), Pair(GroupsUuid(7), "All\\Lab\\Bench;1\\a"),
                                   Pair(kUnknownObject, "\\"), Pair(kAllGroup, "All")));
}

TEST(StaticGroupAuditTextTest, ArgumentsAreEscapedInThreePasses)
{
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticGroupsManagementMapper;
    // The second case is a\;b. Doubling the backslash gives a\\;b, then escaping the semicolon
    // gives a\\\;b, and a separator goes in front. With the semicolon first, its new backslash
    // would be doubled too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain name", ";plain name"},
        {"a\\;b", ";a\\\\\\;b"},
        {"#1;x\\y", ";\\#1\\;x\\\\y"},
        {"", ";"},
    };
    for (const auto& [argument, escaped] : cases)
    {
        std::ostringstream stream;
        Mapper::AppendAuditArgument(stream, argument);
        EXPECT_EQ(stream.str(), escaped) << argument;
    }
    // The code is printed in decimal: 0x100000404 is 4294967296 + 1028 = 4294968324. Each argument
    // brings its own leading semicolon.
    EXPECT_EQ(Mapper::AuditDetail(0x100000404, {"G;1", "All\\Lab"}), "ICU(4294968324;G\\;1;All\\\\Lab)");
}

}  // namespace
}  // namespace Brix::Testing
