/*
 * The tests seed four groups and four users, build a modifier over the shared in-memory tree, open
 * a work and call LoadUser, ModifyUser or CreateUser. Results are then compared on three sides:
 * rows read inside the still open work, the tree's indexes, and the caller's own record. No test
 * here commits, so a work that leaves scope takes its rows back, and the invalidator registered on
 * it has the next modifier reload the tree. Tests that depend on that reload must register the
 * invalidator before the change and build a second modifier after the work has ended.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <functional>

#include "DataDefinition/Users/collisionhandling_proto.pb.h"
#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/staff/tests/StaffModifierDatabase.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"

// Staff users read, changed, created and removed through the modifier inside
// a work on the database, with the tree's indexes checked after each change.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Module::CLocalizedException;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;
namespace Users = Brix::Common::DataDefinition::Users;

const std::string kActing = "00000000-0000-0000-7002-000000000001";
// The number given to StaffUuid is also the row id that SetUp uses, so Sales is group 2 and Ann is
// user 12. The raw SQL in the tests addresses rows by these ids.
const std::string kSales = StaffUuid("0f01", 2);
const std::string kSupport = StaffUuid("0f01", 3);
const std::string kEmpty = StaffUuid("0f01", 4);
const std::string kReception = StaffUuid("0f02", 11);
const std::string kAnn = StaffUuid("0f02", 12);
const std::string kBob = StaffUuid("0f02", 13);
const std::string kCarl = StaffUuid("0f02", 14);
// Has no row and no place in the tree; it serves as a missing user and, as a parent, as a missing
// group.
const std::string kUnknown = StaffUuid("0f02", 99);

// Sales holds Reception (no SID) and Ann (S-1); Support holds Bob (no SID)
// and Carl (S-2); the group Empty holds nobody.
class StaffUserChangesTest : public CStaffModifierDatabaseTest
{
protected:
    // Tests with case tables also call this directly before a case, so it must be able to run
    // repeatedly within one test and leave the same four users each time.
    void SetUp() override
    {
        CStaffModifierDatabaseTest::SetUp();
        s_db->AddGroup(kStaffRoot, "", 1, "Staff");
        s_db->AddGroup(kSales, kStaffRoot, 2, "Sales");
        s_db->AddGroup(kSupport, kStaffRoot, 3, "Support");
        s_db->AddGroup(kEmpty, kStaffRoot, 4, "Empty");
        s_db->AddUser(kReception, kSales, 11, "Reception");
        s_db->AddUser(kAnn, kSales, 12, "Ann", "S-1");
        s_db->AddUser(kBob, kSupport, 13, "Bob");
        s_db->AddUser(kCarl, kSupport, 14, "Carl", "S-2");
        // The rows name their parent groups by id as the server writes them.
        ExecuteOn(s_db->Cs(),
                  "UPDATE tbl_staff_group g JOIN tbl_staff_group p ON g.parent_staff_group_uuid = "
                  "p.staff_group_uuid SET g.parent_staff_group_id = p.staff_group_id");
        // LoadUser finds the group through this id and not through the parent uuid, so the users
        // need it filled in as well as the groups.
        ExecuteOn(s_db->Cs(),
                  "UPDATE tbl_staff_user u JOIN tbl_staff_group p ON u.parent_staff_group_uuid = "
                  "p.staff_group_uuid SET u.parent_staff_group_id = p.staff_group_id");
        // Gives each user guard 500 at object version 1. ModifyUser accepts 500 as the expected
        // guard, raises a version conflict for 100, and takes -1 from callers that hold no
        // particular guard.
        for (const auto& user : {kReception, kAnn, kBob, kCarl})
            Guard(user, CStaffUser::kObjectType, 500);
    }

    /// Every user of the group by identity, as "name/SID" in the index's order.
    std::vector<std::string> Identities(const std::string& group)
    {
        std::vector<std::string> identities;
        // Uses find and not the index operator, so looking at a group without users gives an empty
        // list and adds no entry to the index under test.
        const auto found = m_hierarchy.usersByIdentity.find(U(group));
        if (found != m_hierarchy.usersByIdentity.end())
            for (const auto& [identity, user] : found->second)
                identities.push_back(user->name + "/" + user->SID);
        return identities;
    }
    /// The user names under the group in the name map built now.
    std::vector<std::string> NamedUsers(Modifier& modifier, const std::string& group)
    {
        Modifier::ChildNameMap groupNames;
        Modifier::ChildNameMap userNames;
        modifier.BuildChildNameMaps(groupNames, userNames);
        std::vector<std::string> names;
        // The map is local and keyed by uuid text, so the index operator may add an empty entry
        // for an unknown group without touching the tree.
        for (const auto& [name, uuid] : userNames[group])
            names.push_back(name);
        return names;
    }
    // Leaves uuid and guard at their defaults; the nil uuid is what lets CreateUser treat the
    // record as new.
    static std::shared_ptr<CStaffUser> NewUser(const std::string& group, const std::string& name,
                                               const std::string& sid = {})
    {
        auto user = std::make_shared<CStaffUser>();
        user->parentUuid = U(group);
        user->name = name;
        // The prefix "new " lets the creation test count the rows that came from this helper.
        user->description = "new " + name;
        user->SID = sid;
        // The SID lives both in the record and in its data message, so the two are set together
        // here and wherever a test changes it.
        user->data.set_sid(sid);
        user->data.set_mail(name + "@example.org");
        return user;
    }
};

TEST_F(StaffUserChangesTest, LoadUserReadsTheRowWithItsGuardAndTheGroupOfItsId)
{
    // The row names its group by an id that the tree knows under Support.
    ExecuteOn(s_db->Cs(),
              "UPDATE tbl_staff_user SET parent_staff_group_id = 3, description = 'moved by id' "
              "WHERE staff_user_id = 12");
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    const auto ann = modifier.LoadUser(kAnn, *work);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->guard, 500);
    EXPECT_EQ(ann->description, "moved by id");
    // The row's parent uuid still says Sales while its parent id says 3, and the id wins.
    EXPECT_EQ(ann->parentUuid, U(kSupport));
    // The loaded record is an object apart from the tree's, so a caller can edit it without
    // changing the indexes.
    EXPECT_NE(ann, m_hierarchy.members.at(U(kAnn)));

    // Known to the tree but without a live row, or unknown to the tree.
    ExecuteOn(s_db->Cs(), "UPDATE tbl_staff_user SET removed = 1 WHERE staff_user_id = 13");
    // The tree still holds both users at this point, so the null results below come from the rows:
    // Bob's is marked removed and Carl's is gone.
    ExecuteOn(s_db->Cs(), "DELETE FROM tbl_staff_user WHERE staff_user_id = 14");
    EXPECT_FALSE(modifier.LoadUser(kBob, *work));
    EXPECT_FALSE(modifier.LoadUser(kCarl, *work));
    EXPECT_FALSE(modifier.LoadUser(kUnknown, *work));
}

TEST_F(StaffUserChangesTest, ChangesThatWouldGiveTwoUsersOneIdentityInAGroupAreRefused)
{
    // A user's identity within a group is its SID if it has one, otherwise its name ignoring case.
    // Bob without a SID may become "carl" beside Carl, who is known by S-2, but may not become
    // "reception" beside Reception, who has no SID either. A user never collides with itself.
    const struct
    {
        const char* name;
        std::string user;
        std::string group;
        std::string newName;
        std::string newSid;
        // Null marks a change that must be accepted; the code beside it is then not looked at.
        const char* refusal;
        std::uint64_t code;
    } cases[] = {
        {"a name equal ignoring case", kBob, kSales, "reception", "",
         "ModifyUser: user with same name already exists", 0x400000023},
        {"a SID of the target group", kCarl, kSales, "Carl", "S-1",
         "ModifyUser: user with same SID already exists", 0x400000034},
        {"a SID whatever the names", kReception, kSales, "Someone", "S-1",
         "ModifyUser: user with same SID already exists", 0x400000034},
        {"its own name and SID", kAnn, kSales, "Ann", "S-1", nullptr, 0},
        {"its own name in other letters", kReception, kSales, "RECEPTION", "", nullptr, 0},
        {"a name whose holder has a SID", kBob, kSupport, "carl", "", nullptr, 0},
        {"a name of the old group only", kBob, kSales, "Bob", "", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        // Both ways of hearing about a refusal are tried: with a result pointer the call returns
        // and reports false, without one it throws.
        for (const bool withReport : {true, false})
        {
            Modifier modifier(m_hierarchy);
            auto work = OpenWork();
            // Both passes share one tree. Without this, an accepted change from the first pass
            // would stay in the tree after its row was rolled back, and the second pass would
            // start from the wrong state.
            modifier.RegisterHierarchyInvalidator(*work);
            // Two separate copies are taken, so the original values survive the edits for the
            // comparison after a refusal.
            const auto before = modifier.CopyUser(c.user);
            auto changed = modifier.CopyUser(c.user);
            changed->parentUuid = U(c.group);
            changed->name = c.newName;
            changed->SID = c.newSid;
            changed->data.set_sid(c.newSid);
            bool stored = false;
            if (c.refusal == nullptr)
            {
                modifier.ModifyUser(*work, kActing, -1, changed, withReport ? &stored : nullptr);
                // The flag becomes true if its address was passed; otherwise nothing writes to it
                // and it stays false.
                EXPECT_EQ(stored, withReport);
                // Read through the open work, since the change is not committed. A user without a
                // SID gives a text such as "carl|".
                EXPECT_EQ(Inside(*work, "SELECT name, sid FROM tbl_staff_user WHERE staff_user_uuid = " +
                                            Bytes(c.user)),
                          c.newName + "|" + c.newSid);
                continue;
            }
            if (withReport)
            {
                modifier.ModifyUser(*work, kActing, -1, changed, &stored);
                EXPECT_FALSE(stored);
            }
            else
            {
                // Caught by hand because both the message and the localized text id are checked on
                // the same exception.
                try
                {
                    modifier.ModifyUser(*work, kActing, -1, changed);
                    ADD_FAILURE() << "not refused";
                }
                catch (const CLocalizedException& refusal)
                {
                    EXPECT_STREQ(refusal.what(), c.refusal);
                    EXPECT_EQ(refusal.GetLocalizedTextId(), c.code);
                }
            }
            // Nothing was stored and the user kept its place.
            EXPECT_EQ(Inside(*work,
                             "SELECT transaction_id, object_version FROM tbl_static_object_changes WHERE "
                             "object_uuid = " +
                                 Bytes(c.user)),
                      "500|1");
            // A refused user must still be in the tree, unlike one whose store failed, which stays
            // out until a reload.
            const auto& held = m_hierarchy.members.at(U(c.user));
            EXPECT_EQ(held->name + "/" + held->SID, before->name + "/" + before->SID);
            EXPECT_EQ(held->parentUuid, before->parentUuid);
        }
    }
}

TEST_F(StaffUserChangesTest, ARefusedChangeLogsBothUsersAtErrorLevel)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    auto changed = modifier.CopyUser(kBob);
    changed->parentUuid = U(kSales);
    changed->name = "RECEPTION";
    EXPECT_THROW(modifier.ModifyUser(*work, kActing, -1, changed), CLocalizedException);
    // Exactly one entry is expected. Neither user has a SID, so both sid fields are empty and the
    // names, differing in case alone, show why they collided.
    EXPECT_THAT(
        Logged(),
        ElementsAre("error ModifyUser: user with the same key already exists; In group - uuid: " + kSales +
                    "; Existing user - uuid: " + kReception +
                    ", sid: , name: Reception; New user - uuid: " + kBob + ", sid: , name: RECEPTION"));
}

TEST_F(StaffUserChangesTest, AModifiedUserIsStoredAndAFreshCopyTakesItsPlaceInTheTree)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    auto bob = modifier.LoadUser(kBob, *work);
    bob->parentUuid = U(kSales);
    // A deliberately wrong id: ModifyUser must derive the id from the parent uuid, which gives 2
    // for Sales.
    bob->parentId = -1;
    bob->name = "Robert";
    bob->SID = "S-7";
    bob->data.set_sid("S-7");
    bob->data.mutable_wifilist()->add_wifi()->set_name("Lab");
    bob->data.mutable_wifilist()->mutable_wifi(0)->set_userlogin("bob");
    bool stored = false;
    modifier.ModifyUser(*work, kActing, 500, bob, &stored);
    EXPECT_TRUE(stored);
    EXPECT_EQ(bob->parentId, 2);
    EXPECT_EQ(bob->objectVersion, 2);

    // Bytes returns the uuid as SQL text; skipping its first 7 characters leaves the 32 hex digits
    // that HEX() yields.
    EXPECT_EQ(Inside(*work,
                     "SELECT name, sid, parent_staff_group_id, HEX(parent_staff_group_uuid) FROM "
                     "tbl_staff_user WHERE staff_user_id = 13"),
              "Robert|S-7|2|" + Bytes(kSales).substr(7, 32));
    const auto& held = m_hierarchy.members.at(U(kBob));
    // The tree keeps a copy of its own, so later edits to the caller's record do not reach the
    // indexes, yet both carry the same guard after the store.
    EXPECT_NE(held, bob);
    EXPECT_EQ(held->name, "Robert");
    EXPECT_EQ(held->guard, bob->guard);
    EXPECT_THAT(Identities(kSales), testing::UnorderedElementsAre("Reception/", "Ann/S-1", "Robert/S-7"));
    EXPECT_THAT(Identities(kSupport), ElementsAre("Carl/S-2"));
    // Bob has to leave the old group's set as well as its identity index, which leaves Carl alone
    // in Support.
    EXPECT_EQ(m_hierarchy.membersByGroup.at(U(kSupport)).size(), 1u);
    // Taking the user out and putting it back must balance: the placeholder count stays at 1 and
    // does not grow with each change.
    EXPECT_EQ(m_hierarchy.userPlaceholders.at(U(kBob))->count, 1u);
    EXPECT_THAT(NamedUsers(modifier, kSales), ElementsAre("Ann", "Reception", "Robert"));
    const auto sids = modifier.BuildSidIndexForSubtree(kSales);
    EXPECT_EQ(sids.get<Modifier::ByUuid>().find(kBob)->SID, "S-7");

    // The calls are wrapped as functions because ThrowsMessage has to invoke them itself. The
    // first record has a nil uuid and so matches no user; the second is a known user sent to a
    // missing group.
    const struct
    {
        std::function<void()> call;
        const char* text;
    } unknown[] = {
        {[&] { modifier.ModifyUser(*work, kActing, -1, NewUser(kSales, "Nobody")); },
         "ModifyUser: target user not found"},
        {[&]
         {
             auto lost = modifier.CopyUser(kAnn);
             lost->parentUuid = U(kUnknown);
             modifier.ModifyUser(*work, kActing, -1, lost);
         },
         "ModifyUser: target group not found"},
    };
    for (const auto& c : unknown)
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.text));
    // Ann is still among the four, so the missing group was noticed without losing her from the
    // tree.
    EXPECT_EQ(m_hierarchy.members.size(), 4u);
}

TEST_F(StaffUserChangesTest, AFailedStoreLeavesTheUserOutUntilTheRolledBackWorkHasTheTreeReloaded)
{
    {
        Modifier modifier(m_hierarchy);
        auto work = OpenWork();
        modifier.RegisterHierarchyInvalidator(*work);
        auto ann = modifier.LoadUser(kAnn, *work);
        ann->name = "Annie";
        // The row's guard is 500, so expecting 100 makes the store fail after the user has already
        // been taken out of the tree.
        EXPECT_THROW(modifier.ModifyUser(*work, kActing, 100, ann),
                     Brix::Common::Database::CVersionConflictException);
        EXPECT_EQ(m_hierarchy.members.count(U(kAnn)), 0u);
    }
    // Counted after the rollback, so the one extra load below shows that the reload happens when
    // the next modifier is constructed.
    const int loads = s_db->HierarchyLoads();
    Modifier modifier(m_hierarchy);
    EXPECT_EQ(s_db->HierarchyLoads(), loads + 1);
    EXPECT_EQ(m_hierarchy.members.at(U(kAnn))->name, "Ann");
    EXPECT_THAT(Identities(kSales), testing::UnorderedElementsAre("Reception/", "Ann/S-1"));
}

TEST_F(StaffUserChangesTest, CreatingAUserOfAnIdentityTheGroupHoldsSkipsOrOverwritesIt)
{
    // The existing field names the user the new one must match, or is empty if it must be added.
    // "Zed" with S-1 matches Ann by SID, while "Ann" with S-9 and "Reception" with S-5 match
    // nobody, because a user with a SID is not compared by name.
    const struct
    {
        const char* name;
        std::string group;
        std::string newName;
        std::string sid;
        std::string existing;
    } cases[] = {
        {"a name equal ignoring case", kSales, "RECEPTION", "", kReception},
        {"a SID of the group", kSales, "Zed", "S-1", kAnn},
        {"the same SID in another group", kSupport, "Ann", "S-1", ""},
        {"a name with another SID", kSales, "Ann", "S-9", ""},
        {"a name whose holder has no SID", kSales, "Reception", "S-5", ""},
        {"a group without users", kEmpty, "Reception", "", ""},
    };
    for (const auto& c : cases)
        for (const int handling : {Users::SKIP, Users::OVERWRITE})
        {
            SCOPED_TRACE(std::string(c.name) + (handling == Users::SKIP ? ", skip" : ", overwrite"));
            // No invalidator is registered here, so each combination needs fresh rows and a fresh
            // tree.
            SetUp();
            Modifier modifier(m_hierarchy);
            auto work = OpenWork();
            auto user = NewUser(c.group, c.newName, c.sid);
            // CreateUser may replace the pointer it is handed; this keeps the original to tell
            // whether it did.
            const auto given = user;
            // The leftover entry shows that CreateUser empties the list before reporting its own
            // duplicates.
            std::vector<std::string> duplicates{"stale"};
            const auto result = modifier.CreateUser(*work, kActing, user, handling, duplicates);
            const auto rows = [&]
            { return Inside(*work, "SELECT COUNT(*) FROM tbl_staff_user WHERE description LIKE 'new %'"); };

            if (c.existing.empty())
            {
                EXPECT_EQ(result, Users::USER_ADDED);
                EXPECT_THAT(duplicates, IsEmpty());
                EXPECT_EQ(user, given);
                // The new uuid, row id and parent id are written back into the caller's record.
                EXPECT_FALSE(user->uuid.is_nil());
                EXPECT_GT(user->id, 0);
                EXPECT_EQ(user->parentId, c.group == kSales ? 2 : (c.group == kSupport ? 3 : 4));
                EXPECT_EQ(rows(), "1");
                const auto& held = m_hierarchy.members.at(user->uuid);
                EXPECT_NE(held, user);
                EXPECT_EQ(held->name, c.newName);
                // The group's set is searched by the record held in the member map, so both
                // indexes must share one object.
                EXPECT_EQ(m_hierarchy.membersByGroup.at(U(c.group)).count(held), 1u);
                // A created user is logged as operation 1; storing a record that already had a
                // uuid is logged as 2.
                EXPECT_EQ(
                    Inside(*work, "SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " +
                                      Bytes(boost::uuids::to_string(user->uuid))),
                    "1");
            }
            else if (handling == Users::SKIP)
            {
                EXPECT_EQ(result, Users::DUPLICITY_IN_GROUP);
                EXPECT_THAT(duplicates, ElementsAre(c.existing));
                // A skipped record gets no uuid, so the caller can still tell it was never stored.
                EXPECT_TRUE(user->uuid.is_nil());
                EXPECT_EQ(rows(), "0");
            }
            else
            {
                // The existing user keeps name, uuid and group and takes the
                // new description and data.
                EXPECT_EQ(result, Users::USER_ADDED);
                EXPECT_THAT(duplicates, IsEmpty());
                // After an overwrite the caller's pointer leads to the record of the existing
                // user, not to the one passed in.
                EXPECT_NE(user, given);
                EXPECT_EQ(user->uuid, U(c.existing));
                EXPECT_EQ(user->description, "new " + c.newName);
                EXPECT_EQ(user->data.mail(), c.newName + "@example.org");
                EXPECT_EQ(
                    Inside(*work,
                           "SELECT name, description, mail FROM tbl_staff_user WHERE staff_user_uuid = " +
                               Bytes(c.existing)),
                    m_hierarchy.members.at(U(c.existing))->name + "|new " + c.newName + "|" + c.newName +
                        "@example.org");
                EXPECT_EQ(m_hierarchy.members.at(U(c.existing))->description, "new " + c.newName);
                EXPECT_EQ(m_hierarchy.members.size(), 4u);
            }
        }
}

TEST_F(StaffUserChangesTest, CreatedUsersJoinTheNameMapsAndTheSidIndex)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    std::vector<std::string> duplicates;
    auto dora = NewUser(kSupport, "Dora", "S-4");
    auto eve = NewUser(kSupport, "eve");
    modifier.CreateUser(*work, kActing, dora, Users::SKIP, duplicates);
    modifier.CreateUser(*work, kActing, eve, Users::SKIP, duplicates);
    EXPECT_THAT(NamedUsers(modifier, kSupport), ElementsAre("Bob", "Carl", "Dora", "eve"));
    // Users without a SID come first, ordered by name, followed by those with one, ordered by SID.
    EXPECT_THAT(Identities(kSupport), ElementsAre("Bob/", "eve/", "Carl/S-2", "Dora/S-4"));
    Modifier::SidIndex sids;
    modifier.FillSidIndex(sids);
    EXPECT_EQ(sids.get<Modifier::BySid>().count("S-4"), 1u);
    // Users without a SID are left out of this index, so it holds S-1, S-2 and the new S-4.
    EXPECT_EQ(sids.size(), 3u);
}

TEST_F(StaffUserChangesTest, UsersAlreadyStoredOrWithoutAGroupAreNotCreated)
{
    Modifier modifier(m_hierarchy);
    auto work = OpenWork();
    std::vector<std::string> duplicates;

    // A uuid with guard 0 is a record never registered: stored as existing.
    auto fresh = NewUser(kSupport, "Fresh");
    fresh->uuid = U(StaffUuid("0f02", 50));
    // Guard 0 makes the difference: the record further down also has a uuid but keeps the default
    // guard, and is rejected as already stored.
    fresh->guard = 0;
    EXPECT_EQ(modifier.CreateUser(*work, kActing, fresh, Users::SKIP, duplicates), Users::USER_ADDED);
    EXPECT_EQ(Inside(*work, "SELECT name FROM tbl_staff_user WHERE staff_user_uuid = " +
                                Bytes(StaffUuid("0f02", 50))),
              "Fresh");
    EXPECT_EQ(Inside(*work, "SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " +
                                Bytes(StaffUuid("0f02", 50))),
              "2");

    const struct
    {
        std::shared_ptr<CStaffUser> user;
        const char* text;
    } cases[] = {
        {[]
         {
             auto user = NewUser(kSupport, "Stored");
             user->uuid = U(StaffUuid("0f02", 51));
             return user;
         }(),
         "CreateUser: user was already stored"},
        {NewUser(kUnknown, "Lost"), "CreateUser: parent group not found"},
    };
    // Each case is copied because CreateUser needs a pointer it can change, and the table is
    // const.
    for (auto c : cases)
        EXPECT_THAT([&] { modifier.CreateUser(*work, kActing, c.user, Users::SKIP, duplicates); },
                    ThrowsMessage<std::runtime_error>(c.text));
    // The four seeded users and Fresh; the two failed calls added nobody.
    EXPECT_EQ(m_hierarchy.members.size(), 5u);
}

TEST_F(StaffUserChangesTest, AUserCreatedInARolledBackWorkIsGoneAfterTheReload)
{
    // Declared outside the block so that the uuid assigned by CreateUser can still be looked up
    // after the rollback.
    std::shared_ptr<CStaffUser> dora = NewUser(kSupport, "Dora", "S-4");
    {
        Modifier modifier(m_hierarchy);
        auto work = OpenWork();
        // Without the registration the tree would go on holding Dora although her row is gone.
        modifier.RegisterHierarchyInvalidator(*work);
        std::vector<std::string> duplicates;
        modifier.CreateUser(*work, kActing, dora, Users::SKIP, duplicates);
        ASSERT_EQ(m_hierarchy.members.count(dora->uuid), 1u);
    }
    Modifier modifier(m_hierarchy);
    EXPECT_EQ(m_hierarchy.members.count(dora->uuid), 0u);
    EXPECT_THAT(Identities(kSupport), ElementsAre("Bob/", "Carl/S-2"));
    Modifier::SidIndex sids;
    modifier.FillSidIndex(sids);
    EXPECT_EQ(sids.get<Modifier::BySid>().count("S-4"), 0u);
    // Reads the committed state, where just the four seeded users remain.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_staff_user"), "4");
}

}  // namespace
}  // namespace Brix::Testing
