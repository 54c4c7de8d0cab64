#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "database/mappers/usergroups/tests/OperationsFixture.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

// Staff users and groups removed through the mapper: the rights on their
// groups, the rows, the change log, the audit entries, and the computer
// assignments that go with the removed users.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Security::CSecurityException;
using testing::ElementsAre;
using testing::IsEmpty;

class RemovalTest : public CMapperOperationsTest
{
protected:
    static std::string GroupRows() { return Committed("SELECT name FROM tbl_staff_group ORDER BY name"); }
};

TEST_F(RemovalTest, RemovedUsersLoseTheirRowsAndAssignmentsWithOneAuditEntryEach)
{
    Relate(kAbe, kPc1);
    Relate(kBob, kPc1);
    m_mapper->RemoveUser(&m_audit, kAdmin, {Id(kAbe), Id(kAnn)});
    EXPECT_EQ(UserRows(), "Amy;Bob");
    EXPECT_EQ(Relations(), "214 101");
    EXPECT_EQ(Committed("SELECT operation FROM tbl_static_object_changes WHERE object_uuid IN (" +
                        Bytes(kAbe) + ", " + Bytes(kAnn) + ")"),
              "10;10");
    EXPECT_THAT(
        m_audit.entries,
        ElementsAre("0x71000000000057e " + kAbe + " 0x71000000000044b ICU(4294970638;Abe;Staff\\\\Sales)",
                    "0x71000000000057e " + kAnn + " 0x71000000000044b ICU(4294970638;Ann;Staff\\\\Sales)"));
    // The tree no longer holds them.
    std::vector<std::string> users;
    m_mapper->GetUsersByParentGroup(nullptr, kAdmin, kSales, users);
    EXPECT_THAT(users, ElementsAre(kAmy));
}

TEST_F(RemovalTest, ARefusedOrFailedRemovalLeavesEveryUserAndAssignment)
{
    Relate(kAbe, kPc1);
    EXPECT_THAT(
        [&] {
            m_mapper->RemoveUser(&m_audit, kAdmin, {Id(kAbe), Id(kUnknown)});
        },
        testing::ThrowsMessage<std::runtime_error>("GetGroupsForUserList: User was not found"));
    EXPECT_THAT(m_audit.entries, IsEmpty());
    EXPECT_THROW(m_mapper->RemoveUser(&m_audit, kReader, {Id(kAbe)}), CSecurityException);
    EXPECT_THAT(m_audit.entries, IsEmpty());
    // Ann's stored guard is newer than 0: the attempt rolls back after Abe's
    // removal, and the tree reloads with him.
    EXPECT_THROW(m_mapper->RemoveUser(&m_audit, kAdmin, {Id(kAbe), Id(kAnn, 0)}), CVersionConflictException);
    EXPECT_EQ(UserRows(), "Abe;Amy;Ann;Bob");
    EXPECT_EQ(Relations(), "211 101");
    std::vector<std::string> users;
    m_mapper->GetUsersByParentGroup(nullptr, kAdmin, kSales, users);
    EXPECT_EQ(users.size(), 3u);
}

TEST_F(RemovalTest, ARemovedGroupTakesItsSubtreeAndTheAssignmentsOfItsUsers)
{
    StaticObjectIdentification east;
    m_mapper->CreateUserGroup(nullptr, kAdmin, Data("East"), {}, kSales, east);
    Relate(kAbe, kPc1);
    Relate(kBob, kPc2);
    m_mapper->RemoveUserGroup(&m_audit, kAdmin, Id(kSales));
    EXPECT_EQ(GroupRows(), "Staff;Support");
    EXPECT_EQ(UserRows(), "Bob");
    EXPECT_EQ(Relations(), "214 102");
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000583 " + kSales +
                                             " 0x71000000000044b ICU(4294970643;Sales;Staff)"));
}

TEST_F(RemovalTest, TheRootGroupAndUnknownGroupsAreRefused)
{
    EXPECT_EQ(LocalizedCode([&] { m_mapper->RemoveUserGroup(&m_audit, kAdmin, Id(kStaffRootGroup)); }),
              0x400000021u);
    // The entry of the refused removal stays; the detail's path of a group
    // without parent is a single backslash.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000583 " + kStaffRootGroup +
                                             " 0x71000000000044b ICU(4294970643;Staff;\\\\)"));
    m_audit.entries.clear();
    EXPECT_EQ(LocalizedCode([&] { m_mapper->RemoveUserGroup(&m_audit, kAdmin, Id(kUnknown)); }),
              0x40000001Fu);
    EXPECT_THAT(m_audit.entries, IsEmpty());
    EXPECT_THROW(m_mapper->RemoveUserGroup(&m_audit, kReader, Id(kSales)), CSecurityException);
    EXPECT_EQ(GroupRows(), "Sales;Staff;Support");
    EXPECT_EQ(UserRows(), "Abe;Amy;Ann;Bob");
}

}  // namespace
}  // namespace Brix::Testing
