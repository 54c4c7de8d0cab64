/*
 * Runs the mapper's create, modify and move calls for staff users and groups against seeded rows.
 * It then compares what came back through the output arguments, what the audit log collected and
 * what SQL reads from the tables. Refusals arrive in two ways: creating users reports them as one
 * result per request, while the other calls throw, and the tests match the exception type, its
 * message or its localized code. Many steps build on rows left by earlier steps of the same test,
 * so their order matters. Audit entries also pile up within a test, so they are cleared wherever a
 * later count must start from zero.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/mappers/usergroups/tests/OperationsFixture.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

// Staff users and groups created, changed and moved through the mapper: the
// rows, the per-entry results, the audit entries and the refusals.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Users = Brix::Common::DataDefinition::Users;

// These constants carry the spaces that separate the parts of an audit entry, so entries are built
// by plain concatenation: kUser + uuid + kCreated + "ICU(...)" gives "0x71000000000057e <uuid>
// 0x710000000000447 ICU(...)". Dropping a leading or trailing space breaks every comparison built
// from that constant.
constexpr const char* kUser = "0x71000000000057e ";
constexpr const char* kGroup = "0x710000000000583 ";
constexpr const char* kCreated = " 0x710000000000447 ";
constexpr const char* kModified = " 0x710000000000449 ";
constexpr const char* kMoved = " 0x71000000000044a ";

class ChangesTest : public CMapperOperationsTest
{
protected:
    static Mapper::UserRequest Request(const std::string& name, const std::string& description = {},
                                       const std::string& phone = {})
    {
        // The pair holds the general data first and the user data second; the phone number is set
        // only when one is given, so a plain request carries empty user data.
        Mapper::UserRequest request{Data(name, description), {}};
        if (!phone.empty())
            request.second.set_phonenumber(phone);
        return request;
    }
    /// Per result: "<index> <result> <user name> <uuid>".
    static std::vector<std::string> Describe(const Mapper::CreatedUsers& results)
    {
        std::vector<std::string> described;
        for (const auto& shared : results)
        {
            // Read through the const accessors: the results are sealed.
            const auto& result = std::as_const(*shared);
            std::string line = std::to_string(result.GetRequestIndex()) + " " +
                               Users::UserOperationResult_Name(result.GetResult());
            // Name and uuid are added only if the result identifies a user. A refused entry
            // therefore reads "0 ERROR_ACCESS_GROUP", while a duplicate reads "1
            // DUPLICITY_IN_GROUP Abe <uuid>".
            if (result.GetStaticObjectIdentification().has_uuid())
                line += " " + result.GetStaticObjectData().name() + " " +
                        result.GetStaticObjectIdentification().uuid().uuid();
            described.push_back(line);
        }
        return described;
    }
    static std::string UsersOf(const std::string& group)
    {
        // Lists direct members only, not those of subgroups. The rows come back joined by
        // semicolons, so the ordering is needed to get a fixed text such as "Abe;Amy;Ann".
        return Committed("SELECT name FROM tbl_staff_user WHERE parent_staff_group_uuid = " + Bytes(group) +
                         " ORDER BY name");
    }
};

TEST_F(ChangesTest, CreatedUsersGetOneResultPerEntryUnderEachCollisionHandling)
{
    Mapper::CreatedUsers results;
    // A missing right on the group does not throw here: each of the three requests gets its own
    // refusal, no row is stored and nothing is audited.
    m_mapper->CreateUsers(&m_audit, kReader, {Request("Zed"), Request("Yve"), Request("Xan")}, kSales, 1,
                          results);
    EXPECT_THAT(Describe(results),
                ElementsAre("0 ERROR_ACCESS_GROUP", "1 ERROR_ACCESS_GROUP", "2 ERROR_ACCESS_GROUP"));
    EXPECT_EQ(UsersOf(kSales), "Abe;Amy;Ann");
    EXPECT_THAT(m_audit.entries, IsEmpty());

    // Skip: the namesake (any letter case) is reported with its stored data.
    m_mapper->CreateUsers(&m_audit, kAdmin, {Request("Zed"), Request("abe", "new")}, kSales, 1, results);
    // Two results, after the three of the refused call, show that the mapper replaces the list
    // instead of appending to it. The assertion ends the test on a mismatch, which keeps the
    // indexing below in range.
    ASSERT_EQ(results.size(), 2u);
    // The uuid of a new user is not known beforehand, so it is taken from the result and then used
    // to build the expected result line and audit entry.
    const std::string zed = std::as_const(*results[0]).GetStaticObjectIdentification().uuid().uuid();
    EXPECT_THAT(Describe(results),
                ElementsAre("0 USER_ADDED Zed " + zed, "1 DUPLICITY_IN_GROUP Abe " + kAbe));
    EXPECT_TRUE(results[1]->IsReadOnly());
    EXPECT_EQ(UsersOf(kSales), "Abe;Amy;Ann;Zed");
    // Only the user really created is audited; the skipped namesake leaves no entry. The four
    // backslashes in the literal are two in the text.
    EXPECT_THAT(m_audit.entries, ElementsAre(kUser + zed + kCreated + "ICU(4294970633;Zed;Staff\\\\Sales)"));

    // Overwrite: the existing user takes the description and the data.
    m_audit.entries.clear();
    m_mapper->CreateUsers(&m_audit, kAdmin, {Request("Abe", "new", "555")}, kSales, 2, results);
    // An overwrite is also reported as USER_ADDED; only the uuid, still that of the seeded Abe,
    // tells it from a creation.
    EXPECT_THAT(Describe(results), ElementsAre("0 USER_ADDED Abe " + kAbe));
    EXPECT_EQ(Committed("SELECT description FROM tbl_staff_user WHERE name = 'Abe'"), "new");
    EXPECT_EQ(m_audit.entries.size(), 1u);

    // An empty request is valid and leaves an empty list, clearing the result of the call before.
    m_mapper->CreateUsers(&m_audit, kAdmin, {}, kSales, 1, results);
    EXPECT_THAT(results, IsEmpty());
    // Nobody may write a group the hierarchy does not hold.
    m_mapper->CreateUsers(&m_audit, kAdmin, {Request("Wes")}, kUnknown, 1, results);
    EXPECT_THAT(Describe(results), ElementsAre("0 ERROR_ACCESS_GROUP"));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_staff_user WHERE name = 'Wes'"), "0");
}

TEST_F(ChangesTest, CreatedGroupsAreNamedExactlyOncePerParent)
{
    StaticObjectIdentification east;
    m_mapper->CreateUserGroup(&m_audit, kAdmin, Data("East", "d"), {}, kSales, east);
    const std::string uuid = east.uuid().uuid();
    EXPECT_EQ(
        Committed("SELECT name, description FROM tbl_staff_group WHERE staff_group_uuid = " + Bytes(uuid)),
        "East|d");
    EXPECT_THAT(m_audit.entries,
                ElementsAre(kGroup + uuid + kCreated + "ICU(4294970639;East;Staff\\\\Sales)"));

    StaticObjectIdentification other;
    // A second "East" under the same parent throws, whereas "east" below is accepted: group names
    // are compared with their letter case, unlike user names, where "abe" matched "Abe".
    EXPECT_EQ(
        LocalizedCode([&] { m_mapper->CreateUserGroup(&m_audit, kAdmin, Data("East"), {}, kSales, other); }),
        0x400000022u);
    EXPECT_NO_THROW(m_mapper->CreateUserGroup(&m_audit, kAdmin, Data("east"), {}, kSales, other));
    EXPECT_THROW(m_mapper->CreateUserGroup(&m_audit, kReader, Data("West"), {}, kSales, other),
                 CSecurityException);
    // Three seeded groups plus "East" and "east" make five, so neither the repeated "East" nor the
    // reader's "West" left a row.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_staff_group"), "5");
}

TEST_F(ChangesTest, ChangedGroupsAndUsersWriteOneAuditEntryPerChangedField)
{
    struct Case
    {
        const char* name;
        bool group;
        // The call passes the complete data, not a difference, so a case that keeps the name
        // repeats the seeded "Sales" or "Abe".
        std::string newName;
        std::string description;
        // Empty means that the field is not set in the request; the stored value is then expected
        // to read as an empty text.
        std::string sid;
        // The exact entries in their order. After a rename, the description entry already uses the
        // new name, as in "Sellers", while the user data entry still uses the old one, "Abe".
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases{
        {"group unchanged", true, "Sales", "", "", {}},
        {"group renamed and described",
         true,
         "Sellers",
         "d",
         "",
         {kGroup + kSales + kModified + "ICU(4294970641;Sales;Staff;Sellers)",
          kGroup + kSales + kModified + "ICU(4294969620;Sellers;Staff;d)"}},
        {"group data",
         true,
         "Sales",
         "",
         "S-1",
         {kGroup + kSales + kModified + "ICU(4294970640;Sales;Staff)"}},
        {"user unchanged", false, "Abe", "", "", {}},
        {"user renamed and described",
         false,
         "Al",
         "d",
         "",
         {kUser + kAbe + kModified + "ICU(4294970636;Abe;Staff\\\\Sales;Al)",
          kUser + kAbe + kModified + "ICU(4294969619;Al;Staff\\\\Sales;d)"}},
        {"user data, named by the old name",
         false,
         "Al",
         "",
         "S-1",
         {kUser + kAbe + kModified + "ICU(4294970636;Abe;Staff\\\\Sales;Al)",
          kUser + kAbe + kModified + "ICU(4294970635;Abe;Staff\\\\Sales)"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The framework has already called this once before the test body; calling it again gives
        // each case the seeded rows, guards and change records instead of those left by the
        // previous case.
        SetUp();
        StaticObjectIdentification changed;
        const std::string uuid = test.group ? kSales : kAbe;
        if (test.group)
        {
            Mapper::UserGroupData data;
            if (!test.sid.empty())
                data.set_sid(test.sid);
            // 5 is the guard the seeded rows accept; the refusal test below passes 4 to provoke a
            // version conflict.
            m_mapper->ModifyUserGroup(&m_audit, kAdmin, Id(uuid, 5), Data(test.newName, test.description),
                                      data, changed);
        }
        else
        {
            Mapper::UserData data;
            if (!test.sid.empty())
                data.set_sid(test.sid);
            m_mapper->ModifyUser(&m_audit, kAdmin, Id(uuid, 5), Data(test.newName, test.description), data,
                                 changed);
        }
        EXPECT_EQ(m_audit.entries, test.entries);
        // Stored even when nothing changed: registered as modified under
        // the guard that the response carries.
        EXPECT_EQ(changed.uuid().uuid(), uuid);
        // Exactly one change row is expected, as a second would be appended to the text. With a
        // guard of 17, for example, it would read "2|17".
        EXPECT_EQ(
            Committed("SELECT operation, transaction_id FROM tbl_static_object_changes WHERE object_uuid = " +
                      Bytes(uuid)),
            "2|" + std::to_string(changed.versionguard()));
        const char* table = test.group ? "tbl_staff_group" : "tbl_staff_user";
        const char* column = test.group ? "staff_group_uuid" : "staff_user_uuid";
        // COALESCE turns a NULL sid into an empty text, so cases without a sid can be compared
        // with the same expression.
        EXPECT_EQ(Committed(std::string("SELECT name, description, COALESCE(sid, '') FROM ") + table +
                            " WHERE " + column + " = " + Bytes(uuid)),
                  test.newName + "|" + test.description + "|" + test.sid);
    }
}

TEST_F(ChangesTest, ChangesAreRefusedWithoutTheWriteRightOrWithAStaleGuard)
{
    StaticObjectIdentification changed;
    // The audit entry is written before the right is checked.
    EXPECT_THROW(m_mapper->ModifyUser(&m_audit, kReader, Id(kAbe), Data("Al"), {}, changed),
                 CSecurityException);
    EXPECT_EQ(m_audit.entries.size(), 1u);
    EXPECT_THROW(m_mapper->ModifyUserGroup(&m_audit, kReader, Id(kSales), Data("S"), {}, changed),
                 CSecurityException);
    // Here the admin has the right to write, so the outdated guard alone causes the refusal.
    EXPECT_THROW(m_mapper->ModifyUserGroup(&m_audit, kAdmin, Id(kSales, 4), Data("S"), {}, changed),
                 CVersionConflictException);
    EXPECT_THROW(m_mapper->ModifyUser(&m_audit, kAdmin, Id(kAbe, 4), Data("Al"), {}, changed),
                 CVersionConflictException);
    // An unknown user and an unknown group are told apart by their codes, ending in 20 here and in
    // 1F below.
    EXPECT_EQ(
        LocalizedCode([&] { m_mapper->ModifyUser(&m_audit, kAdmin, Id(kUnknown), Data("X"), {}, changed); }),
        0x400000020u);
    EXPECT_EQ(LocalizedCode(
                  [&] { m_mapper->ModifyUserGroup(&m_audit, kAdmin, Id(kUnknown), Data("X"), {}, changed); }),
              0x40000001Fu);
    EXPECT_EQ(Committed("SELECT name FROM tbl_staff_group ORDER BY name"), "Sales;Staff;Support");
    EXPECT_EQ(UserRows(), "Abe;Amy;Ann;Bob");
    // The tree reloaded after the failures still holds the stored names.
    Mapper::StaticObjectData data;
    Mapper::UserData userData;
    std::string parent;
    // Reads through the mapper rather than by SQL, because a refused rename could leave "Al" in
    // the tree while the table still holds "Abe".
    m_mapper->GetUser(nullptr, kAdmin, kAbe, changed, data, userData, parent);
    EXPECT_EQ(data.name(), "Abe");
}

TEST_F(ChangesTest, MovedUsersStayWhereANamesakeWaitsAndTheClashIsReportedAfterTheCommit)
{
    Mapper::CreatedUsers created;
    // Puts a second Ann into the target group to cause the clash. No audit log is passed, so the
    // first entry in m_audit belongs to the move below.
    m_mapper->CreateUsers(nullptr, kAdmin, {Request("Ann")}, kSupport, 1, created);
    std::vector<StaticObjectIdentification> moved;
    EXPECT_EQ(LocalizedCode(
                  [&] {
                      m_mapper->MoveUser(&m_audit, kAdmin, {Id(kAbe), Id(kAnn), Id(kAmy)}, kSupport, moved);
                  }),
              0x100005007u);
    // The Ann listed here is the one created above; the seeded Ann stays in Sales. Abe and Amy
    // have moved although the call threw, so callers must not take this code as a sign that
    // nothing changed.
    EXPECT_EQ(UsersOf(kSupport), "Abe;Amy;Ann;Bob");
    EXPECT_EQ(UsersOf(kSales), "Ann");
    ASSERT_EQ(moved.size(), 3u);
    // The output keeps the request order and includes the user who stayed; likewise there are
    // three audit entries for two actual moves.
    EXPECT_EQ(moved[1].uuid().uuid(), kAnn);
    EXPECT_EQ(m_audit.entries[0],
              kUser + kAbe + kMoved + "ICU(4294970637;Abe;Staff\\\\Sales;Staff\\\\Support)");
    EXPECT_EQ(m_audit.entries.size(), 3u);

    // An unknown user moves nobody.
    EXPECT_EQ(LocalizedCode(
                  [&] {
                      // Bob comes before the unknown user in the list and still does not move:
                      // this failure, unlike a name clash, undoes the whole call. The check of
                      // Sales below confirms it.
                      m_mapper->MoveUser(&m_audit, kAdmin, {Id(kBob), Id(kUnknown)}, kSales, moved);
                  }),
              0x400000020u);
    EXPECT_THROW(m_mapper->MoveUser(&m_audit, kReader, {Id(kBob)}, kSales, moved), CSecurityException);
    EXPECT_EQ(UsersOf(kSales), "Ann");
}

TEST_F(ChangesTest, MovedGroupsTakeTheirSubtreeAndTheRootStaysPut)
{
    StaticObjectIdentification east;
    m_mapper->CreateUserGroup(nullptr, kAdmin, Data("East"), {}, kSales, east);
    StaticObjectIdentification moved;
    m_mapper->MoveUserGroup(&m_audit, kAdmin, Id(kSales), kSupport, moved);
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_staff_group WHERE name = 'Sales' AND parent_staff_group_uuid = " +
                  Bytes(kSupport)),
        "1");
    EXPECT_THAT(m_audit.entries,
                ElementsAre(kGroup + kSales + kMoved + "ICU(4294970642;Sales;Staff;Staff\\\\Support)"));
    std::vector<std::string> groups;
    // East was not named in the move and is still found as the child of Sales, so the subtree
    // follows its parent.
    m_mapper->GetChildGroupsByParent(nullptr, kAdmin, kSales, groups);
    EXPECT_THAT(groups, ElementsAre(east.uuid().uuid()));

    m_audit.entries.clear();
    EXPECT_THAT([&] { m_mapper->MoveUserGroup(&m_audit, kAdmin, Id(kStaffRootGroup), kSales, moved); },
                testing::ThrowsMessage<CLocalizedException>(
                    "MoveStaffGroup: Predefined staff group can not be moved"));
    // The attempt to move the root is audited although it is refused, whereas the unknown group
    // further down leaves no entry.
    EXPECT_EQ(m_audit.entries.size(), 1u);
    // Below its own descendant.
    EXPECT_ANY_THROW(m_mapper->MoveUserGroup(&m_audit, kAdmin, Id(kSales), east.uuid().uuid(), moved));
    EXPECT_THROW(m_mapper->MoveUserGroup(&m_audit, kReader, Id(kSales), kStaffRootGroup, moved),
                 CSecurityException);
    m_audit.entries.clear();
    EXPECT_EQ(LocalizedCode([&] { m_mapper->MoveUserGroup(&m_audit, kAdmin, Id(kUnknown), kSales, moved); }),
              0x40000001Fu);
    EXPECT_THAT(m_audit.entries, IsEmpty());
    // Sales is still below Support, so neither the move under its own child nor the reader's move
    // to the root took effect.
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_staff_group WHERE name = 'Sales' AND parent_staff_group_uuid = " +
                  Bytes(kSupport)),
        "1");
}

}  // namespace
}  // namespace Brix::Testing
