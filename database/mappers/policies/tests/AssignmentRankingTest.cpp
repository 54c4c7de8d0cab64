/*
 * Checks the move of one assignment within a ranked policy list at two levels: MoveAssignment on a
 * list in memory, and UpdatePolicyAssignmentRanking on stored rows. The database tests write pc1's
 * list through SetComputerPolicies, look up the assignment uuid by policy name, move that
 * assignment and read the committed rows back. The helper queries do not filter by target, so they
 * hold only while pc1 is the one target with assignments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/mappers/policies/AssignmentRanking.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "kernel/module/SecurityException.h"

// Moving one assignment to another priority: the order worked out in memory
// and the list written back through the target's policies.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::MoveAssignment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

/// The policy ids of the list, which stand for the assignments' names.
std::vector<std::int32_t> Order(const CPolicyRelationBase::Assignments& list)
{
    std::vector<std::int32_t> ids;
    for (const auto& assignment : list)
        ids.push_back(assignment->policyId);
    return ids;
}

// Each case builds assignments with the ids 1, 2, 3 and so on, moves one of them and compares the
// resulting order of ids.
TEST(MoveAssignmentTest, PlacesTheAssignmentByTheRequestedPriority)
{
    struct Case
    {
        std::vector<std::int32_t> priorities;  // of the assignments 1, 2, 3, ... in list order
        std::size_t moved;                     // index of the assignment to move
        std::int32_t priority;
        bool changed;
        std::vector<std::int32_t> order;
    };
    // A move down lands behind the holder of the requested priority, a move up lands before it. In
    // the first case id 2 goes from 2 to 4 and ends after id 4; in the second, id 4 goes from 4 to
    // 2 and ends before id 2. Priorities may have gaps: with 1, 5, 9 a move to 6 lands between 5
    // and 9. The result is false only for the current priority, so the single assignment moved to
    // 3 counts as changed though its place is the same.
    const std::vector<Case> cases{
        {{1, 2, 3, 4}, 1, 4, true, {1, 3, 4, 2}},
        {{1, 2, 3, 4}, 3, 2, true, {1, 4, 2, 3}},
        {{1, 2, 3, 4}, 2, 3, false, {1, 2, 3, 4}},
        {{1, 2, 3}, 2, 0, true, {3, 1, 2}},
        {{1, 2, 3}, 1, -4, true, {2, 1, 3}},
        {{1, 2, 3}, 0, 99, true, {2, 3, 1}},
        {{1, 5, 9}, 0, 6, true, {2, 1, 3}},
        // Rows in another order than their priorities are sorted first.
        {{3, 1, 2}, 1, 2, true, {3, 2, 1}},
        {{1}, 0, 3, true, {1}},
    };
    for (const auto& c : cases)
    {
        CPolicyRelationBase::Assignments list;
        for (std::size_t i = 0; i < c.priorities.size(); ++i)
        {
            auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
            assignment->policyId = static_cast<std::int32_t>(i + 1);
            assignment->priority = c.priorities[i];
            list.push_back(assignment);
        }
        // A second owner of the assignment, taken before the list is reordered, since the index no
        // longer finds it afterwards.
        const auto moved = list[c.moved];
        EXPECT_EQ(MoveAssignment(list, moved, c.priority), c.changed) << c.moved << " to " << c.priority;
        EXPECT_EQ(Order(list), c.order) << c.moved << " to " << c.priority;
        // The move changes the order and leaves the priority field alone: in the first case the
        // moved assignment stands last and still says 2. Numbering the list anew belongs to the
        // write.
        EXPECT_EQ(moved->priority, c.priorities[c.moved]);
    }
}

class CAssignmentRankingTest : public CPoliciesMapperTest
{
protected:
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using UuidMessages = google::protobuf::RepeatedPtrField<Uuid>;

    /// Sets pc1's list as the admin.
    void SetPc1(const std::vector<std::string>& policies)
    {
        UuidMessages list;
        for (const auto& policy : policies)
            list.Add()->set_uuid(policy);
        Uuid target;
        target.set_uuid(kPoliciesPc1);
        std::int64_t guard = 0;
        // An expected guard of 0 skips the version check, so a test can set the list repeatedly
        // without carrying the guard along.
        m_mapper->SetComputerPolicies(m_audit, kPoliciesAdmin, target, 0, list, guard);
    }

    /// "name priority assignment" of pc1's rows, by priority.
    static std::string Rows()
    {
        return Committed(
            "SELECT p.policy_name, a.priority, HEX(a.assignment_uuid) FROM tbl_policies_associations a JOIN "
            "tbl_policies p ON p.policy_id = a.policy_id ORDER BY a.priority");
    }

    /// The assignment uuid text of the policy of that name.
    static std::string AssignmentOf(const std::string& name)
    {
        // Turns the 32 hex digits into the usual 8-4-4-4-12 text. The innermost INSERT runs first
        // and the dashes go in from right to left, at 21, 17, 13 and 9, so that none shifts the
        // position of the next.
        return Committed(
            "SELECT LOWER(INSERT(INSERT(INSERT(INSERT(HEX(a.assignment_uuid), 21, 0, '-'), 17, 0, '-'), 13, "
            "0, "
            "'-'), 9, 0, '-')) FROM tbl_policies_associations a JOIN tbl_policies p ON p.policy_id = "
            "a.policy_id WHERE p.policy_name = '" +
            name + "'");
    }

    // The names joined in priority order without a separator, so "ACDB" means A first and B last.
    // This needs names of one letter to stay readable.
    static std::string Names()
    {
        return Committed(
            "SELECT GROUP_CONCAT(p.policy_name ORDER BY a.priority SEPARATOR '') FROM "
            "tbl_policies_associations a "
            "JOIN tbl_policies p ON p.policy_id = a.policy_id");
    }

    // The transaction id in the relation's change row. A store of the relation would log a new
    // one, so an equal value before and after shows that nothing was written.
    static std::string RelationGuard()
    {
        return Committed(
            "SELECT c.transaction_id FROM tbl_static_object_changes c JOIN tbl_policies_relations r ON "
            "r.relation_uuid = c.object_uuid");
    }
};

TEST_F(CAssignmentRankingTest, MovesTheAssignmentAndKeepsEveryAssignmentUuid)
{
    const auto p = AddPolicies({"A", "B", "C", "D"});
    SetPc1(p);
    std::string b = AssignmentOf("B");
    // Sorted by uuid and not by priority, so the text stays equal through a move as long as the
    // set of uuids does.
    const std::string assignments = Committed(
        "SELECT GROUP_CONCAT(HEX(assignment_uuid) ORDER BY assignment_uuid) FROM tbl_policies_associations");
    // Setting the list logged the policies pc1 gained; without this the check for an empty audit
    // below would see them.
    m_audit.entries.clear();

    // Upper case with braces names the assignment as its lower-case form does.
    for (char& c : b)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, "{" + b + "}", 4);
    EXPECT_EQ(Names(), "ACDB");
    EXPECT_EQ(Committed("SELECT GROUP_CONCAT(priority ORDER BY priority) FROM tbl_policies_associations"),
              "1,2,3,4");
    EXPECT_EQ(Committed("SELECT GROUP_CONCAT(HEX(assignment_uuid) ORDER BY assignment_uuid) FROM "
                        "tbl_policies_associations"),
              assignments);
    EXPECT_THAT(m_audit.entries, IsEmpty());

    // Priority 0 lies before the first one, so D goes to the front of A, C, D, B.
    m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, AssignmentOf("D"), 0);
    EXPECT_EQ(Names(), "DACB");
    // A move changes no target, so the hash of D still covers pc1 alone.
    EXPECT_EQ(StoredTargetHash(p[3]), ExpectedTargetHash({kPoliciesPc1}));
}

TEST_F(CAssignmentRankingTest, TheCurrentPriorityWritesNothing)
{
    const auto p = AddPolicies({"A", "B"});
    SetPc1(p);
    // Both the guard and the rows are kept, since a rewrite with equal content would show only in
    // the guard.
    const std::string guard = RelationGuard();
    const std::string rows = Rows();
    m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, AssignmentOf("B"), 2);
    EXPECT_EQ(RelationGuard(), guard);
    EXPECT_EQ(Rows(), rows);

    // One policy: a priority beyond the end rewrites it at priority 1.
    SetPc1({p[0]});
    m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, AssignmentOf("A"), 3);
    EXPECT_EQ(Committed("SELECT priority FROM tbl_policies_associations"), "1");
}

TEST_F(CAssignmentRankingTest, ARetainedAssignmentStaysFirst)
{
    const auto p = AddPolicies({"P", "A", "B"});
    SetPc1(p);
    // P is taken out of the admin's reach only after it was assigned, because a new policy he may
    // not use would be refused.
    UnplacePolicy(p[0]);
    // B asks for priority 1, which P holds. P keeps its place and B comes right behind it, before
    // A.
    m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, AssignmentOf("B"), 1);
    EXPECT_EQ(Names(), "PBA");
    // The policy the user may not use cannot be moved at all.
    EXPECT_THAT([&]
                { m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, AssignmentOf("P"), 3); },
                ThrowsMessage<CSecurityException>(HasSubstr("AuthorizeUser: User " + kPoliciesAdmin)));
}

TEST_F(CAssignmentRankingTest, AnAssignmentThatIsNotThereIsRefused)
{
    const std::string unknown = PoliciesUuid(990);
    // Without any assignment even a malformed text names nothing.
    EXPECT_THAT([&] { m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, "nonsense", 1); },
                ThrowsMessage<CSecurityException>("User " + kPoliciesAdmin +
                                                  " is not authorized to access object nonsense"));
    const auto p = AddPolicies({"A", "B"});
    SetPc1(p);
    EXPECT_THAT([&] { m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, unknown, 1); },
                ThrowsMessage<CSecurityException>("User " + kPoliciesAdmin +
                                                  " is not authorized to access object " + unknown));
    // With assignments stored, the text has to be parsed to be compared with them, so the same
    // nonsense now fails as a malformed uuid and not as a refusal.
    EXPECT_THAT([&] { m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesAdmin, "nonsense", 1); },
                ThrowsMessage<std::runtime_error>(HasSubstr("Invalid UUID string at position ")));
    EXPECT_THAT([&]
                { m_mapper->UpdatePolicyAssignmentRanking(m_audit, kPoliciesReader, AssignmentOf("B"), 1); },
                ThrowsMessage<CSecurityException>(HasSubstr("AuthorizeUser: User " + kPoliciesReader)));
    // None of the refused calls has touched the order.
    EXPECT_EQ(Names(), "AB");
}

}  // namespace
}  // namespace Brix::Testing
