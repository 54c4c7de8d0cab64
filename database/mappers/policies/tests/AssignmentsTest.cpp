/*
 * Sets and reads the ranked policy list of a target and checks what each call leaves behind: the
 * answered list and guard, the stored rows, the audit entries and the target hash of the policies.
 * One test runs the same scenario over all five kinds of target through a table of member function
 * pointers; the others work mainly on the computer pc1 through SetPc1 and GetPc1. The audit log of
 * the fixture gathers entries across calls, so a test clears it just before the step whose entries
 * it judges.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/EmptyAuditLog.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LocalizedCode.h"

// The ranked policy list of one target, read and replaced through the five
// kinds of target, with the audit entries of what a target gains and loses
// and the target hashes the commit leaves behind.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;
using Uuid = Brix::Common::DataDefinition::Common::Uuid;
using UuidMessages = google::protobuf::RepeatedPtrField<Uuid>;
using Brix::Common::Module::IAuditLog;

Uuid UuidOf(const std::string& text)
{
    Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

// Keeps order and repetitions, since the position in the list decides the priority and a policy
// named twice is a case of its own.
UuidMessages List(const std::vector<std::string>& texts)
{
    UuidMessages list;
    for (const auto& text : texts)
        list.Add()->set_uuid(text);
    return list;
}

std::vector<std::string> Texts(const UuidMessages& list)
{
    std::vector<std::string> texts;
    for (const auto& uuid : list)
        texts.push_back(uuid.uuid());
    return texts;
}

using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CPoliciesManagementMapper;
using Getter = void (Mapper::*)(const std::string&, const Uuid&, std::int64_t&, UuidMessages&);
using Setter = void (Mapper::*)(IAuditLog&, const std::string&, const Uuid&, std::int64_t,
                                const UuidMessages&, std::int64_t&);

/// One kind of target with its operations and the audit texts about it.
struct TargetKind
{
    const char* label;
    // The operations differ only in their target kind and share one signature, so a pointer to
    // member lets one loop call them all on the mapper.
    Getter get;
    Setter set;
    std::string target;
    // The first part of the audit entry, different for each kind.
    std::string domain;
    // The message numbers inside the entry's detail, one for a policy gained and one for a policy
    // lost.
    std::string assigned;
    std::string removed;
    /// The target's name and group path as the detail carries them.
    std::string escapedNameAndPath;
};

// The order counts: the first test walks this list twice and expects the targets to drop out in
// the order in which they came in. In the paths, four backslashes in the source are two in the
// text, which is one backslash of the path in its escaped form.
std::vector<TargetKind> Kinds()
{
    return {
        {"static group", &Mapper::GetStaticGroupPolicies, &Mapper::SetStaticGroupPolicies, kPoliciesLab,
         "0x710000000000451", "4294968387", "4295012433", "Lab;All"},
        {"dynamic group", &Mapper::GetDynamicGroupPolicies, &Mapper::SetDynamicGroupPolicies, kPoliciesDyn,
         "0x710000000000453", "4294968389", "4295012434", "Dyn;All\\\\Office"},
        {"computer", &Mapper::GetComputerPolicies, &Mapper::SetComputerPolicies, kPoliciesPc3,
         "0x710000000000452", "4294968391", "4295012435", "pc3;All\\\\Lab"},
        {"staff user", &Mapper::GetStaffUserPolicies, &Mapper::SetStaffUserPolicies, kPoliciesAlice,
         "0x71000000000057e", "4294979668", "4295012439", "alice;\\\\"},
        {"staff user group", &Mapper::GetStaffUserGroupPolicies, &Mapper::SetStaffUserGroupPolicies,
         kPoliciesTeam, "0x710000000000583", "4294979666", "4295012438", "Team;\\\\"},
    };
}

// Adds the targets that the five kinds need to the policies fixture, and short forms for setting,
// reading and inspecting pc1's list.
class CAssignmentsTest : public CPoliciesMapperTest
{
protected:
    void SetUp() override
    {
        CPoliciesMapperTest::SetUp();
        AddAssignmentTargets();
    }

    /// Sets the computer pc1's list as the admin; answers the new guard.
    std::int64_t SetPc1(const std::vector<std::string>& policies, std::int64_t expectedGuard = 0,
                        const std::string& user = kPoliciesAdmin)
    {
        // The start value -7 is not a guard these tests expect, so a call that left the output
        // untouched would be noticed.
        std::int64_t guard = -7;
        m_mapper->SetComputerPolicies(m_audit, user, UuidOf(kPoliciesPc1), expectedGuard, List(policies),
                                      guard);
        return guard;
    }

    // The guard is optional: with a null pointer only the list is answered.
    std::vector<std::string> GetPc1(std::int64_t* guard = nullptr)
    {
        std::int64_t read = -7;
        UuidMessages list;
        m_mapper->GetComputerPolicies(kPoliciesAdmin, UuidOf(kPoliciesPc1), read, list);
        if (guard)
            *guard = read;
        return Texts(list);
    }

    /// "policy name|priority|assignment uuid" of pc1's rows by priority.
    static std::string Pc1Rows()
    {
        // In the answer a bar separates the columns and a semicolon the rows, as in
        // "B|1|uuid;A|2|uuid".
        return Committed(
            "SELECT p.policy_name, a.priority, HEX(a.assignment_uuid) FROM tbl_policies_associations a JOIN "
            "tbl_policies_relations r ON r.relation_id = a.relation_id JOIN tbl_policies p ON p.policy_id = "
            "a.policy_id WHERE r.parent_uuid = " +
            Bytes(kPoliciesPc1) + " ORDER BY a.priority");
    }

    // Not limited to a target, so the policy must be assigned exactly once when this is asked.
    static std::string AssignmentUuidOf(const std::string& policyName)
    {
        return Committed(
            "SELECT HEX(a.assignment_uuid) FROM tbl_policies_associations a JOIN tbl_policies p ON "
            "p.policy_id "
            "= a.policy_id WHERE p.policy_name = '" +
            policyName + "'");
    }

    // Builds the full audit line. For the static group gaining A, the detail reads
    // ICU(4294968387;A;Lab;All). The policy name goes in as given, so a caller must pass it
    // already escaped.
    std::string Entry(const TargetKind& kind, const std::string& message, const std::string& policyName) const
    {
        return kind.domain + " " + kind.target + " 0x710000000000450 ICU(" + message + ";" + policyName +
               ";" + kind.escapedNameAndPath + ")";
    }
};

// The first pass gives both policies to one target kind after another, the second takes A away
// from them in the same order. After each step the hash of A must match exactly the targets that
// hold it at that moment.
TEST_F(CAssignmentsTest, EveryTargetKindGainsAndLosesPoliciesWithAuditAndTargetHash)
{
    // The second name contains the semicolon that separates the detail's fields, a backslash and a
    // hash sign. Each must come out with a backslash before it, so x;y\# is expected as x\;y\\\#.
    const auto policies = AddPolicies({"A", "x;y\\#"});
    const std::string& a = policies[0];
    std::vector<std::string> targets;
    for (const auto& kind : Kinds())
    {
        m_audit.entries.clear();
        std::int64_t guard = -7;
        (m_mapper.get()->*kind.set)(m_audit, kPoliciesAdmin, UuidOf(kind.target), 0, List(policies), guard);
        EXPECT_GT(guard, 0) << kind.label;
        EXPECT_THAT(m_audit.entries,
                    ElementsAre(Entry(kind, kind.assigned, "A"), Entry(kind, kind.assigned, "x\\;y\\\\\\#")))
            << kind.label;

        std::int64_t read = -7;
        UuidMessages list;
        (m_mapper.get()->*kind.get)(kPoliciesAdmin, UuidOf(kind.target), read, list);
        // Reading answers the same guard as the write did, so a caller may pass on either one as
        // the expected guard.
        EXPECT_EQ(read, guard) << kind.label;
        EXPECT_THAT(Texts(list), ElementsAreArray(policies)) << kind.label;

        targets.push_back(kind.target);
        // The targets add up over the loop: after the third kind the hash of A covers Lab, Dyn and
        // pc3.
        EXPECT_EQ(StoredTargetHash(a), ExpectedTargetHash(targets)) << kind.label;
    }
    for (const auto& kind : Kinds())
    {
        m_audit.entries.clear();
        std::int64_t guard = -7;
        (m_mapper.get()->*kind.set)(m_audit, kPoliciesAdmin, UuidOf(kind.target), 0, List({policies[1]}),
                                    guard);
        // Only the loss of A is logged; the policy that stays in the list gives no entry.
        EXPECT_THAT(m_audit.entries, ElementsAre(Entry(kind, kind.removed, "A"))) << kind.label;
        // The kind just handled is at the front, because both passes follow the order of Kinds().
        targets.erase(targets.begin());
        EXPECT_EQ(StoredTargetHash(a), ExpectedTargetHash(targets)) << kind.label;
    }
    // With its last target gone, A has no hash at all, which is different from a hash over an
    // empty set.
    EXPECT_EQ(StoredTargetHash(a), "NULL");
    EXPECT_EQ(StoredTargetHash(policies[1]),
              ExpectedTargetHash({kPoliciesLab, kPoliciesDyn, kPoliciesPc3, kPoliciesAlice, kPoliciesTeam}));
}

// The list C, D is replaced by the request A, B, A, C. The second A is dropped, A and B are new, C
// is kept and D is lost, which leaves A, B, C with the priorities 1, 2, 3.
TEST_F(CAssignmentsTest, TheRequestReplacesTheListKeepingTheAssignmentsOfKeptPolicies)
{
    const auto p = AddPolicies({"A", "B", "C", "D"});
    SetPc1({p[2], p[3]});
    // Read before the replacement, because C moves from priority 1 to 3 and must still carry this
    // uuid afterwards.
    const std::string cAssignment = AssignmentUuidOf("C");
    m_audit.entries.clear();

    SetPc1({p[0], p[1], p[0], p[2]});
    EXPECT_THAT(GetPc1(), ElementsAre(p[0], p[1], p[2]));
    EXPECT_EQ(AssignmentUuidOf("C"), cAssignment);
    // Three different uuids show that each new assignment got its own and that the repeated A made
    // no fourth row.
    EXPECT_EQ(Committed("SELECT COUNT(DISTINCT assignment_uuid) FROM tbl_policies_associations"), "3");
    EXPECT_EQ(Committed("SELECT GROUP_CONCAT(priority ORDER BY priority) FROM tbl_policies_associations"),
              "1,2,3");
    const std::string pc1 = " " + kPoliciesPc1 + " 0x710000000000450 ICU(";
    // Gains come first, in the order of the request, then the losses. C was there before and
    // after, so it is not mentioned.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000452" + pc1 + "4294968391;A;pc1;All\\\\Office)",
                                             "0x710000000000452" + pc1 + "4294968391;B;pc1;All\\\\Office)",
                                             "0x710000000000452" + pc1 + "4295012435;D;pc1;All\\\\Office)"));
    EXPECT_EQ(StoredTargetHash(p[3]), "NULL");
    EXPECT_EQ(StoredTargetHash(p[2]), ExpectedTargetHash({kPoliciesPc1}));
}

TEST_F(CAssignmentsTest, AReorderChangesOnlyThePrioritiesAndWritesNoAudit)
{
    const auto p = AddPolicies({"A", "B"});
    SetPc1({p[0], p[1]});
    // Holds the priorities together with the uuids, so it must differ after the reorder even
    // though the same two policies are assigned.
    const std::string before = Pc1Rows();
    m_audit.entries.clear();

    // Upper case names the same policies: a reorder, not new assignments.
    std::string upper = p[0];
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SetPc1({p[1], upper});
    EXPECT_THAT(m_audit.entries, IsEmpty());
    EXPECT_THAT(GetPc1(), ElementsAre(p[1], p[0]));
    EXPECT_EQ(Pc1Rows(), "B|1|" + AssignmentUuidOf("B") + ";A|2|" + AssignmentUuidOf("A"));
    EXPECT_NE(Pc1Rows(), before);
    EXPECT_EQ(StoredTargetHash(p[0]), ExpectedTargetHash({kPoliciesPc1}));
}

TEST_F(CAssignmentsTest, AnEmptyListMarksTheRelationRemoved)
{
    const auto p = AddPolicies({"A"});
    SetPc1({p[0]});
    SetPc1({});
    std::int64_t guard = -7;
    EXPECT_THAT(GetPc1(&guard), IsEmpty());
    // A relation marked removed reads like none at all: an empty list and the guard 0, although
    // its row is still in the table.
    EXPECT_EQ(guard, 0);
    EXPECT_EQ(Committed("SELECT removed FROM tbl_policies_relations"), "1");
    // The association rows really go, unlike the row of the relation itself.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies_associations"), "0");

    // A target without relation gets a relation row, stored removed, and the
    // empty audit log hears of nothing.
    Brix::Common::Module::CEmptyAuditLog empty;
    m_mapper->SetComputerPolicies(empty, kPoliciesAdmin, UuidOf(kPoliciesPc2), 0, List({}), guard);
    // The write still answers a real guard, while a later read of such a removed relation answers
    // 0.
    EXPECT_GT(guard, 0);
    EXPECT_EQ(Committed("SELECT parent_id, removed FROM tbl_policies_relations WHERE parent_uuid = " +
                        Bytes(kPoliciesPc2)),
              "102|1");
    // A lost its only target when pc1's list was emptied, and the empty list for pc2 added none.
    EXPECT_EQ(StoredTargetHash(p[0]), "NULL");
}

// Each store answers a higher guard. The first guard is accepted once, for the change from A to B,
// and is stale for the next call, which must fail and leave B in place. The same change with 0 as
// the expected guard goes through.
TEST_F(CAssignmentsTest, AStaleGuardIsRefusedAndZeroChecksNothing)
{
    const auto p = AddPolicies({"A", "B"});
    const std::int64_t first = SetPc1({p[0]});
    const std::int64_t second = SetPc1({p[1]}, first);
    EXPECT_GT(second, first);
    EXPECT_THAT([&] { SetPc1({p[0]}, first); },
                ThrowsMessage<Brix::Common::Database::CVersionConflictException>(
                    HasSubstr("Store: Guard conflict on object (")));
    EXPECT_THAT(GetPc1(), ElementsAre(p[1]));
    SetPc1({p[0]}, 0);
    EXPECT_THAT(GetPc1(), ElementsAre(p[0]));
}

TEST_F(CAssignmentsTest, PoliciesTheUserMayNotUseStayFirstAndCannotBeMoved)
{
    const auto p = AddPolicies({"P", "A", "Q"});
    // P has to be assigned while the admin may still use it; his right is taken away afterwards.
    SetPc1({p[0], p[1]});
    UnplacePolicy(p[0]);
    m_audit.entries.clear();

    // The request asks for A before P, but P may not be moved by this user, so it stays at 1 and A
    // stays at 2.
    SetPc1({p[1], p[0]});
    EXPECT_EQ(Committed("SELECT GROUP_CONCAT(p.policy_name, a.priority ORDER BY a.priority) FROM "
                        "tbl_policies_associations a JOIN tbl_policies p ON p.policy_id = a.policy_id"),
              "P1,A2");
    // An empty request removes only what the user may use: A goes, P remains.
    SetPc1({});
    EXPECT_THAT(GetPc1(), ElementsAre(p[0]));
    // The log was cleared before both calls. The first changed nothing and logged nothing, so the
    // loss of A is the only entry.
    EXPECT_THAT(m_audit.entries, ElementsAre(HasSubstr("4295012435;A;")));

    // A new policy the user may not use fails the call after the policies
    // before it were placed; nothing of the call stays.
    UnplacePolicy(p[2]);
    EXPECT_THAT(
        [&] {
            // A is allowed and comes first, Q is then refused. The checks after this show that the
            // placing of A was undone with the rest of the call.
            SetPc1({p[1], p[2]});
        },
        ThrowsMessage<CSecurityException>(HasSubstr("is not authorized to access object " + p[2])));
    EXPECT_THAT(GetPc1(), ElementsAre(p[0]));
    // A had no target before the failed call, so its hash must still be missing.
    EXPECT_EQ(StoredTargetHash(p[1]), "NULL");
}

// Every refusal here is followed by a count of the relation rows, which must stay at 0. This also
// covers requests whose first policy is valid, such as A followed by an unknown uuid.
TEST_F(CAssignmentsTest, RefusalsWriteNothing)
{
    const auto p = AddPolicies({"A"});
    const std::string unknown = PoliciesUuid(880);
    EXPECT_THAT(
        [&] {
            SetPc1({p[0], unknown});
        },
        ThrowsMessage<CSecurityException>("User " + kPoliciesAdmin + " is not authorized to access object " +
                                          unknown));
    EXPECT_THAT([&] { SetPc1({p[0]}, 0, kPoliciesReader); },
                ThrowsMessage<CSecurityException>(HasSubstr("AuthorizeUser: User " + kPoliciesReader)));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies_relations"), "0");

    // A reader may read a group's list; staff objects he may not even read.
    std::int64_t guard = -7;
    UuidMessages list;
    m_mapper->GetStaticGroupPolicies(kPoliciesReader, UuidOf(kPoliciesLab), guard, list);
    // Lab has no relation yet, so the read replaces the start value with 0.
    EXPECT_EQ(guard, 0);
    EXPECT_THROW(m_mapper->GetStaffUserPolicies(kPoliciesReader, UuidOf(kPoliciesAlice), guard, list),
                 CSecurityException);

    // A target that is not of the kind, or missing, is refused by its kind.
    const std::vector<std::pair<Setter, std::uint64_t>> missing{
        {&Mapper::SetStaticGroupPolicies, 0x400000018},
        {&Mapper::SetDynamicGroupPolicies, 0x400000005},
        {&Mapper::SetComputerPolicies, 0x400000017},
        {&Mapper::SetStaffUserPolicies, 0x400000020},
        {&Mapper::SetStaffUserGroupPolicies, 0x40000001F}};
    // Each setter is called with a uuid that belongs to no target and must fail with the code of
    // its own kind, so a setter that looked up the wrong kind would be noticed.
    for (const auto& [set, code] : missing)
        EXPECT_EQ(LocalizedCode(
                      [&] {
                          (m_mapper.get()->*set)(m_audit, kPoliciesAdmin, UuidOf(unknown), 0, List({p[0]}),
                                                 guard);
                      }),
                  code);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies_relations"), "0");
}

}  // namespace
}  // namespace Brix::Testing
