/*
 * Sends plans through WriteExclusionsAndTransportPolicies and checks both sides of a write: the
 * identifications and ids put back into the plan, and the committed policy, exclusion, assignment
 * and change-log rows. Rows are compared as text, with | between columns and ; between rows.
 * Version guards link the writes, since a plan that holds an older guard than the stored one is
 * refused. The failure test runs its cases against one snapshot, which works because a failed
 * write has to leave the rows untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/mappers/policies/tests/ExclusionsFixture.h"
#include "database/testing/ResultRows.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"

// Exclusions written with the hidden transport policies that carry them: one
// carrier per target set, re-used by later exclusions of the same targets,
// left behind when an exclusion changes its targets and removed with the
// last exclusion it carries; and the writes that fail without leaving
// anything of the call.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::PolicyTransportedObjectMapperBase;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class ExclusionsWriteTest : public CExclusionsMapperTest
{
protected:
    static constexpr const char* kBuiltInAdministrator =
        PolicyTransportedObjectMapperBase::kBuiltInAdministrator;

    /// The targets of the live assignments of the policy, by target.
    static std::string AssignedTargets(const std::string& policy)
    {
        // The filter is on the relation's removed mark, so a removed carrier yields an empty text
        // even while its rows remain. Ordering by the raw uuid makes the result independent of the
        // order in which the targets were given.
        return Committed(
            "SELECT HEX(r.parent_uuid) FROM tbl_policies_associations a JOIN tbl_policies_relations r ON "
            "r.relation_id = a.relation_id WHERE r.removed = 0 AND a.policy_uuid = " +
            Bytes(policy) + " ORDER BY r.parent_uuid");
    }

    static std::string ObjectId(const std::string& uuid)
    {
        return Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " + Bytes(uuid));
    }

    /// type|operation|user of the object's change-log row.
    static std::string Change(const std::string& uuid)
    {
        // An object has one row that its next change replaces: a carrier reads 80|1 after its
        // creation and 80|3 after its removal, not both joined by a semicolon.
        return Committed(
            "SELECT object_type, operation, HEX(user_uuid) FROM tbl_static_object_changes WHERE object_uuid "
            "= " +
            Bytes(uuid));
    }
};

TEST_F(ExclusionsWriteTest, CreatedExclusionsTravelInOneHiddenTransportPolicyOfTheirTargets)
{
    Plan plan;
    const auto carrier = CarrierFor(plan, {kPoliciesPc1, kPoliciesOffice});
    ASSERT_EQ(plan.newPolicies.size(), 1u);
    carrier->AddNewObject(NewUuid(), Data("a"));
    carrier->AddNewObject(NewUuid(), Data("b"));
    carrier->policyData.set_data("a;b;");
    Write(plan);

    const auto& created = *plan.newPolicies[0];
    const std::string policy = boost::uuids::to_string(created.uuid);
    EXPECT_EQ(created.identification.uuid().uuid(), policy);
    EXPECT_EQ(std::to_string(created.policyId), ObjectId(policy));
    EXPECT_EQ(PolicyRows(), Hex(policy) + "|" + std::to_string(created.policyId) + "|1|0|0|" +
                                ExpectedTargetHash({kPoliciesPc1, kPoliciesOffice}));
    EXPECT_EQ(AssignedTargets(policy), Hex(kPoliciesOffice) + ";" + Hex(kPoliciesPc1));
    // The policy is the built-in administrator's, the exclusions the user's.
    EXPECT_EQ(Change(policy), "80|1|" + Hex(std::string(kBuiltInAdministrator)));

    const std::string carried =
        "|" + Hex(policy) + "|" + std::to_string(created.policyId) + "|" + Hex(kPoliciesAdmin);
    // Both rows end in the same policy uuid and id, which is what shows one carrier for two
    // exclusions. The data 010061 is the prefix 01 00 and the letter a, so the zero byte survived
    // the way to the table.
    EXPECT_EQ(ExclusionRows(), "a|about a|010061" + carried + ";b|about b|010062" + carried);
    for (const auto& exclusion : created.newObjects)
    {
        const std::string uuid = boost::uuids::to_string(exclusion.uuid);
        EXPECT_EQ(exclusion.identification.uuid().uuid(), uuid);
        EXPECT_GT(exclusion.identification.versionguard(), 0);
        EXPECT_EQ(std::to_string(exclusion.id), ObjectId(uuid));
        EXPECT_EQ(Change(uuid), "140|1|" + Hex(kPoliciesAdmin));
    }

    const auto found = m_exclusions->GetTransportPolicyForTargets(created.targetsHash);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].identification.uuid().uuid(), policy);
    EXPECT_EQ(found[0].policyId, created.policyId);
    EXPECT_EQ(found[0].staticObjectData.name(), "exclusions");
    EXPECT_EQ(found[0].policyData.data(), "a;b;");
}

TEST_F(ExclusionsWriteTest, ASecondExclusionForTheSameTargetsReusesTheirTransportPolicy)
{
    CreateExclusions({kPoliciesPc1, kPoliciesOffice}, {"a"});
    const std::string before = PolicyRows();

    // The same set in another order and with a repeat has the same hash.
    Plan plan;
    const auto carrier = CarrierFor(plan, {kPoliciesOffice, kPoliciesPc1, kPoliciesOffice});
    ASSERT_TRUE(plan.newPolicies.empty());
    ASSERT_EQ(plan.updatedPolicies.size(), 1u);
    const auto stored = plan.updatedPolicies[0]->storedIdentification;
    carrier->AddNewObject(NewUuid(), Data("b"));
    carrier->policyData.set_data("a;b;");
    Write(plan);

    EXPECT_EQ(PolicyRows(), before);
    const auto& updated = *plan.updatedPolicies[0];
    EXPECT_EQ(updated.identification.uuid().uuid(), stored.uuid().uuid());
    // The policy row looks the same, yet the guard must grow because the carrier's data changed. A
    // plan made before this write would now be stale.
    EXPECT_GT(updated.identification.versionguard(), stored.versionguard());
    const std::string carried = "|" + Hex(stored.uuid().uuid()) + "|" + std::to_string(updated.policyId);
    EXPECT_EQ(ExclusionRows(), "a|about a|010061" + carried + "|" + Hex(kPoliciesAdmin) +
                                   ";b|about b|010062" + carried + "|" + Hex(kPoliciesAdmin));
    EXPECT_EQ(m_exclusions->GetTransportPolicyForTargets(updated.targetsHash).at(0).policyData.data(),
              "a;b;");
}

TEST_F(ExclusionsWriteTest, ChangingTargetsMovesTheExclusionAndTheLastOneOutRemovesTheOldCarrier)
{
    const auto exclusions = CreateExclusions({kPoliciesPc1}, {"a", "b"});
    const auto old = m_exclusions->GetTransportPolicyForTargets(
        Brix::Common::Policies::TargetsInfo(Uuids({kPoliciesPc1})).targetsHash);
    ASSERT_EQ(old.size(), 1u);
    const std::string oldPolicy = old[0].identification.uuid().uuid();

    // The first one leaves for a new carrier on pc2; the old one keeps b.
    MoveExclusion(exclusions[0], {kPoliciesPc2});
    const auto moved = m_exclusions->GetTransportPolicyForTargets(
        Brix::Common::Policies::TargetsInfo(Uuids({kPoliciesPc2})).targetsHash);
    ASSERT_EQ(moved.size(), 1u);
    const std::string newPolicy = moved[0].identification.uuid().uuid();
    EXPECT_EQ(AssignedTargets(newPolicy), Hex(kPoliciesPc2));
    EXPECT_EQ(AssignedTargets(oldPolicy), Hex(kPoliciesPc1));
    EXPECT_EQ(ExclusionRows(), "a|about a|010061|" + Hex(newPolicy) + "|" +
                                   std::to_string(moved[0].policyId) + "|" + Hex(kPoliciesAdmin) +
                                   ";b|about b|010062|" + Hex(oldPolicy) + "|" +
                                   std::to_string(old[0].policyId) + "|" + Hex(kPoliciesAdmin));

    // The second one follows, as the reader would move it: the carrier on
    // pc2 is re-used, the old one is removed in the same write and off pc1.
    // The new carrier comes first in the plan, so that the old one is
    // counted after the exclusion has left it.
    Plan plan;
    const auto carrier = CarrierFor(plan, {kPoliciesPc2});
    CarriersOf(plan, {exclusions[1]});
    carrier->AddModifiedObject(exclusions[1], {}, {});
    ASSERT_EQ(plan.updatedPolicies.size(), 2u);
    // Writing as the reader keeps the roles apart: the checks below expect the removal logged for
    // the built-in administrator and the exclusion still under the admin.
    Write(plan, kPoliciesReader);
    // A removed carrier reports an identification whose fields are set but blank, with an empty
    // uuid and guard 0. The has_ checks tell this from fields that were not filled in.
    const auto& gone = plan.GetTransportPolicy(U(oldPolicy))->identification;
    EXPECT_TRUE(gone.uuid().has_uuid());
    EXPECT_EQ(gone.uuid().uuid(), "");
    EXPECT_TRUE(gone.has_versionguard());
    EXPECT_EQ(gone.versionguard(), 0);

    EXPECT_EQ(Committed("SELECT removed FROM tbl_policies WHERE policy_uuid = " + Bytes(oldPolicy)), "1");
    EXPECT_EQ(AssignedTargets(oldPolicy), "");
    EXPECT_EQ(Change(oldPolicy), "80|3|" + Hex(std::string(kBuiltInAdministrator)));
    // A moved exclusion keeps the user who created it.
    EXPECT_EQ(Committed("SELECT HEX(policy_uuid), HEX(user_uuid) FROM tbl_exclusions WHERE criteria = 'b'"),
              Hex(newPolicy) + "|" + Hex(kPoliciesAdmin));
    EXPECT_TRUE(m_exclusions
                    ->GetTransportPolicyForTargets(
                        Brix::Common::Policies::TargetsInfo(Uuids({kPoliciesPc1})).targetsHash)
                    .empty());
}

TEST_F(ExclusionsWriteTest, DeletingTheLastExclusionDeletesItsRowAndRemovesTheTransportPolicy)
{
    const auto exclusions = CreateExclusions({kPoliciesLab}, {"a"});
    const auto hash = Brix::Common::Policies::TargetsInfo(Uuids({kPoliciesLab})).targetsHash;
    // A plan made now, to add to the carrier after it is gone.
    Plan late;
    // This has to run while the carrier is live. After the deletion the lookup would find none and
    // CarrierFor would plan a new policy, so the failure expected at the end could not occur.
    CarrierFor(late, {kPoliciesLab})->AddNewObject(NewUuid(), Data("late"));

    Plan plan;
    const auto handles = CarriersOf(plan, exclusions);
    const auto carrier = plan.GetTransportPolicy(handles[0]);
    const std::string policy = boost::uuids::to_string(carrier->uuid);
    carrier->DeleteObject(exclusions[0]);
    Write(plan);

    // The exclusion's row is really deleted, while the carrier and its relation to the target stay
    // as rows marked removed.
    EXPECT_EQ(ExclusionRows(), "");
    EXPECT_EQ(Change(exclusions[0].uuid().uuid()), "140|10|" + Hex(kPoliciesAdmin));
    EXPECT_EQ(Committed("SELECT removed FROM tbl_policies WHERE policy_uuid = " + Bytes(policy)), "1");
    EXPECT_EQ(
        Committed("SELECT removed FROM tbl_policies_relations WHERE parent_uuid = " + Bytes(kPoliciesLab)),
        "1");
    EXPECT_TRUE(m_exclusions->GetTransportPolicyForTargets(hash).empty());

    // The late plan holds the carrier as an update, and the write neither revives nor recreates a
    // removed one. The new exclusion in that plan must not be left behind either.
    EXPECT_THAT([&] { Write(late); },
                ThrowsMessage<std::runtime_error>(
                    "PolicyTransportedObjectMapperBase::UpdateGivenTransportPolicyNoTransaction: Cannot load "
                    "policy."));
    EXPECT_EQ(ExclusionRows(), "");
}

TEST_F(ExclusionsWriteTest, AModifiedExclusionChangesOnlyTheFlaggedTexts)
{
    const auto exclusions = CreateExclusions({kPoliciesPc3}, {"a"});
    const std::string before = ExclusionRows();
    // Longer data than the least long-value size of the store.
    const std::string data(3000, '\x7f');
    // The flags stand for criteria, description and data, in that order. The cases build on each
    // other: the first changes just the description, though three new values are passed, and the
    // second keeps that description while changing the other two.
    const struct
    {
        Brix::Common::Policies::ModifiedFields flags;
        std::string row;
    } cases[] = {
        {{false, true, false}, "a|new|010061"},
        {{true, false, true}, "new|new|" + HexText(data)},
    };
    // Cuts off the three texts: |010061 is 7 characters, so what remains starts at the | before
    // the policy uuid and runs through policy id and user. Each case must leave this tail
    // unchanged, even with the reader writing.
    const std::string carried = before.substr(before.find("|010061") + 7);
    Identification exclusion = exclusions[0];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        Plan plan;
        // Added to the plan itself and not to a carrier, so the exclusion stays with its policy
        // and no policy is entered.
        plan.AddModifiedObject(exclusion, {"new", "new", data}, c.flags);
        Write(plan, kPoliciesReader);
        EXPECT_EQ(ExclusionRows(), c.row + carried);
        const auto& result = plan.modifiedObjects[0].secondIdentification;
        EXPECT_EQ(result.uuid().uuid(), exclusion.uuid().uuid());
        EXPECT_GT(result.versionguard(), exclusion.versionguard());
        // The write raised the guard, so the next case would fail as stale with the old
        // identification.
        exclusion = result;
    }
}

TEST_F(ExclusionsWriteTest, AFailedWriteLeavesNothingOfTheCall)
{
    const auto exclusions = CreateExclusions({kPoliciesPc1}, {"a", "b"});
    const std::string unknown = PoliciesUuid(777);
    Identification missing;
    missing.mutable_uuid()->set_uuid(unknown);
    missing.set_versionguard(-1);
    // A guard is stale when it is older than the stored one.
    Identification stale = exclusions[0];
    stale.set_versionguard(exclusions[0].versionguard() - 1);

    // Each case fills a fresh plan. Some pair a valid change with the bad one, so that a write
    // stopping halfway would show up as a changed row.
    const struct
    {
        const char* name;
        std::string user;
        std::function<void(Plan&)> plan;
        std::string message;
    } cases[] = {
        {"stale exclusion guard", kPoliciesAdmin,
         [&](Plan& plan)
         {
             // Pc2 has no carrier yet, so this plans a new policy and a new exclusion, neither of
             // which may remain when the stale guard below is refused.
             CarrierFor(plan, {kPoliciesPc2})->AddNewObject(NewUuid(), Data("c"));
             plan.AddModifiedObject(stale, {"x", "x", "x"}, {true, true, true});
         },
         "Store: Guard conflict on object (STANDART_EXCLUSION)"},
        {"stale carrier guard", kPoliciesAdmin,
         [&](Plan& plan)
         {
             const auto carrier = CarrierFor(plan, {kPoliciesPc1});
             carrier->AddNewObject(NewUuid(), Data("c"));
             auto& guarded = plan.updatedPolicies[0]->storedIdentification;
             guarded.set_versionguard(guarded.versionguard() - 1);
         },
         "Store: Guard conflict on object (POLICY)"},
        {"deleted by another editor", kPoliciesAdmin,
         [&](Plan& plan)
         {
             CarrierFor(plan, {kPoliciesPc1})->DeleteObject(exclusions[0]);
             // CarrierFor entered the carrier on pc1 as the first updated policy, so both
             // deletions sit on the same one. The valid deletion must be undone along with the
             // missing one.
             plan.updatedPolicies[0]->DeleteObject(missing);
         },
         "ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies: Cannot load exclusion for "
         "deletion."},
        {"moved after deletion", kPoliciesAdmin,
         [&](Plan& plan) { CarrierFor(plan, {kPoliciesPc2})->AddModifiedObject(missing, {}, {}); },
         "ExclusionsManagementMapper::WriteExclusionsAndTransportPolicies: Cannot load exclusion for "
         "assign."},
        {"no use right on a target", kPoliciesReader,
         [&](Plan& plan) {
             // The expected message stops before the object is named, so the case does not fix
             // which target is refused.
             CarrierFor(plan, {kPoliciesPc2, kPoliciesLab})->AddNewObject(NewUuid(), Data("c"));
         },
         "AuthorizeUser: User " + kPoliciesReader + " is not authorized to access object "},
        {"a target twice", kPoliciesAdmin,
         [&](Plan& plan)
         {
             const auto carrier = CarrierFor(plan, {kPoliciesPc2});
             // Pushed in after CarrierFor has worked out the hash, so the target list names pc2
             // twice while the hash still stands for the set of one.
             plan.newPolicies[0]->targets.push_back(U(kPoliciesPc2));
             carrier->AddNewObject(NewUuid(), Data("c"));
         },
         "PolicyTransportedObjectMapperBase::CreateTransportPolicyForTargetsNoTransaction: Some targets were "
         "not added to the policy."},
        {"a carrier without an id", kPoliciesAdmin,
         [&](Plan& plan)
         {
             // A record made by hand, as no policy has that uuid. It goes in as an update, and the
             // write must fail when it looks up the object id.
             Brix::Common::Policies::TransportPolicyRecord record;
             record.identification.mutable_uuid()->set_uuid(unknown);
             record.policyId = 1;
             plan.AddUpdatedPolicy(record);
         },
         "PolicyTransportedObjectMapperBase::GetObjectIdFromObjectUuid: Cannot find object id"},
    };
    // Taken once, after the setup. Each case must come back to this state, and one that left
    // something behind would also disturb those after it. The relations are read with their
    // removed mark, so a relation that was added or just marked would show.
    const std::string policies = PolicyRows();
    const std::string rows = ExclusionRows();
    const std::string relations = Committed("SELECT HEX(parent_uuid), removed FROM tbl_policies_relations");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Plan plan;
        c.plan(plan);
        // Any standard exception passes, so the message is what ties the failure to its case.
        EXPECT_THAT([&] { Write(plan, c.user); }, ThrowsMessage<std::exception>(HasSubstr(c.message)));
        EXPECT_EQ(PolicyRows(), policies);
        EXPECT_EQ(ExclusionRows(), rows);
        EXPECT_EQ(Committed("SELECT HEX(parent_uuid), removed FROM tbl_policies_relations"), relations);
    }
}

}  // namespace
}  // namespace Brix::Testing
