/*
 * Builds relation records in memory, stores them through one lazily opened work and reads them
 * back with fresh records or the lookup functions. A load fills both the current assignments and a
 * second list of what was loaded; the difference between the two decides which policies a store
 * reports. That is why the tests reload a relation before changing or removing it. The tests of
 * the record classes and of the replication message need no work at all.
 */
#include <gtest/gtest.h>
#include <set>

#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "database/dal/PolicyTargetsHash.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/testing/LocalizedCode.h"

// The policy relation records against the installed tables: the relation row
// and its ranked assignment rows, the policies handed to the target-hash
// callback, removal by mark and the reads by parent and by policy.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetPolicyUpdateTargetsHashCallback;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetRelationsByPolicy;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetRelationUuidByParent;
using Ids = std::vector<std::int32_t>;

class CPolicyRelationTest : public CPoliciesMapperTest
{
protected:
    /// The test's work; never committed, so the rows are read on its own
    /// connection.
    CTransactionWork& Work()
    {
        // Created on first use, so the tests that only build records in memory open no work. All
        // helpers share it and therefore see each other's uncommitted rows.
        if (!m_work)
            m_work = std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(),
                                                        "CPolicyRelationTest", m_changes.get(), nullptr);
        return *m_work;
    }
    void TearDown() override
    {
        // Released before the base fixture takes down what the work was built on; as a member it
        // would otherwise live until the destructor.
        m_work.reset();
        CPoliciesMapperTest::TearDown();
    }

    // Priorities follow the order of the list, starting at 1: {7, 3} becomes 7 at priority 1 and 3
    // at priority 2. The parent id is 3 whatever the target is, so only the uuid tells the targets
    // apart.
    std::shared_ptr<CPolicyRelationBase> NewRelation(std::int32_t type, const std::string& target,
                                                     Ids policies)
    {
        auto relation = Mapper::CreatePolicyRecord(type);
        relation->parentUuid = UuidFromText(target);
        relation->parentId = 3;
        std::int32_t priority = 1;
        for (const std::int32_t policy : policies)
            AddAssignment(*relation, policy, priority++);
        relation->Store(Work(), kPoliciesAdmin, -1);
        return relation;
    }

    // Reads by uuid and by the relation's own type into a new record. The load also finds removed
    // relations, which the removal test depends on.
    std::shared_ptr<CPolicyRelationBase> Reloaded(const CPolicyRelationBase& relation)
    {
        auto loaded = Mapper::CreatePolicyRecord(relation.relationType);
        EXPECT_TRUE(loaded->Load(Work(), relation.uuid, true));
        return loaded;
    }

    // The set sorts the ids and drops repeats, so tests can compare with a plain ascending list
    // however the callback gathered them.
    Ids HashedIds()
    {
        const auto& ids = GetPolicyUpdateTargetsHashCallback(Work())->GetPolicyIds();
        const std::set<std::int32_t> ascending(ids.begin(), ids.end());
        return Ids(ascending.begin(), ascending.end());
    }

    /// "<policy id>:<priority>" of the relation's assignment rows, by priority.
    std::string AssignmentRows(const CPolicyRelationBase& relation)
    {
        std::string text;
        for (const auto& assignment : LoadAssociations(Work(), relation))
            text += std::to_string(assignment->policyId) + ":" + std::to_string(assignment->priority) + " ";
        return text;
    }

    std::unique_ptr<CTransactionWork> m_work;
};

TEST_F(CPolicyRelationTest, EachRelationTypeMakesItsClassAndOthersAreRefused)
{
    // A new record carries its type in both fields and has id -1 until a row gives it one.
    for (const std::int32_t type : {81, 82, 83, 84, 85})
    {
        const auto relation = Mapper::CreatePolicyRecord(type);
        EXPECT_EQ(relation->objectType, type);
        EXPECT_EQ(relation->relationType, type);
        EXPECT_EQ(relation->id, -1);
        EXPECT_TRUE(relation->assignments.empty());
    }
    // 80 and 86 lie just outside the accepted range of 81 to 85, and 0 stands for a type that was
    // never set.
    for (const std::int32_t type : {80, 86, 0})
        EXPECT_EQ(FailureText([&] { Mapper::CreatePolicyRecord(type); }),
                  "CreatePolicyRecord: Invalid policy relation type")
            << type;
}

TEST_F(CPolicyRelationTest, StoresHandOnlyPoliciesThatGainedOrLostTheTarget)
{
    // The ids run against the priorities, 7 before 3, so sorting rows by policy id instead of
    // priority would be noticed.
    const auto relation = NewRelation(81, kPoliciesOffice, {7, 3});
    EXPECT_EQ(HashedIds(), (Ids{3, 7}));
    EXPECT_EQ(AssignmentRows(*relation), "7:1 3:2 ");

    // The reload supplies the loaded list, here two entries, that the next change is measured
    // against.
    auto loaded = Reloaded(*relation);
    EXPECT_EQ(loaded->parentUuid, UuidFromText(kPoliciesOffice));
    EXPECT_EQ(loaded->parentId, 3);
    ASSERT_EQ(loaded->loadedAssignments.size(), 2u);
    // 3 is dropped, 9 added, 7 only moves.
    loaded->assignments.clear();
    AddAssignment(*loaded, 9, 1);
    AddAssignment(*loaded, 7, 2);
    // Loaded were 7 and 3, now there are 9 and 7. Policy 3 lost the target and 9 gained it; 7 went
    // from priority 1 to 2 but has the same target, so it is left out. The ids come back
    // ascending.
    EXPECT_EQ(loaded->CollectAffectedPolicyIds(), (Ids{3, 9}));
    loaded->Store(Work(), kPoliciesAdmin, -1);
    EXPECT_EQ(AssignmentRows(*loaded), "9:1 7:2 ");
}

TEST_F(CPolicyRelationTest, ARemovedRelationKeepsItsRowWithoutAssignments)
{
    const auto relation = NewRelation(83, kPoliciesPc1, {4, 5});
    auto loaded = Reloaded(*relation);
    loaded->removed = true;
    // The current list is still full here. The mark alone makes the relation count as losing every
    // policy, so a caller need not clear the assignments first.
    EXPECT_EQ(loaded->CollectAffectedPolicyIds(), (Ids{4, 5}));
    loaded->Store(Work(), kPoliciesAdmin, -1);

    EXPECT_EQ(AssignmentRows(*loaded), "");
    // A load by uuid still finds the marked row, whereas the lookup by parent must skip it,
    // leaving the target free of a live relation.
    EXPECT_TRUE(Reloaded(*relation)->removed);
    boost::uuids::uuid found{};
    EXPECT_FALSE(GetRelationUuidByParent(Work(), kPoliciesPc1, found));
    std::map<std::string, std::int32_t> relations;
    // The map is filled by the call and stays empty, as policy 4 had no other relation.
    GetRelationsByPolicy(Work(), PoliciesUuid(4), relations);
    EXPECT_TRUE(relations.empty());
}

TEST_F(CPolicyRelationTest, LoadingUnderAnotherTypeFindsNothing)
{
    const auto relation = NewRelation(81, kPoliciesOffice, {1});
    // The type is part of the lookup: an existing uuid of type 81 is not found as 82, and the
    // record stays unfilled.
    auto other = Mapper::CreatePolicyRecord(82);
    EXPECT_FALSE(other->Load(Work(), relation->uuid, true));
    EXPECT_EQ(other->id, -1);
}

TEST_F(CPolicyRelationTest, TheReadsByParentAndByPolicyAnswerLiveRelations)
{
    // Policy 6 is listed twice for the office, at priorities 1 and 2. The result is keyed by
    // relation uuid, so the office must still appear once.
    const auto office = NewRelation(81, kPoliciesOffice, {6, 6});
    const auto pc = NewRelation(83, kPoliciesPc2, {6});
    boost::uuids::uuid found{};
    ASSERT_TRUE(GetRelationUuidByParent(Work(), kPoliciesOffice, found));
    EXPECT_EQ(found, office->uuid);

    std::map<std::string, std::int32_t> relations;
    GetRelationsByPolicy(Work(), PoliciesUuid(6), relations);
    // Each relation uuid maps to its relation type, which tells a caller what kind of record to
    // create for loading it.
    EXPECT_EQ(relations, (std::map<std::string, std::int32_t>{{boost::uuids::to_string(office->uuid), 81},
                                                              {boost::uuids::to_string(pc->uuid), 83}}));
}

TEST_F(CPolicyRelationTest, TheReplicationFormListsTheTargetAndItsPolicies)
{
    auto relation = Mapper::CreatePolicyRecord(82);
    relation->parentUuid = UuidFromText(kPoliciesLab);
    // The data comes back as a general message type; the cast gives null for any other message,
    // and the assertion stops the test before it is used.
    auto empty = std::dynamic_pointer_cast<
        const Brix::Common::DataDefinition::Replication::ReplicationPolicyRelationData>(
        relation->GetObjectData());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->target_uuid().uuid(), kPoliciesLab);
    EXPECT_EQ(empty->policies_size(), 0);

    // The message is asked for again after these additions, so the second one must reflect the
    // record's current assignments.
    AddAssignment(*relation, 2, 1);
    AddAssignment(*relation, 8, 2);
    auto data = std::dynamic_pointer_cast<
        const Brix::Common::DataDefinition::Replication::ReplicationPolicyRelationData>(
        relation->GetObjectData());
    ASSERT_EQ(data->policies_size(), 2);
    // Index 1 is the second policy, id 8 at priority 2. The message names policies by uuid, not by
    // their numeric id.
    EXPECT_EQ(data->policies(1).policy_uuid().uuid(), PoliciesUuid(8));
    EXPECT_EQ(data->policies(1).policy_priority(), 2);
}

}  // namespace
}  // namespace Brix::Testing
