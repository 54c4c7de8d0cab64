/*
 * Drives the staff modifier against the test database and compares what one call leaves behind in
 * four places: the per-item results, the relation rows, the change log and the audit log. The
 * fixture writes staff groups, users and guards to the database, while the computers' group
 * hierarchy is fed from memory through loader callbacks. A test creates a modifier, opens a work,
 * makes the call and commits; a refused call skips the commit, and the rows are then read to show
 * that nothing stayed. The last test covers the escaping and layout of audit details without a
 * database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <sstream>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/staff/StaffAuditEntry.h"
#include "database/staff/tests/StaffModifierDatabase.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/Users.h"

// Staff users assigned to computers and removed from them through the
// modifier, with the relations written in a work on the database, per-item
// results and the audit entries of every change.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Database::CVersionConflictException;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::ThrowsMessage;
namespace Users = Brix::Common::DataDefinition::Users;
using Results = CStaffUserGroupHierarchy::CUniqueModifier::RelationResults;
using UuidList = CStaffUserGroupHierarchy::CUniqueModifier::UuidList;

const std::string kAdmin = StaffUuid("0f13", 1);
const std::string kSales = StaffUuid("0f11", 2);
const std::string kSupport = StaffUuid("0f11", 3);
// Abe's uuid text sorts before Ann's. The removal test depends on it, because its audit entries
// are expected in uuid order and not in request order.
const std::string kAbe = StaffUuid("0f12", 1);
const std::string kAnn = StaffUuid("0f12", 2);
const std::string kAmy = StaffUuid("0f12", 3);
const std::string kBob = StaffUuid("0f12", 4);
// The fixture never creates this user, so the uuid serves both as an unknown staff user and as an
// unknown acting user.
const std::string kNobody = StaffUuid("0f12", 99);
const std::string kGroupRoot = "00000000-0000-0000-7001-000000000001";
const std::string kOffice = StaffUuid("0f14", 2);
const std::string kLab = StaffUuid("0f14", 3);
const std::string kPc1 = StaffUuid("0f15", 101);
const std::string kPc2 = StaffUuid("0f15", 102);
const std::string kPc3 = StaffUuid("0f15", 103);
/// No computer, but an object the admin may use.
const std::string kUsableObject = StaffUuid("0f15", 199);
const std::string kGroupsAccessType = "00000000-0000-0000-7004-000000000000";

/// The entries of an audit log, one text each: domain, target, action and
/// detail.
class CRecordingAuditLog : public Brix::Common::Module::IAuditLog
{
public:
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail) override
    {
        std::ostringstream entry;
        // The hex setting stays on for the whole stream, so domain and action both print in hex,
        // while numbers inside the detail are already text and stay decimal: 0x10, "object", 0x20
        // and ICU(42) give "0x10 object 0x20 ICU(42)".
        entry << std::hex << "0x" << domain << " " << target << " 0x" << action << " " << detail;
        entries.push_back(entry.str());
    }
    // Overloads the staff operations are not expected to use fail the test when called, so a
    // change of audit call cannot pass unnoticed as a missing entry.
    void AddLog(TextId, const std::string&, TextId, const std::ostringstream&) override { Unexpected(); }
    void AddLog(TextId, const std::string&, TextId, const std::string&, const std::string&) override
    {
        Unexpected();
    }
    void AddTargetToLastLog(const std::string&) override { Unexpected(); }
    void AddTargetToLastLog(const UuidBytes&) override { Unexpected(); }
    void AddDetailToLastLog(const std::string& detail) override
    {
        // A detail needs an entry to attach to. The assertion returns from this method, so back()
        // is not reached on an empty vector.
        ASSERT_FALSE(entries.empty());
        entries.back() += detail;
    }
    void AddDetailToLastLog(const std::ostringstream&) override { Unexpected(); }
    void AddOccurredToLastLog(const UtcTime&) override { Unexpected(); }
    void AddChangeIdToLastLog(const std::string&) override { Unexpected(); }
    void AddChangeIdToLastLog(const UuidBytes&) override { Unexpected(); }
    void AddUserToLastLog(const std::string&) override { Unexpected(); }
    void SetLogFailuresOnly() override { Unexpected(); }

    std::vector<std::string> entries;

private:
    // The failure is recorded without stopping the test, so the remaining expectations still run
    // and show what was logged.
    static void Unexpected() { ADD_FAILURE() << "an audit call the staff operations do not make"; }
};

// Keeps order and duplicates of the given texts, because the request index in each result refers
// to the position in this list.
UuidList Uuids(const std::vector<std::string>& texts)
{
    UuidList list;
    for (const auto& text : texts)
        list.emplace_back().set_uuid(text);
    return list;
}

/// Per result: "<request index> <result code> <relation uuid text or -> <guard>".
std::vector<std::string> Describe(const Results& results)
{
    std::vector<std::string> described;
    for (const auto& result : results)
    {
        const auto& identification = result->GetStaticObjectIdentification();
        // An added relation reads "0 RELATION_ADDED <uuid> -1", one that was present shows its
        // stored guard in place of -1, and a refused item, which has no uuid, reads "3
        // ERROR_ACCESS_USER - 0".
        described.push_back(std::to_string(result->GetRequestIndex()) + " " +
                            Users::UserOperationResult_Name(result->GetResult()) + " " +
                            (identification.has_uuid() ? identification.uuid().uuid() : "-") + " " +
                            std::to_string(identification.versionguard()));
    }
    return described;
}

std::shared_ptr<CComputer> Computer(const std::string& uuid, std::int32_t id, const std::string& parent,
                                    const std::string& name)
{
    auto computer = std::make_shared<CComputer>();
    computer->uuid = boost::uuids::string_generator()(uuid);
    computer->id = id;
    // The version cases build on this guard: a request made with version guard 9 finds the
    // computer newer, one made with -1 accepts it.
    computer->guard = 10;
    computer->parent_uuid = boost::uuids::string_generator()(parent);
    computer->computer_name = name;
    return computer;
}

// Staff: Abe, Ann and Amy in Sales, which the admin reads and writes; Bob in
// Support, which he only reads. Computers: PC1 and PC2 in Office, where the
// admin may use computers, PC3 in Lab, where he may not.
class StaffRelationsTest : public CStaffModifierDatabaseTest
{
protected:
    void SetUp() override
    {
        CStaffModifierDatabaseTest::SetUp();
        // Tests commit their relations, so rows of an earlier test would otherwise spoil the
        // comparisons of the whole table.
        ExecuteOn(s_db->Cs(), "DELETE FROM tbl_staff_relations");
        s_db->AddGroup(kStaffRoot, "", 1, "Staff");
        s_db->AddGroup(kSales, kStaffRoot, 2, "Sales");
        s_db->AddGroup(kSupport, kStaffRoot, 3, "Support");
        s_db->AddUser(kAbe, kSales, 11, "Abe");
        // The name holds the three characters that audit arguments must escape, so each entry
        // about Ann also checks the escaping.
        s_db->AddUser(kAnn, kSales, 12, "Ann;#\\");
        s_db->AddUser(kAmy, kSales, 13, "Amy");
        s_db->AddUser(kBob, kSupport, 14, "Bob");
        // Guard 5 makes the users newer than a request with version guard 4, which the conflict
        // cases use.
        for (const auto& user : {kAbe, kAnn, kAmy, kBob})
            Guard(user, CStaffUser::kObjectType, 5);
        // Bob is readable through Support but not writable, so he yields ERROR_ACCESS_USER as a
        // per-item result and does not make the call throw.
        s_db->AddConsoleUser(kAdmin, {{kSales, true, false, true}, {kSupport, true, false, false}});

        m_computers = {Computer(kPc1, 101, kOffice, "PC1"), Computer(kPc2, 102, kOffice, "PC2"),
                       Computer(kPc3, 103, kLab, "PC3")};
        std::vector<std::shared_ptr<CGroup>> groups;
        const std::vector<std::tuple<std::string, int, std::string>> tree{
            {kGroupRoot, 1, ""}, {kOffice, 2, kGroupRoot}, {kLab, 3, kGroupRoot}};
        for (const auto& [uuid, id, parent] : tree)
        {
            auto group = std::make_shared<CGroup>(CGroup::kStaticGroup);
            group->uuid = U(uuid);
            group->id = id;
            // The root has no parent text, and the uuid parser throws on an empty string, so its
            // parent stays as constructed.
            if (!parent.empty())
                group->parent_uuid = U(parent);
            groups.push_back(group);
        }
        auto admin = std::make_shared<CUserSecurity::CUser>();
        admin->userUuid = U(kAdmin);
        // The callback holds its own copies of the shared pointers, so it stays valid after SetUp
        // returns and hands out the same objects on every load.
        m_groupMap->hierarchyLoader =
            [groups, computers = m_computers](auto& loadedGroups, auto& loadedComputers)
        {
            loadedGroups = groups;
            loadedComputers = computers;
        };
        m_groupMap->usersLoader = [admin](auto& users) { users = {admin}; };
        // Held to the end of SetUp, so the load and the rights entered by hand after it happen
        // under one lock. The rights are keyed by group id: 2 is Office, while Lab with id 3 gets
        // no entry, which is why PC3 is refused.
        std::lock_guard lock(m_groupMap->hierarchyMutex);
        m_groupMap->LazyLoadHierarchy();
        // The admin's rights as an access list build gives them: use on the
        // computers of Office, and use on one other placed object.
        (*m_groupMap->userRights)[kAdmin][2][kGroupsAccessType] = 2;
        // This object passes the use check but is not among the loaded computers, so a request
        // naming it gets past authorization and fails at the computer lookup.
        auto usable = std::make_shared<CObjectAcl>();
        usable->read = usable->use = true;
        (*m_groupMap->objectAcl)[kAdmin][kUsableObject] = usable;
    }

    /// The relations in the database, "<user> <user id> <computer> <computer id>".
    static std::string Relations(const std::string& where = "1 = 1")
    {
        // Columns are joined by | and rows by ;, and no rows give an empty string. The ORDER BY
        // makes the text independent of the order in which the relations were written.
        return Committed(
            "SELECT LOWER(HEX(staff_user_uuid)), staff_user_id, LOWER(HEX(computer_uuid)), computer_id FROM "
            "tbl_staff_relations WHERE " +
            where + " ORDER BY staff_user_id, computer_id");
    }
    // Drops the dashes and leaves the letters as they are, so the uuid text must be lower-case to
    // match the LOWER(HEX(...)) of the query.
    static std::string Hex(const std::string& uuid)
    {
        std::string hex;
        for (const char c : uuid)
            if (c != '-')
                hex += c;
        return hex;
    }
    // Builds one row as Relations() prints it: Abe on PC1 gives Abe's hex digits, |11|, PC1's hex
    // digits and |101.
    static std::string Row(const std::string& user, int userId, const std::string& computer, int computerId)
    {
        return Hex(user) + "|" + std::to_string(userId) + "|" + Hex(computer) + "|" +
               std::to_string(computerId);
    }
    /// The operation and guard the change log holds for the relation.
    static std::string Change(const std::string& relation)
    {
        // Gives "1|112" after a relation was added and "10|112" after it was removed; the entry
        // outlives the deleted row, so a removal can be checked by the old uuid.
        return Committed("SELECT operation, object_type FROM tbl_static_object_changes WHERE object_uuid = " +
                         Bytes(relation));
    }
    static long long GuardOf(const std::string& relation)
    {
        // A relation without a change entry gives an empty text, on which stoll throws, so the
        // test fails here instead of going on with a made-up guard.
        return std::stoll(Committed(
            "SELECT transaction_id FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(relation)));
    }
    static std::string RelationUuid(const Results& results, std::size_t index)
    {
        return results.at(index)->GetStaticObjectIdentification().uuid().uuid();
    }

    /// Assigns the users to the computer in a work of its own and commits.
    Results AddUsers(const std::vector<std::string>& users, const std::shared_ptr<CComputer>& computer,
                     std::int64_t versionGuard = -1)
    {
        Results results;
        // Declared before the work, so that on leaving the function, also by an exception, the
        // work ends first and the modifier after it.
        Modifier modifier(m_hierarchy);
        auto work = OpenWork(&m_audit);
        modifier.AddUsersToComputer(&m_audit, Uuids(users), kAdmin, versionGuard, computer, *work, results);
        // Reached only if the call did not throw; the helpers that read the tables see committed
        // rows, so without this line they would find nothing new.
        work->Commit();
        return results;
    }
    Results RemoveUsers(const std::vector<std::string>& users, const std::shared_ptr<CComputer>& computer,
                        std::int64_t versionGuard = -1)
    {
        Results results;
        Modifier modifier(m_hierarchy);
        auto work = OpenWork(&m_audit);
        // Works like AddUsers but deletes; the default version guard of -1 lets the removal go
        // ahead whatever guards the objects carry.
        modifier.RemoveUsersFromComputer(&m_audit, Uuids(users), kAdmin, versionGuard, computer, *work,
                                         results);
        work->Commit();
        return results;
    }

    // Shared with the group hierarchy's loader, so tests that need another guard build a new
    // computer and leave these unchanged.
    std::vector<std::shared_ptr<CComputer>> m_computers;
    std::shared_ptr<CHierarchyMap> m_groupMap =
        std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, nullptr), nullptr);
    CRecordingAuditLog m_audit;
};

TEST_F(StaffRelationsTest, UsersAssignedToAComputerGetOneRelationEachAndAResultPerItem)
{
    // Ann is named twice and Bob is not writable: four items must give four results but just two
    // rows, with items 0 and 2 reporting the same relation uuid.
    const auto results = AddUsers({kAnn, kAbe, kAnn, kBob}, m_computers[0]);
    // Must hold before the results are read by index below, since at() throws on a missing one.
    ASSERT_EQ(results.size(), 4u);
    const std::string ann = RelationUuid(results, 0);
    const std::string abe = RelationUuid(results, 1);
    EXPECT_THAT(Describe(results),
                ElementsAre("0 RELATION_ADDED " + ann + " -1", "1 RELATION_ADDED " + abe + " -1",
                            "2 RELATION_ADDED " + ann + " -1", "3 ERROR_ACCESS_USER - 0"));
    EXPECT_NE(ann, abe);
    EXPECT_EQ(Relations(), Row(kAbe, 11, kPc1, 101) + ";" + Row(kAnn, 12, kPc1, 101));
    EXPECT_EQ(Change(ann), "1|112");
    // In the order the relations were made; arguments escaped.
    EXPECT_THAT(
        m_audit.entries,
        ElementsAre("0x710000000000584 " + ann + " 0x71000000000056f ICU(4294970644;Ann\\;\\#\\\\;PC1)",
                    "0x710000000000584 " + abe + " 0x71000000000056f ICU(4294970644;Abe;PC1)"));

    // Named again: present, with the relation's uuid and guard; nothing new.
    m_audit.entries.clear();
    const auto again = AddUsers({kAbe, kAnn, kAmy}, m_computers[0]);
    EXPECT_THAT(Describe(again),
                ElementsAre("0 RELATION_ALREADY_PRESENT " + abe + " " + std::to_string(GuardOf(abe)),
                            "1 RELATION_ALREADY_PRESENT " + ann + " " + std::to_string(GuardOf(ann)),
                            "2 RELATION_ADDED " + RelationUuid(again, 2) + " -1"));
    // Only Amy is new in the second request, so the two relations that were already present must
    // not be logged again.
    EXPECT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_staff_relations WHERE computer_id = 101"), "3");

    // An empty request writes nothing.
    m_audit.entries.clear();
    EXPECT_THAT(AddUsers({}, m_computers[1]), IsEmpty());
    EXPECT_THAT(m_audit.entries, IsEmpty());
    EXPECT_EQ(Relations("computer_id = 102"), "");
}

TEST_F(StaffRelationsTest, AnUnknownUserOrANewerObjectFailsTheWholeAssignment)
{
    // The guards are chosen so that one check fails per case. With version guard 9 the computer's
    // 10 is newer while the users' 5 is not; with 4 and a computer guard of 4 the computer passes,
    // as equal is not newer, and the user's 5 is refused. The unknown user comes last in its list,
    // so the valid ones before it must leave no rows either.
    const struct
    {
        const char* name;
        std::vector<std::string> users;
        std::int64_t versionGuard;
        std::int64_t computerGuard;
        std::string actingUser;
        std::string text;
    } cases[] = {
        {"unknown user", {kAbe, kAnn, kNobody}, -1, 10, kAdmin, "AddUsersToComputer: user not found"},
        {"newer computer", {kAbe}, 9, 10, kAdmin, "AddUsersToComputer: version conflict in computer"},
        {"newer user", {kAbe}, 4, 4, kAdmin, "AddUsersToComputer: version conflict in users"},
        {"unknown console user", {kAbe}, -1, 10, kNobody, "IsUserAuthorizedClassicInternal: unknown user"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_hierarchy.RequestReload(false);
        {
            Modifier modifier(m_hierarchy);
            // Sets the guards in the loaded users directly, so the comparison does not depend on
            // what the database assigned.
            for (const auto& [uuid, user] : m_hierarchy.members)
                user->guard = 5;
            // A fresh object takes the case's guard, which keeps the shared PC1 at 10 for the
            // other cases.
            auto computer = Computer(kPc1, 101, kOffice, "PC1");
            computer->guard = c.computerGuard;
            auto work = OpenWork(&m_audit);
            Results results;
            try
            {
                modifier.AddUsersToComputer(&m_audit, Uuids(c.users), c.actingUser, c.versionGuard, computer,
                                            *work, results);
                ADD_FAILURE() << "not refused";
            }
            catch (const std::runtime_error& failure)
            {
                EXPECT_EQ(failure.what(), c.text);
                // A version conflict has its own exception type, expected exactly in the cases
                // that pass a version guard; those with -1 must fail with something else.
                EXPECT_EQ(dynamic_cast<const CVersionConflictException*>(&failure) != nullptr,
                          c.versionGuard >= 0);
            }
        }
        // Read after the inner block, when the uncommitted work is gone and the table shows what
        // really remained.
        EXPECT_EQ(Relations(), "");
        EXPECT_THAT(m_audit.entries, IsEmpty());
    }
}

TEST_F(StaffRelationsTest, RemovingUsersDeletesTheirRelationsAndReportsTheOthers)
{
    const auto added = AddUsers({kAnn, kAbe}, m_computers[0]);
    AddUsers({kAbe}, m_computers[1]);
    const std::string ann = RelationUuid(added, 0);
    const std::string abe = RelationUuid(added, 1);
    m_audit.entries.clear();

    // Covers each outcome at once: Bob fails on access before his missing relation matters, Amy is
    // writable but not assigned, and Ann's second mention repeats the result of the first although
    // there is one row to delete.
    const auto results = RemoveUsers({kAnn, kBob, kAmy, kAbe, kAnn}, m_computers[0]);
    EXPECT_THAT(Describe(results), ElementsAre("0 RELATION_REMOVED - 0", "1 ERROR_ACCESS_USER - 0",
                                               "2 ERROR_USER_NOT_IN_GROUP - 0", "3 RELATION_REMOVED - 0",
                                               "4 RELATION_REMOVED - 0"));
    // Abe's relation to PC2 has to survive, which shows that the removal is limited to the given
    // computer.
    EXPECT_EQ(Relations(), Row(kAbe, 11, kPc2, 102));
    EXPECT_EQ(Change(ann), "10|112");
    EXPECT_EQ(Change(abe), "10|112");
    // One entry per relation, in the order of the users' uuid texts.
    EXPECT_THAT(
        m_audit.entries,
        ElementsAre("0x710000000000584 " + abe + " 0x71000000000044b ICU(4294970645;Abe;PC1)",
                    "0x710000000000584 " + ann + " 0x71000000000044b ICU(4294970645;Ann\\;\\#\\\\;PC1)"));

    m_audit.entries.clear();
    EXPECT_THAT(RemoveUsers({}, m_computers[1]), IsEmpty());
    EXPECT_THAT(Describe(RemoveUsers({kAmy}, m_computers[1])), ElementsAre("0 ERROR_USER_NOT_IN_GROUP - 0"));
    EXPECT_THAT(m_audit.entries, IsEmpty());
    EXPECT_EQ(Relations(), Row(kAbe, 11, kPc2, 102));
}

TEST_F(StaffRelationsTest, ARemovalRefusedForItsVersionsDeletesNothing)
{
    const auto added = AddUsers({kAbe}, m_computers[0]);
    const long long relationGuard = GuardOf(RelationUuid(added, 0));
    // The last case passes this guard minus one. With a guard below 1 that would be negative and
    // could turn the version check off, so the case would prove nothing.
    ASSERT_GE(relationGuard, 1);
    // The cases move the conflict one step further each time. A computer guard of 0 lets the
    // request reach the users, where 5 is newer than 4; with the user guards at 0 too, only the
    // stored relation is newer than the request, and the store itself refuses it.
    const struct
    {
        const char* name;
        std::vector<std::string> users;
        std::int64_t versionGuard;
        std::int64_t computerGuard;
        std::int64_t userGuard;
        std::string text;
    } cases[] = {
        {"unknown user", {kAbe, kNobody}, -1, 10, 5, "RemoveUsersFromComputer: user not found"},
        {"newer computer", {kAbe}, 9, 10, 5, "RemoveUsersFromComputer: version conflict in computer"},
        {"newer user", {kAbe}, 4, 0, 5, "RemoveUsersFromComputer: version conflict in users"},
        {"newer relation", {kAbe}, relationGuard - 1, 0, 0, "Store: Guard conflict on object"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_audit.entries.clear();
        {
            Modifier modifier(m_hierarchy);
            for (const auto& [uuid, user] : m_hierarchy.members)
                user->guard = c.userGuard;
            auto computer = Computer(kPc1, 101, kOffice, "PC1");
            computer->guard = c.computerGuard;
            auto work = OpenWork(&m_audit);
            Results results;
            // The store's message goes on after the expected words, so the start is compared. The
            // work is still open here and ends uncommitted with the block.
            EXPECT_THAT(
                [&]
                {
                    modifier.RemoveUsersFromComputer(&m_audit, Uuids(c.users), kAdmin, c.versionGuard,
                                                     computer, *work, results);
                },
                ThrowsMessage<std::runtime_error>(testing::StartsWith(c.text)));
        }
        // The relation made before the loop must still be there after every case, which also lets
        // the next case start from the same row.
        EXPECT_EQ(Relations(), Row(kAbe, 11, kPc1, 101));
    }
}

TEST_F(StaffRelationsTest, ComputersAssignedToAUserAreLookedUpInTheGroupHierarchyHeldUntilTheWorkEnds)
{
    Results results;
    {
        Modifier modifier(m_hierarchy);
        auto work = OpenWork(&m_audit);
        const auto ann = modifier.LoadUser(kAnn, *work);
        // PC2 comes first and again last, so results 0 and 2 share a relation, and result 1
        // belongs to PC1.
        modifier.AddComputersToUser(&m_audit, Uuids({kPc2, kPc1, kPc2}), kAdmin, -1, ann, *work, results,
                                    *m_groupMap);
        // The group hierarchy's modifier and its builder stay with the work.
        EXPECT_TRUE(work->GetTransactionCallback<CHierarchyMap::CAclBuilder>("CHierarchyMap::CAclBuilder"));
        // A failed try_lock shows that the working copy is still locked after the call returned:
        // the lock belongs to the work and not to the call.
        EXPECT_FALSE(m_groupMap->workingCopy->hierarchyMutex.try_lock());
        bool priority = false;
        EXPECT_EQ(m_groupMap->workingCopy->GetRunningOperation(priority), "Add computers to user");
        // A second call in the work uses the modifier it holds, and finds the
        // relations the first one wrote.
        Results more;
        // Nothing is committed yet, so this finds PC1's relation only because it reads within the
        // same work. The guard is left out of the comparison by matching just the start.
        modifier.AddComputersToUser(&m_audit, Uuids({kPc1}), kAdmin, -1, ann, *work, more, *m_groupMap);
        EXPECT_THAT(Describe(more), ElementsAre(testing::StartsWith("0 RELATION_ALREADY_PRESENT " +
                                                                    RelationUuid(results, 1) + " ")));
        work->Commit();
        // The commit must have let the lock go. A successful try_lock takes it, so it has to be
        // given back at once or later calls would block.
        EXPECT_TRUE(m_groupMap->workingCopy->hierarchyMutex.try_lock());
        m_groupMap->workingCopy->hierarchyMutex.unlock();
    }
    const std::string pc2 = RelationUuid(results, 0);
    const std::string pc1 = RelationUuid(results, 1);
    EXPECT_THAT(Describe(results),
                ElementsAre("0 RELATION_ADDED " + pc2 + " -1", "1 RELATION_ADDED " + pc1 + " -1",
                            "2 RELATION_ADDED " + pc2 + " -1"));
    // PC1 is listed first although PC2 was requested first, because the rows are sorted by
    // computer id.
    EXPECT_EQ(Relations(), Row(kAnn, 12, kPc1, 101) + ";" + Row(kAnn, 12, kPc2, 102));
    EXPECT_EQ(m_audit.entries.size(), 2u);
    EXPECT_EQ(m_audit.entries.at(0),
              "0x710000000000584 " + pc2 + " 0x71000000000056f ICU(4294970644;Ann\\;\\#\\\\;PC2)");

    // Present relations are found by the computer; a user he may not change
    // is reported per computer.
    Modifier modifier(m_hierarchy);
    auto work = OpenWork(&m_audit);
    Results again;
    modifier.AddComputersToUser(&m_audit, Uuids({kPc2}), kAdmin, -1, modifier.LoadUser(kAnn, *work), *work,
                                again, *m_groupMap);
    EXPECT_THAT(Describe(again),
                ElementsAre("0 RELATION_ALREADY_PRESENT " + pc2 + " " + std::to_string(GuardOf(pc2))));
    Results refused;
    // The refusal concerns the user, so it is repeated for each computer and the call returns
    // normally; a computer without the use right makes the call throw instead.
    modifier.AddComputersToUser(&m_audit, Uuids({kPc1, kPc2}), kAdmin, -1, modifier.LoadUser(kBob, *work),
                                *work, refused, *m_groupMap);
    EXPECT_THAT(Describe(refused), ElementsAre("0 ERROR_ACCESS_USER - 0", "1 ERROR_ACCESS_USER - 0"));
}

TEST_F(StaffRelationsTest, ComputersWithoutTheUseRightOrUnknownFailTheWholeAssignment)
{
    const struct
    {
        const char* name;
        std::vector<std::string> computers;
        std::int64_t versionGuard;
        // Checks the exception's type next to its text. The lambdas return the cast pointer, which
        // converts to false when the type does not match.
        std::function<bool(const std::exception&)> isExpected;
        std::string text;
    } cases[] = {
        {"no use right",
         {kPc1, kPc3},
         -1,
         [](const std::exception& e)
         { return dynamic_cast<const Brix::Common::Security::CSecurityException*>(&e); },
         "CUniqueModifier::AuthorizeUser: User " + kAdmin + " is not authorized to access object " + kPc3 +
             " for: use"},
        {"no computer",
         {kPc1, kUsableObject},
         -1,
         [](const std::exception&) { return true; },
         "AddComputersToUser: Computer does not exist"},
        {"newer user",
         {kPc1},
         4,
         [](const std::exception& e) { return dynamic_cast<const CVersionConflictException*>(&e); },
         "AddComputersToUser: version conflict in users"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            Modifier modifier(m_hierarchy);
            auto work = OpenWork(&m_audit);
            const auto ann = modifier.LoadUser(kAnn, *work);
            Results results;
            // Caught as std::exception because the cases expect different types, which a single
            // matcher for one type would not cover.
            try
            {
                modifier.AddComputersToUser(&m_audit, Uuids(c.computers), kAdmin, c.versionGuard, ann, *work,
                                            results, *m_groupMap);
                ADD_FAILURE() << "not refused";
            }
            catch (const std::exception& failure)
            {
                EXPECT_EQ(failure.what(), c.text);
                EXPECT_TRUE(c.isExpected(failure));
            }
        }
        // The rolled-back work let the group hierarchy go.
        EXPECT_TRUE(m_groupMap->workingCopy->hierarchyMutex.try_lock());
        m_groupMap->workingCopy->hierarchyMutex.unlock();
        EXPECT_EQ(Relations(), "");
        EXPECT_THAT(m_audit.entries, IsEmpty());
    }
}

TEST_F(StaffRelationsTest, TheNewRelationsOfARequestAreWrittenTogether)
{
    std::vector<std::string> many;
    for (int number = 20; number < 32; ++number)
    {
        many.push_back(StaffUuid("0f12", number));
        s_db->AddUser(many.back(), kSales, number, "User" + std::to_string(number));
    }
    // The users were inserted straight into the table, so the hierarchy is asked to load again;
    // otherwise a list loaded earlier would not know them.
    m_hierarchy.RequestReload(false);
    // The statements prepared in the session for one new relation and for
    // twelve: one store statement takes them all, ten rows per execution.
    std::vector<long long> prepared;
    // The single relation goes to PC2 and the twelve to PC1, so the user who appears in both
    // requests gets two relations, 1 + 12 = 13 rows in the end.
    for (const auto& [users, computer] :
         {std::pair{std::vector<std::string>{many[0]}, m_computers[1]}, std::pair{many, m_computers[0]}})
    {
        Modifier modifier(m_hierarchy);
        auto work = OpenWork();
        const auto counter = [&]
        {
            // The status is counted per session, so it has to be read on the work's own
            // connection. What the query itself adds is the same in both rounds.
            return std::stoll(Inside(*work,
                                     "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE "
                                     "VARIABLE_NAME = 'COM_STMT_PREPARE'"));
        };
        const long long before = counter();
        Results results;
        modifier.AddUsersToComputer(nullptr, Uuids(users), kAdmin, -1, computer, *work, results);
        prepared.push_back(counter() - before);
        work->Commit();
    }
    // Twelve rows need two executions, ten and then two, but no further statement. One prepared
    // statement per relation would make the second number larger.
    EXPECT_EQ(prepared[0], prepared[1]);
    EXPECT_EQ(Committed("SELECT COUNT(*), COUNT(DISTINCT relation_id) FROM tbl_staff_relations"), "13|13");
}

TEST(StaffAuditEntryTest, ArgumentsAreEscapedOneByOne)
{
    // Every argument starts with an unescaped semicolon as separator, even an empty one, while
    // backslash, semicolon and # inside it get a backslash in front. The two characters \; are
    // written as ;\\\; in plain text.
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {{"plain", ";plain"}, {"a\\b;c#d", ";a\\\\b\\;c\\#d"}, {"\\;", ";\\\\\\;"}, {"", ";"}};
    for (const auto& c : cases)
    {
        std::ostringstream stream;
        AppendIcuArgument(stream, c.text);
        EXPECT_EQ(stream.str(), c.written) << c.text;
    }
    // Without an audit log nothing is written and nothing fails.
    AddStaffAuditEntry(nullptr, 1, "object", 2, 3, {"x"});
    CRecordingAuditLog log;
    // Without arguments no separator follows the message number, and that number is written in
    // decimal.
    AddStaffAuditEntry(&log, 0x10, "object", 0x20, 42, {});
    EXPECT_THAT(log.entries, ElementsAre("0x10 object 0x20 ICU(42)"));
}

}  // namespace
}  // namespace Brix::Testing
