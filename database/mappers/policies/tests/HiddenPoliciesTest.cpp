/*
 * Each test goes through the helpers Hidden or Targets, which turn plain texts into messages and
 * call the policies mapper, and then compares committed rows and recorded audit entries with
 * literal texts. The audit log collects entries across calls, so a test clears it before a step
 * whose entries it wants to see alone. Rights on a policy come from its placement in the group
 * tree, so a policy is placed, by PlacePolicy or AddPolicies, before the steps that change it as
 * the admin.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LocalizedCode.h"

// Hidden policies kept under the caller's uuid and assigned to targets, and
// the targets of one policy added and taken away, with their audit entries.

namespace Brix::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The number 700 belongs to none of the seeded objects, so the first call in a test has to create
// the policy and later ones find it.
const std::string kHidden = PoliciesUuid(700);

class CHiddenPoliciesTest : public CPoliciesMapperTest
{
protected:
    static Mapper::UuidMessages Uuids(const std::vector<std::string>& texts)
    {
        Mapper::UuidMessages uuids;
        for (const auto& text : texts)
            uuids.Add()->set_uuid(text);
        return uuids;
    }
    static Mapper::Uuid U(const std::string& text)
    {
        Mapper::Uuid uuid;
        uuid.set_uuid(text);
        return uuid;
    }

    // The policy data is the same "settings" each time, so two calls can differ only in name,
    // description, product, targets or user.
    bool Hidden(const std::string& name, const std::string& description, const std::string& product,
                const std::vector<std::string>& targets, const std::string& user = kPoliciesAdmin)
    {
        Mapper::StaticObjectData data;
        data.set_name(name);
        data.set_description(description);
        Mapper::PolicyData policy;
        policy.set_data("settings");
        policy.set_product(product);
        Mapper::StaticObjectIdentification identification;
        const bool changed = m_mapper->CreateOrModifyHiddenPolicyWithTargets(
            m_audit, user, U(kHidden), data, policy, Uuids(targets), identification);
        // Checked on each call that returns, so an unchanged policy must report its uuid as well
        // as a new or modified one. A refusal throws before this point.
        EXPECT_EQ(identification.uuid().uuid(), kHidden);
        return changed;
    }

    // The defaults make a real change that refuses unknown targets; skip passes over those
    // targets, and apply set to false only checks.
    void Targets(const std::string& policy, const std::vector<std::string>& added,
                 const std::vector<std::string>& removed, bool skip = false, bool apply = true,
                 const std::string& user = kPoliciesAdmin)
    {
        m_mapper->ModifyPolicyTargets(m_audit, user, U(policy), Uuids(added), Uuids(removed), skip, apply);
    }

    /// "<policy name>:<priority> ..." of the target's live relation, "none"
    /// without one.
    static std::string Assigned(const std::string& target)
    {
        // A target that never had a relation gives no "0" here either, so it reads as "none" just
        // like one whose relation was removed.
        const std::string removed =
            Committed("SELECT removed FROM tbl_policies_relations WHERE parent_uuid = " + Bytes(target));
        if (removed != "0")
            return "none";
        // Priorities are printed as stored and in order, so a gap would show: taking B out of
        // "A:1;B:2;C:3" without renumbering would read "A:1;C:3".
        return Committed(
            "SELECT CONCAT(p.policy_name, ':', a.priority) FROM tbl_policies_associations a JOIN "
            "tbl_policies_relations r ON r.relation_id = a.relation_id JOIN tbl_policies p ON p.policy_id = "
            "a.policy_id WHERE r.parent_uuid = " +
            Bytes(target) + " ORDER BY a.priority");
    }
};

TEST_F(CHiddenPoliciesTest, AHiddenPolicyIsCreatedUnderItsUuidAndChangedOnlyWhenItsContentDiffers)
{
    // One target is a group and the other a computer, because the two are audited under different
    // codes.
    EXPECT_TRUE(Hidden("Root;1", "first", "P", {kPoliciesOffice, kPoliciesPc3}));
    EXPECT_EQ(Committed("SELECT policy_name, removed, is_locked, envelope_for FROM tbl_policies WHERE "
                        "policy_uuid = " +
                        Bytes(kHidden)),
              "Root;1|0|0|0");
    EXPECT_EQ(
        Committed("SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(kHidden)),
        "1");
    // The semicolon separates the arguments of a message, so the one in the name is escaped. The
    // C++ literal doubles each backslash: "All\\\\Lab" stands for an escaped path separator
    // between All and Lab.
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x71000000000045b " + kHidden + " 0x710000000000447 ICU(4294968383;Root\\;1)",
                            "0x710000000000451 " + kPoliciesOffice +
                                " 0x710000000000450 ICU(4294968387;Root\\;1;Office;All)",
                            "0x710000000000452 " + kPoliciesPc3 +
                                " 0x710000000000450 ICU(4294968391;Root\\;1;pc3;All\\\\Lab)"));
    EXPECT_EQ(Assigned(kPoliciesOffice), "Root;1:1");
    // The calls below change an existing policy, and the admin's rights reach it only through a
    // placement. The restart inside also means that they compare with the content read from the
    // database.
    PlacePolicy(kHidden);

    // Equal content: nothing is written about the policy, and a new target
    // still gets it.
    m_audit.entries.clear();
    // The result speaks of the policy's content alone, so it is false although Lab gains an
    // assignment. Office already holds the policy and gets no second entry, and leaving out pc3
    // produces no removal entry.
    EXPECT_FALSE(Hidden("Root;1", "first", "P", {kPoliciesOffice, kPoliciesLab}));
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000451 " + kPoliciesLab +
                                             " 0x710000000000450 ICU(4294968387;Root\\;1;Lab;All)"));

    m_audit.entries.clear();
    // Only the description differs, which is enough for a true result and one entry. Office holds
    // the policy already, so no assignment entry follows.
    EXPECT_TRUE(Hidden("Root;1", "second", "P", {kPoliciesOffice}));
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x71000000000045b " + kHidden + " 0x710000000000449 ICU(4294968384;Root\\;1)"));
    EXPECT_EQ(Committed("SELECT policy_description FROM tbl_policies WHERE policy_uuid = " + Bytes(kHidden)),
              "second");

    // The product is fixed at creation, for hidden policies too; the name and description sent
    // here are the stored ones, so the product alone causes the refusal.
    EXPECT_EQ(FailureText([&] { Hidden("Root;1", "second", "Other", {}); }), "Cannot change type of policy");
    // An unknown target rolls the change back with the assignments.
    EXPECT_EQ(FailureText(
                  [&] {
                      // The known pc1 stands beside the unknown uuid so that there is valid work
                      // to undo: afterwards the name is still "Root;1" and pc1 has no live
                      // relation.
                      Hidden("Root;2", "third", "P", {kPoliciesPc1, PoliciesUuid(999)});
                  }),
              "Unable to access target " + PoliciesUuid(999));
    EXPECT_EQ(Committed("SELECT policy_name FROM tbl_policies WHERE policy_uuid = " + Bytes(kHidden)),
              "Root;1");
    EXPECT_EQ(Assigned(kPoliciesPc1), "none");
}

TEST_F(CHiddenPoliciesTest, CreatingAHiddenPolicyNeedsUseAndWriteOnThePolicies)
{
    // The reader holds the read right alone. SetUp empties the table, so the count of zero below
    // covers every policy.
    EXPECT_THROW(Hidden("Root", "", "P", {}, kPoliciesReader), Brix::Common::Security::CSecurityException);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies"), "0");
}

TEST_F(CHiddenPoliciesTest, TakingAPolicyOffClosesTheGapAndTheLastOneRemovesTheRelation)
{
    const auto policies = AddPolicies({"A", "B", "C"});
    // A new assignment goes behind those the target already holds, so three calls give Office the
    // priorities 1, 2 and 3 in call order.
    Targets(policies[0], {kPoliciesOffice, kPoliciesPc1}, {});
    Targets(policies[1], {kPoliciesOffice}, {});
    Targets(policies[2], {kPoliciesOffice}, {});
    // An assertion that stops the test, since the removals below mean nothing from another
    // starting state.
    ASSERT_EQ(Assigned(kPoliciesOffice), "A:1;B:2;C:3");
    EXPECT_THAT(
        m_audit.entries,
        ElementsAre(
            "0x710000000000451 " + kPoliciesOffice + " 0x710000000000450 ICU(4294968387;A;Office;All)",
            "0x710000000000452 " + kPoliciesPc1 + " 0x710000000000450 ICU(4294968391;A;pc1;All\\\\Office)",
            "0x710000000000451 " + kPoliciesOffice + " 0x710000000000450 ICU(4294968387;B;Office;All)",
            "0x710000000000451 " + kPoliciesOffice + " 0x710000000000450 ICU(4294968387;C;Office;All)"));

    m_audit.entries.clear();
    // Taking B from the middle moves C from 3 to 2. Only the removal is audited; the renumbering
    // of C leaves no entry.
    Targets(policies[1], {}, {kPoliciesOffice});
    EXPECT_EQ(Assigned(kPoliciesOffice), "A:1;C:2");
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000451 " + kPoliciesOffice +
                                             " 0x710000000000450 ICU(4295012433;B;Office;All)"));

    // Lab never held A: no change and no entry for it.
    m_audit.entries.clear();
    // A is the only policy of pc1, so no assignment is left to keep its relation alive.
    Targets(policies[0], {}, {kPoliciesPc1, kPoliciesLab});
    EXPECT_EQ(Assigned(kPoliciesPc1), "none");
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000452 " + kPoliciesPc1 +
                                             " 0x710000000000450 ICU(4295012435;A;pc1;All\\\\Office)"));
}

TEST_F(CHiddenPoliciesTest, ACheckOnlyPassChangesNothingAndAuditsWhatWouldChange)
{
    const auto policies = AddPolicies({"C"});
    Targets(policies[0], {kPoliciesOffice}, {});
    m_audit.entries.clear();

    // With apply false the entries still come out, additions before removals. Pc2 never held C, so
    // its removal would change nothing and has no entry.
    Targets(policies[0], {kPoliciesLab}, {kPoliciesOffice, kPoliciesPc2}, false, false);
    EXPECT_EQ(Assigned(kPoliciesOffice), "C:1");
    EXPECT_EQ(Assigned(kPoliciesLab), "none");
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000451 " + kPoliciesLab +
                                                 " 0x710000000000450 ICU(4294968387;C;Lab;All)",
                                             "0x710000000000451 " + kPoliciesOffice +
                                                 " 0x710000000000450 ICU(4295012433;C;Office;All)"));

    // Unknown targets are passed over when asked to, and refused otherwise.
    m_audit.entries.clear();
    const std::string unknown = PoliciesUuid(999);
    // The check-only pass and the real one each report pc2 once, which makes two entries. Had the
    // first pass stored the assignment, the second would have found nothing to add.
    for (const bool apply : {false, true})
        Targets(policies[0], {unknown, kPoliciesPc2}, {unknown}, true, apply);
    EXPECT_EQ(Assigned(kPoliciesPc2), "C:1");
    EXPECT_EQ(m_audit.entries.size(), 2u);
    EXPECT_EQ(FailureText([&] { Targets(policies[0], {unknown}, {}); }),
              "Unable to access target " + unknown);
}

TEST_F(CHiddenPoliciesTest, ChangingTargetsNeedsTheUseRightOnThePolicy)
{
    const auto policies = AddPolicies({"A"});
    // The reader may read the policy, yet changing its targets asks for the use right on it.
    EXPECT_EQ(FailureText([&] { Targets(policies[0], {kPoliciesOffice}, {}, false, true, kPoliciesReader); }),
              "AuthorizeUser: User " + kPoliciesReader + " is not authorized to access object " +
                  policies[0] + " for: use");
    // No policy has the number 998, and even the admin gets the refusal used for a lacking right,
    // so the answer does not tell whether the policy exists.
    EXPECT_EQ(FailureText([&] { Targets(PoliciesUuid(998), {kPoliciesOffice}, {}); }),
              "AuthorizeUser: User " + kPoliciesAdmin + " is not authorized to access object " +
                  PoliciesUuid(998) + " for: use");
    EXPECT_EQ(Assigned(kPoliciesOffice), "none");
    // The right is checked before anything is recorded, so neither refused call leaves an entry.
    EXPECT_THAT(m_audit.entries, IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
