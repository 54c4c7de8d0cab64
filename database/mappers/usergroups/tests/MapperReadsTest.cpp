/*
 * Checks the mapper's read calls against a small staff tree and two console users with different
 * reach. Each call gets the acting user's uuid and either fills its output arguments or throws;
 * Outcome turns that into a short text, so that one table can hold successes and refusals alike.
 * Output arguments are often filled with leftovers beforehand to show that a call replaces them.
 * The tree is kept in memory between calls, so the order of reads and direct SQL changes matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "database/mappers/usergroups/StaffGroupPath.h"
#include "database/mappers/usergroups/tests/MapperDatabase.h"
#include "database/staff/UniqueModifier.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

// Reading staff users and groups, their listings and counts, with the
// acting console user's rights.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using testing::ElementsAre;
using testing::IsEmpty;

const std::string kSales = StaffUuid("0e01", 2);
const std::string kEast = StaffUuid("0e01", 3);
const std::string kUnknownGroup = StaffUuid("0e01", 99);
const std::string kAlice = StaffUuid("0e05", 1);
const std::string kBob = StaffUuid("0e05", 2);
const std::string kCarol = StaffUuid("0e05", 3);
const std::string kUnknownUser = StaffUuid("0e05", 99);
// Console users: one reads the whole tree, one reads Sales and below.
const std::string kReader = StaffUuid("7002", 1);
const std::string kSalesReader = StaffUuid("7002", 2);
// No test here inserts a row for this computer. Its uuid stands only in the relations, which is
// enough for the count.
const std::string kComputer = StaffUuid("0c01", 1);

class UserGroupsMapperReadsTest : public CUserGroupsMapperTest
{
protected:
    // Builds Staff with Carol and the group Sales, Sales with Alice and the group East, and East
    // with Bob. A right on Sales therefore reaches Alice and Bob but not Carol, which most
    // refusals below rely on.
    void SetUp() override
    {
        CUserGroupsMapperTest::SetUp();
        AddGroup(kStaffRoot, "", 1, "Staff");
        AddGroup(kSales, kStaffRoot, 2, "Sales");
        AddGroup(kEast, kSales, 3, "East");
        AddUser(kAlice, kSales, 10, "Alice", "S-1-5-21-1");
        AddUser(kBob, kEast, 11, "Bob");
        AddUser(kCarol, kStaffRoot, 12, "Carol");
        s_db->AddConsoleUser(kReader, {{kStaffRoot, true, false, false}});
        s_db->AddConsoleUser(kSalesReader, {{kSales, true, false, false}});
    }

    /// What a call ends with: "ok", "security", "localized 0x…" or the
    /// runtime error's text.
    static std::string Outcome(const std::function<void()>& call)
    {
        // The two specific handlers stand before the runtime_error one, so their outcomes keep
        // their short names even if those types derive from it. An exception of another kind
        // leaves this function and fails the test.
        try
        {
            call();
            return "ok";
        }
        catch (const CSecurityException&)
        {
            return "security";
        }
        catch (const CLocalizedException& e)
        {
            // Holds "0x", up to 16 hexadecimal digits of a 64-bit id and the terminator, 19
            // characters in all.
            char code[24];
            std::snprintf(code, sizeof code, "0x%llX",
                          static_cast<unsigned long long>(e.GetLocalizedTextId()));
            return std::string("localized ") + code;
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
    }
};

TEST_F(UserGroupsMapperReadsTest, GetUserGivesTheStoredUserWithItsGuardAndGroup)
{
    Mapper::StaticObjectIdentification identification;
    Mapper::StaticObjectData data;
    Mapper::UserData userData;
    userData.set_mail("left@over");
    std::string parent;
    m_mapper->GetUser(nullptr, kReader, kAlice, identification, data, userData, parent);
    EXPECT_EQ(identification.uuid().uuid(), kAlice);
    // The 1 is the guard AddUser wrote to the change log beside the user's row.
    EXPECT_EQ(identification.versionguard(), 1);
    EXPECT_EQ(data.name(), "Alice");
    EXPECT_EQ(data.description(), "");
    EXPECT_EQ(userData.sid(), "S-1-5-21-1");
    EXPECT_FALSE(userData.has_mail()) << "the output is replaced, not merged";
    EXPECT_EQ(parent, kSales);
}

TEST_F(UserGroupsMapperReadsTest, SingleReadsRefuseUnknownObjectsAndMissingRights)
{
    Mapper::StaticObjectIdentification identification;
    Mapper::StaticObjectData data;
    Mapper::UserData userData;
    Mapper::UserGroupData groupData;
    std::string parent;
    // The output variables are shared by all calls and never looked at; only the outcome counts
    // here.
    const auto user = [&](const std::string& acting, const std::string& uuid)
    {
        return Outcome([&]
                       { m_mapper->GetUser(nullptr, acting, uuid, identification, data, userData, parent); });
    };
    const auto group = [&](const std::string& acting, const std::string& uuid)
    {
        return Outcome(
            [&] { m_mapper->GetUserGroup(nullptr, acting, uuid, identification, data, groupData, parent); });
    };
    EXPECT_EQ(user(kSalesReader, kBob), "ok") << "a right on a group covers the groups below it";
    EXPECT_EQ(user(kSalesReader, kCarol), "security");
    EXPECT_EQ(user(StaffUuid("7002", 9), kAlice), "security") << "an unknown console user";
    EXPECT_EQ(user(kReader, kUnknownUser), "security") << "an unknown user is authorized for nobody";
    // A user of the tree whose row is gone is not found. (A refusal has the
    // tree reloaded, so a read that succeeds loads it first.)
    EXPECT_EQ(user(kReader, kCarol), "ok");
    // Deleting the row before the successful read above would let the reload drop Alice from the
    // tree, and the answer would be "security", as for kUnknownUser. With Alice still in the tree,
    // the rights check passes and only the row is missing.
    ExecuteOn(s_db->Cs(), "DELETE FROM tbl_staff_user WHERE staff_user_uuid = " + Bytes(kAlice));
    EXPECT_EQ(user(kReader, kAlice), "localized 0x400000020");
    EXPECT_EQ(group(kSalesReader, kEast), "ok");
    EXPECT_EQ(group(kSalesReader, kStaffRoot), "security");
    // Rights on groups reach only the groups of the tree: an unknown group
    // is refused before it is looked up.
    EXPECT_EQ(group(kReader, kUnknownGroup), "security");
}

TEST_F(UserGroupsMapperReadsTest, GetUserGroupCarriesTheLastReplicationTransactionAsItsGuard)
{
    Mapper::StaticObjectIdentification sales;
    Mapper::StaticObjectIdentification east;
    Mapper::StaticObjectData data;
    Mapper::UserGroupData groupData;
    std::string parent;
    m_mapper->GetUserGroup(nullptr, kReader, kEast, east, data, groupData, parent);
    EXPECT_EQ(east.uuid().uuid(), kEast);
    EXPECT_EQ(data.name(), "East");
    EXPECT_EQ(parent, kSales);
    m_mapper->GetUserGroup(nullptr, kReader, kSales, sales, data, groupData, parent);
    EXPECT_EQ(parent, kStaffRoot);
    // Compares the two guards with each other instead of with a number: the value belongs to the
    // replication state, not to a single group.
    EXPECT_EQ(sales.versionguard(), east.versionguard());
}

TEST_F(UserGroupsMapperReadsTest, ListingsOfAGroupAndTheirRefusals)
{
    // A listing holds direct children only: the root gives Carol and Sales, not Alice, Bob or
    // East. A leaf without child groups is a success with an empty list, which differs from a
    // refusal only in the outcome.
    const struct
    {
        const char* what;
        std::string acting;
        std::string group;
        std::vector<std::string> users;
        std::vector<std::string> groups;
        std::string outcome;
    } cases[] = {
        {"root", kReader, kStaffRoot, {kCarol}, {kSales}, "ok"},
        {"leaf", kSalesReader, kEast, {kBob}, {}, "ok"},
        {"no right", kSalesReader, kStaffRoot, {}, {}, "security"},
        {"unknown", kReader, kUnknownGroup, {}, {}, "security"},
    };
    for (const auto& c : cases)
    {
        // The leftovers must vanish in each case, the refused ones included, so a caller never
        // finds old entries after an exception.
        std::vector<std::string> users{"left over"};
        std::vector<std::string> groups{"left over"};
        const std::string byUsers =
            Outcome([&] { m_mapper->GetUsersByParentGroup(nullptr, c.acting, c.group, users); });
        const std::string byGroups =
            Outcome([&] { m_mapper->GetChildGroupsByParent(nullptr, c.acting, c.group, groups); });
        EXPECT_EQ(byUsers, c.outcome) << c.what;
        EXPECT_EQ(byGroups, c.outcome) << c.what;
        EXPECT_EQ(users, c.users) << c.what;
        EXPECT_EQ(groups, c.groups) << c.what;
    }
}

// The count reveals nothing of a staff user the caller may not read.
TEST_F(UserGroupsMapperReadsTest, ComputersCountOnlyOfReadableStaffUsers)
{
    AddRelation(StaffUuid("0e07", 1), kAlice, kComputer);
    AddRelation(StaffUuid("0e07", 2), kAlice, StaffUuid("0c01", 2));
    AddRelation(StaffUuid("0e07", 3), kCarol, kComputer);
    // Alice has two relations, Carol one and Bob none. An unknown user counts as 0 with "ok",
    // although GetUser refuses the same uuid with "security". Carol's relation makes sure that the
    // refusal for kSalesReader hides a number that exists.
    const struct
    {
        std::string acting;
        std::string user;
        std::string outcome;
        std::int32_t count;
    } cases[] = {
        {kReader, kAlice, "ok", 2},       {kSalesReader, kAlice, "ok", 2},
        {kReader, kBob, "ok", 0},         {kSalesReader, kCarol, "security", 0},
        {kReader, kUnknownUser, "ok", 0},
    };
    for (const auto& c : cases)
    {
        // Starting at -1 shows that an expected 0 was really written by the call.
        std::int32_t count = -1;
        EXPECT_EQ(Outcome([&] { m_mapper->GetComputersCountByUser(nullptr, c.acting, c.user, count); }),
                  c.outcome)
            << c.user;
        if (c.outcome == "ok")
        {
            EXPECT_EQ(count, c.count) << c.user;
        }
    }
}

TEST_F(UserGroupsMapperReadsTest, GroupPathRunsFromTheTopmostGroup)
{
    std::string east;
    std::string root;
    std::string unknown;
    // GetStaffGroupPath reads the tree directly, without going through a mapper call. Running it
    // inside a frame gives it a loaded tree, since nothing else in this test has read one.
    m_mapper->RunFrame(
        {.invalidator = false},
        [&](Mapper::FrameContext&)
        {
            east = Brix::Database::Common::DAL::OdbcOtl::Server::GetStaffGroupPath(m_hierarchy, kEast);
            root = Brix::Database::Common::DAL::OdbcOtl::Server::GetStaffGroupPath(m_hierarchy, kStaffRoot);
            unknown =
                Brix::Database::Common::DAL::OdbcOtl::Server::GetStaffGroupPath(m_hierarchy, kUnknownGroup);
        });
    // The names are joined by a single backslash, written twice in the source. The topmost group
    // has no separator in front, and a group missing from the tree gives the separator alone, so a
    // caller can tell it from a real path.
    EXPECT_EQ(east, "Staff\\Sales\\East");
    EXPECT_EQ(root, "Staff");
    EXPECT_EQ(unknown, "\\");
}

}  // namespace
}  // namespace Brix::Testing
