/*
 * Stores relations through the fixture's helpers, reads them back in bulk or one by one, and
 * compares the two. The first two tests stay inside one open work, so what they store is read back
 * on the same connection without a commit. The batch test commits its starting rows through a
 * separate work, loads them into the shared work, queues new, changed, removed and repeated
 * relations, and sends them together. It then checks the rows, the policies handed to the
 * target-hash callback and the change log, all through that same work.
 */
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/dal/PolicyTargetsHash.h"
#include "database/mappers/PendingNotification.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/ResultRows.h"
#include "database/testing/UuidLiteral.h"

// Relations many at a time: LoadAll fills them as single loads do, and the
// record batch of relations stores them in one go with the effect of single
// stores.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CPendingNotification;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetPolicyUpdateTargetsHashCallback;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetRelationUuidByParent;
using Ids = std::vector<std::int32_t>;

std::string Text(const boost::uuids::uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

/// Everything a load fills, as one text.
std::string Filled(const CPolicyRelationBase& relation)
{
    // Assignments are written in the order the record holds them, so two texts are equal only if
    // the order agrees too. A fresh record shows id -1 and guard -1, which makes an unfilled
    // relation easy to tell from a loaded one.
    std::string text = Text(relation.uuid) + " id " + std::to_string(relation.id) + " type " +
                       std::to_string(relation.relationType) + " parent " +
                       std::to_string(relation.parentId) + "/" + Text(relation.parentUuid) +
                       (relation.removed ? " removed" : "") + " guard " + std::to_string(relation.guard) +
                       " version " + std::to_string(relation.objectVersion) + " |";
    for (const auto& assignment : relation.assignments)
        text += " " + std::to_string(assignment->policyId) + "@" + std::to_string(assignment->priority) +
                "/" + Text(assignment->assignmentUuid);
    text += " | loaded";
    // The loaded list is what a later store compares against, so a bulk load that filled only the
    // assignments would show up here.
    for (const auto& assignment : relation.loadedAssignments)
        text += " " + std::to_string(assignment.policyId) + "@" + std::to_string(assignment.priority);
    return text;
}

class CPolicyRelationSetsTest : public CPoliciesMapperTest
{
protected:
    void TearDown() override
    {
        // The work goes before the base fixture is torn down. Left to the destructor, it would
        // outlive everything the base TearDown releases.
        m_work.reset();
        CPoliciesMapperTest::TearDown();
    }
    // Opened on first use, so a test can commit its setup through another work first. Later calls
    // return the same work, whose own uncommitted rows stay visible to it.
    Work& W()
    {
        if (!m_work)
            m_work = NewWork();
        return *m_work;
    }

    // Reads the row into a new record, leaving the given one as it was. A failed load is recorded
    // as a failure but does not stop the test, and the caller then gets an unfilled record.
    std::shared_ptr<Relation> Reloaded(const Relation& relation)
    {
        auto loaded = Mapper::CreatePolicyRecord(relation.relationType);
        EXPECT_TRUE(loaded->Load(W(), relation.uuid, true));
        return loaded;
    }

    /// "<policy id>@<priority>" of the relation's assignment rows, by priority.
    std::string AssignmentRows(const Relation& relation)
    {
        std::string text;
        for (const auto& assignment : LoadAssociations(W(), relation))
            text += std::to_string(assignment->policyId) + "@" + std::to_string(assignment->priority) + " ";
        return text;
    }

    /// The last change-log operation of the object, as the work sees it.
    std::string Operation(const boost::uuids::uuid& object)
    {
        return RowsText(ResultRows(
            W().GetConnection(),
            "SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(Text(object))));
    }

    std::unique_ptr<Work> m_work;
};

TEST_F(CPolicyRelationSetsTest, LoadAllFillsEachRelationAsASingleLoadDoes)
{
    // Priorities stored out of order; pc1 without policies; pc3 removed.
    auto office = Mapper::CreatePolicyRecord(81);
    office->parentUuid = UuidFromText(kPoliciesOffice);
    office->parentId = 3;
    // Added as priorities 3, 1, 2, so a load that kept insertion order would put policy 30 first;
    // the check below expects policy 10.
    AddAssignment(*office, 30, 3, 2000);
    AddAssignment(*office, 10, 1, 2000);
    AddAssignment(*office, 20, 2, 2000);
    office->Store(W(), kPoliciesAdmin, -1);
    const auto pc1 = StoreRelation(W(), 83, kPoliciesPc1, {});
    auto pc3 = StoreRelation(W(), 83, kPoliciesPc3, {4});
    // The record is loaded before it is marked, so its removal is stored from a record that knows
    // its assignments.
    pc3 = Reloaded(*pc3);
    pc3->removed = true;
    pc3->Store(W(), kPoliciesAdmin, -1);

    Relation::RelationsByUuid relations;
    // The records start blank apart from their type; the uuid to load is known only from the map
    // key.
    for (const auto& stored : {office, pc1, pc3})
        relations[Text(stored->uuid)] = Mapper::CreatePolicyRecord(stored->relationType);
    Relation::LoadAll(W(), relations);
    // The single loads run on the same work as LoadAll, so both see the same rows and any
    // difference comes from the way of loading.
    for (const auto& stored : {office, pc1, pc3})
        EXPECT_EQ(Filled(*relations.at(Text(stored->uuid))), Filled(*Reloaded(*stored)));
    const auto& loaded = *relations.at(Text(office->uuid));
    EXPECT_EQ(loaded.assignments.at(0)->policyId, 10);
    EXPECT_EQ(loaded.loadedAssignments.size(), 3u);
    EXPECT_GE(loaded.guard, 0);
}

TEST_F(CPolicyRelationSetsTest, LoadAllLeavesARelationWithoutARowOfItsTypeUnfilled)
{
    const auto office = StoreRelation(W(), 81, kPoliciesOffice, {1});
    // The first key has a row, but of type 81 while the record asks for 82; the second has no row
    // at all. Both must end the same way, without an error.
    Relation::RelationsByUuid relations{{Text(office->uuid), Mapper::CreatePolicyRecord(82)},
                                        {PoliciesUuid(777), Mapper::CreatePolicyRecord(81)}};
    Relation::LoadAll(W(), relations);
    for (const auto& [key, relation] : relations)
    {
        SCOPED_TRACE(key);
        EXPECT_TRUE(relation->uuid.is_nil());
        EXPECT_EQ(relation->id, -1);
        EXPECT_EQ(relation->guard, -1);
        EXPECT_TRUE(relation->assignments.empty());
    }
    // An empty map is accepted and must not throw.
    Relation::RelationsByUuid none;
    Relation::LoadAll(W(), none);
}

TEST_F(CPolicyRelationSetsTest, TheRecordBatchStoresManyRelationsAsSingleStoresWould)
{
    // Twelve new relations cross a round trip of ten rows; a loaded one
    // changes its policies; one is removed; one is queued twice and keeps the
    // assignments of its last copy.
    std::vector<std::shared_ptr<Relation>> created;
    // Parents 400 to 411 each get a policy of their own, 100 to 111, at priority 1 and share
    // policy 7 at priority 2. Rows attached to the wrong relation would show in the first number.
    for (int n = 0; n < 12; ++n)
    {
        auto relation = Mapper::CreatePolicyRecord(81);
        relation->parentUuid = UuidFromText(PoliciesUuid(400 + n));
        AddAssignment(*relation, 100 + n, 1, 2000);
        AddAssignment(*relation, 7, 2, 2000);
        created.push_back(relation);
    }
    std::shared_ptr<Relation> changed, removed, twice;
    {
        // Committed and released before the shared work is first opened, so the loads below start
        // from stored rows.
        const auto setup = NewWork();
        changed = StoreRelation(*setup, 81, kPoliciesOffice, {1, 2});
        removed = StoreRelation(*setup, 81, kPoliciesLab, {3, 4});
        twice = StoreRelation(*setup, 81, kPoliciesAll, {5});
        setup->Commit();
    }
    changed = Reloaded(*changed);
    removed = Reloaded(*removed);
    twice = Reloaded(*twice);

    // Only the current list is emptied; the loaded one still holds 1 and 2. Against the new 2 and
    // 6 that leaves 1 as lost and 6 as gained, while 2 merely moves from priority 2 to 1.
    changed->assignments.clear();
    AddAssignment(*changed, 2, 1, 2000);
    AddAssignment(*changed, 6, 2, 2000);
    removed->removed = true;
    CPendingNotification notification(W(), kPoliciesAdmin);
    for (const auto& relation : created)
        notification.Add<Relation>(*relation, -1);
    notification.Add<Relation>(*changed, changed->guard);
    notification.Add<Relation>(*removed, -1);
    notification.Add<Relation>(*twice, -1);
    // The same record is altered after its first Add and queued again. Policy 5 comes from the
    // loaded state and 8 from the last copy, so both must reach the callback although only 8 keeps
    // a row.
    twice->assignments.clear();
    AddAssignment(*twice, 8, 1, 2000);
    notification.Add<Relation>(*twice, -1);
    notification.Send();
    // Sixteen calls of Add, twelve new and four for the existing relations, make a single batch.
    EXPECT_EQ(notification.BatchCount(), 1u);

    for (int n = 0; n < 12; ++n)
    {
        boost::uuids::uuid found{};
        // The new relations are looked up by parent, which also proves that each was stored under
        // its own target. A missing one ends the test, since nothing could be loaded for it.
        ASSERT_TRUE(GetRelationUuidByParent(W(), PoliciesUuid(400 + n), found)) << n;
        auto relation = Mapper::CreatePolicyRecord(81);
        ASSERT_TRUE(relation->Load(W(), found));
        EXPECT_GE(relation->id, 0);
        EXPECT_EQ(AssignmentRows(*relation), std::to_string(100 + n) + "@1 7@2 ") << n;
    }
    EXPECT_EQ(AssignmentRows(*changed), "2@1 6@2 ");
    EXPECT_EQ(AssignmentRows(*removed), "");
    EXPECT_TRUE(Reloaded(*removed)->removed);
    EXPECT_EQ(AssignmentRows(*twice), "8@1 ");

    // New relations hand all their policies, the changed one 1 and 6, the
    // removed one 3 and 4, the repeated one 5 and 8.
    const auto& ids = GetPolicyUpdateTargetsHashCallback(W())->GetPolicyIds();
    // Policy 7 belongs to all twelve new relations; the set drops such repeats and the order.
    // Policy 2 is missing from the expected ids because it kept its target.
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()),
              (std::set<std::int32_t>{1, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                                      110, 111}));
    boost::uuids::uuid first{};
    ASSERT_TRUE(GetRelationUuidByParent(W(), PoliciesUuid(400), first));
    // The log tells the three cases apart: 1 for a new relation, 2 for a changed one and 3 for a
    // removed one.
    EXPECT_EQ(Operation(first), "1");
    EXPECT_EQ(Operation(changed->uuid), "2");
    EXPECT_EQ(Operation(removed->uuid), "3");
}

}  // namespace
}  // namespace Brix::Testing
