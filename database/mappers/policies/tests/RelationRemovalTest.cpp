/*
 * Seven targets hold three policies in a scratch database, and the tests check what is left of
 * their relations once targets go. The fixture commits the relations first and attaches a spy
 * listener afterwards, so the spy's lists come from the actions under test. Removals enter through
 * the group mapper, through the change log, straight through the policies mapper's listener
 * methods, or through RemovePoliciesByUuids. The helpers then read committed rows and stored
 * target hashes, so a work has to be committed or rolled back before its outcome can be judged.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "database/dal/PolicyTargetsHash.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/ResultRows.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/testing/LocalizedCode.h"

// Targets that disappear leave every policy inside the remover's work, and
// RemovePoliciesByUuids takes all policies off listed targets: the relation
// row stays marked removed without assignment rows, and the target hashes of
// the policies follow at commit.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::PolicyRelationTarget;
using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener;
using Brix::Database::Common::DAL::OdbcOtl::StaticObjectChange;
using Brix::Database::Common::DAL::OdbcOtl::Server::ReadStoredTargetsHash;
namespace ChangeOperation = Brix::Database::Common::DAL::OdbcOtl::ChangeOperation;

// The numbers stay apart from 301 to 306, which a later test takes for its own groups, so the two
// sets of relations do not meet.
const std::string kDynamicGroup = PoliciesUuid(201);
const std::string kConsoleUser = PoliciesUuid(202);
const std::string kConsoleUserGroup = PoliciesUuid(203);

/// Records what the change log tells its listeners after the policies
/// mapper: the object types of each list it registers, and the single
/// changes of relation records.
class CChangeSpy : public IStaticObjectChangeListener
{
public:
    // Counts single relation changes and, when told to, fails the removal of a static group. The
    // exception passes back through the change log into the remover, whose work then rolls back.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t,
                        const std::string& objectUuid, const std::string&, std::int32_t, std::int64_t,
                        std::int64_t, const CDatabaseRecord&) override
    {
        // Relation types in these tests: 81 static group, 82 dynamic group, 83 computer, 84
        // console user, 85 console user group.
        if (objectType >= 81 && objectType <= 85)
            ++singleRelationChanges;
        if (refuseStaticGroupRemoval && objectType == 10)
        {
            // The lookup has to run in the remover's own work and before the throw: the removal is
            // not committed yet, and the rollback that follows undoes it.
            boost::uuids::uuid relation{};
            relationLiveWhenRefused = Brix::Database::Common::DAL::OdbcOtl::Server::GetRelationUuidByParent(
                work, Brix::Database::Common::DAL::OdbcOtl::BinaryToUuid(objectUuid), relation);
            throw std::runtime_error("refused by a later listener");
        }
    }
    void RegisterChanges(CTransactionWork&, const std::string&,
                         const std::vector<StaticObjectChange>& changes) override
    {
        // Lists of other object types are kept as well, so a reader has to pick out the relation
        // lists; RelationBatches does that.
        std::vector<std::int32_t> types;
        for (const StaticObjectChange& change : changes)
        {
            types.push_back(change.record.get().objectType);
            if (types.back() >= 81 && types.back() <= 85)
            {
                // A relation is logged as removed even where the change of its target was a
                // deletion, as it is for Lab in the mixed list below.
                EXPECT_EQ(change.operation, ChangeOperation::kRemoved);
            }
        }
        lists.push_back(types);
    }

    // One entry per RegisterChanges call, in call order, holding the object types of that call. It
    // grows until a test clears it.
    std::vector<std::vector<std::int32_t>> lists;
    int singleRelationChanges = 0;
    bool refuseStaticGroupRemoval = false;
    /// Whether the refused group still had a live relation in the remover's work.
    bool relationLiveWhenRefused = true;
};

// Keeps the stored relation records by target, so that a test can reach the uuid and guard of a
// relation it wants to reload or remove.
class CRelationRemovalTest : public CPoliciesMapperTest
{
protected:
    /// Office holds 1, 2, 3; Lab 2; pc1 1; pc3 3; the dynamic group, the
    /// console user and the console user group 1 each. Committed, so the
    /// target hashes are written.
    void SetUp() override
    {
        CPoliciesMapperTest::SetUp();
        // The policy rows come first, because the relations below refer to them by these numbers.
        AddPolicyRows({1, 2, 3});
        const auto work = NewWork();
        for (const auto& [type, target, policies] :
             std::vector<std::tuple<int, std::string, std::vector<int>>>{{81, kPoliciesOffice, {1, 2, 3}},
                                                                         {81, kPoliciesLab, {2}},
                                                                         {83, kPoliciesPc1, {1}},
                                                                         {83, kPoliciesPc3, {3}},
                                                                         {82, kDynamicGroup, {1}},
                                                                         {84, kConsoleUser, {1}},
                                                                         {85, kConsoleUserGroup, {1}}})
            m_relations[target] = StoreRelation(*work, type, target, policies);
        work->Commit();
        // The spy joins after the commit, which keeps the relations stored above out of its lists.
        // It also has to come behind the policies mapper among the listeners:
        // relationLiveWhenRefused shows the removal only if the mapper has already acted.
        m_spy = std::make_shared<CChangeSpy>();
        m_changes->AddListener(m_spy);
    }

    /// "<removed>|<assignment rows>" of the target's relation, committed;
    /// empty when it has none.
    static std::string RelationOf(const std::string& target)
    {
        // The left join keeps a relation that has no assignments, and counting a column of the
        // joined table gives 0 for it. A removed relation therefore reads "1|0", and a live one
        // with three policies "0|3". A second relation of the same target would add a row to the
        // text.
        return Committed(
            "SELECT R.removed, COUNT(A.policy_id) FROM tbl_policies_relations R LEFT JOIN "
            "tbl_policies_associations A ON A.relation_id = R.relation_id WHERE R.parent_uuid = " +
            Bytes(target) + " GROUP BY R.relation_id, R.removed");
    }

    /// The committed target hash of the policy is the digest of exactly
    /// these targets, NULL in the column for none.
    void ExpectTargets(int policyId, const std::vector<std::string>& targets)
    {
        SCOPED_TRACE("policy " + std::to_string(policyId));
        Brix::Common::Policies::UuidList uuids;
        for (const std::string& target : targets)
            uuids.push_back(UuidFromText(target));
        // An empty list is not hashed; the default value stands for a policy without targets.
        const Brix::Common::Policies::TargetsHash expected =
            uuids.empty() ? Brix::Common::Policies::TargetsHash{}
                          : Brix::Common::Policies::ComputeTargetsHash(uuids);
        EXPECT_EQ(ReadStoredTargetsHash(*NewWork(), policyId), expected);
        // The hash comparison alone does not tell a NULL column from a stored value that reads
        // back as the default hash, so the column is checked as well.
        const std::string column = Committed(
            "SELECT target_hash IS NULL FROM tbl_policies WHERE policy_id = " + std::to_string(policyId));
        EXPECT_EQ(column, uuids.empty() ? "1" : "0");
    }

    // The default guard of -1 accepts the relation whatever its current guard is; a test that
    // wants the guard checked passes one.
    static PolicyRelationTarget Target(int relationType, const std::string& target, std::int64_t guard = -1)
    {
        PolicyRelationTarget entry;
        entry.relationType = relationType;
        entry.targetUuid.set_uuid(target);
        entry.guard = guard;
        return entry;
    }

    /// The lists of relation changes the spy saw, by relation type.
    std::map<std::int32_t, std::vector<std::size_t>> RelationBatches() const
    {
        // Maps each relation type to the sizes of its lists, in the order they came: {81, {2}} is
        // one list with two static group relations. The first type decides whether a list counts,
        // so a mixed list that starts with 10 is left out although it holds 110 and 111 further
        // on. A mixed list must not start with a type above 80.
        std::map<std::int32_t, std::vector<std::size_t>> batches;
        for (const auto& types : m_spy->lists)
            if (!types.empty() && types.front() > 80)
            {
                for (const std::int32_t type : types)
                    EXPECT_EQ(type, types.front()) << "a batch holds one relation type";
                batches[types.front()].push_back(types.size());
            }
        return batches;
    }

    // Keyed by target uuid. A test that stores a relation again has to put the new record here, or
    // the guard it reads is stale.
    std::map<std::string, std::shared_ptr<Relation>> m_relations;
    std::shared_ptr<CChangeSpy> m_spy;
};

// Removes Office through the group mapper, without naming any relation: the policies mapper learns
// of the group and its computer from the change log.
TEST_F(CRelationRemovalTest, RemovingAStaticGroupTakesItsSubtreeOutOfEveryPolicyInTheGroupsStoreWork)
{
    // Checks the starting point, so that the shorter list at the end is known to come from the
    // removal.
    ExpectTargets(1, {kPoliciesOffice, kPoliciesPc1, kDynamicGroup, kConsoleUser, kConsoleUserGroup});

    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification office;
    office.mutable_uuid()->set_uuid(kPoliciesOffice);
    office.set_versionguard(-1);
    m_groups->RemoveStaticGroup(nullptr, kPoliciesAdmin, office);

    // The group and its computer pc1 lose their relations; Lab and pc3 keep theirs.
    EXPECT_EQ(RelationOf(kPoliciesOffice), "1|0");
    EXPECT_EQ(RelationOf(kPoliciesPc1), "1|0");
    EXPECT_EQ(RelationOf(kPoliciesLab), "0|1");
    EXPECT_EQ(RelationOf(kPoliciesPc3), "0|1");
    // The policies themselves stay live; just their relations to the removed targets go.
    EXPECT_EQ(Committed("SELECT policy_id, removed FROM tbl_policies ORDER BY policy_id"), "1|0;2|0;3|0");
    const boost::uuids::uuid admin = UuidFromText(kPoliciesAdmin);
    // One row is expected although SetUp stored this relation too: operation 3, under the user who
    // removed the group. The uuid is turned into hexadecimal text to match what HEX() returns.
    EXPECT_EQ(Committed("SELECT C.operation, HEX(C.user_uuid) FROM tbl_static_object_changes C JOIN "
                        "tbl_policies_relations R ON R.relation_uuid = C.object_uuid WHERE R.parent_uuid = " +
                        Bytes(kPoliciesOffice)),
              "3|" + HexText(std::string(admin.begin(), admin.end())));
    // Policy 1 drops from five targets to three, policy 2 from Office and Lab to Lab, and policy 3
    // from Office and pc3 to pc3.
    ExpectTargets(1, {kDynamicGroup, kConsoleUser, kConsoleUserGroup});
    ExpectTargets(2, {kPoliciesLab});
    ExpectTargets(3, {kPoliciesPc3});
}

// The spy fails after the policies mapper has done its part, so the relations are already off when
// the rollback starts.
TEST_F(CRelationRemovalTest, ARemovalThatTheRemoverRollsBackKeepsTheRelations)
{
    m_spy->refuseStaticGroupRemoval = true;
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification office;
    office.mutable_uuid()->set_uuid(kPoliciesOffice);
    office.set_versionguard(-1);
    // The listener's own message has to reach the caller unchanged.
    EXPECT_EQ(FailureText([&] { m_groups->RemoveStaticGroup(nullptr, kPoliciesAdmin, office); }),
              "refused by a later listener");

    // Taken off inside the remover's work, and back with its rollback.
    EXPECT_FALSE(m_spy->relationLiveWhenRefused);
    EXPECT_EQ(RelationOf(kPoliciesOffice), "0|3");
    EXPECT_EQ(RelationOf(kPoliciesPc1), "0|1");
    // The hashes follow at commit, so a work that rolls back leaves them as SetUp wrote them.
    ExpectTargets(1, {kPoliciesOffice, kPoliciesPc1, kDynamicGroup, kConsoleUser, kConsoleUserGroup});
    ExpectTargets(3, {kPoliciesOffice, kPoliciesPc3});
}

// Seven targets of five kinds go in one list. Object types 10, 11, 70, 110 and 111 lead to
// relation types 81, 83, 82, 84 and 85.
TEST_F(CRelationRemovalTest, AListOfRemovedTargetsIsWrittenOneBatchPerRelationType)
{
    struct Removed
    {
        int objectType;
        std::string uuid;
        std::int32_t operation;
    };
    // Removed and deleted are mixed on purpose: both mean that the target is gone, and they must
    // not split a batch, as Office and Lab show.
    const std::vector<Removed> removed{
        {10, kPoliciesOffice, ChangeOperation::kRemoved},   {10, kPoliciesLab, ChangeOperation::kDeleted},
        {11, kPoliciesPc1, ChangeOperation::kRemoved},      {11, kPoliciesPc2, ChangeOperation::kRemoved},
        {70, kDynamicGroup, ChangeOperation::kDeleted},     {110, kConsoleUser, ChangeOperation::kRemoved},
        {111, kConsoleUserGroup, ChangeOperation::kDeleted}};
    // The changes refer to the records instead of owning them, so the records must outlive the
    // list. Holding them by pointer keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<CDatabaseRecord>> records;
    std::vector<StaticObjectChange> changes;
    for (const Removed& entry : removed)
    {
        records.push_back(std::make_unique<CDatabaseRecord>(entry.objectType));
        records.back()->uuid = UuidFromText(entry.uuid);
        records.back()->removed = true;
    }
    for (std::size_t i = 0; i < removed.size(); ++i)
        changes.emplace_back(-1, removed[i].operation, *records[i]);

    const auto work = NewWork();
    // The list goes through the change log, so the policies mapper and the spy both receive it,
    // and the relation batches the mapper registers reach the spy too.
    m_changes->RegisterChanges(*work, kPoliciesAdmin, changes);
    work->Commit();

    // pc2 has no relation; both static groups share one batch.
    EXPECT_EQ(RelationBatches(), (std::map<std::int32_t, std::vector<std::size_t>>{
                                     {81, {2}}, {82, {1}}, {83, {1}}, {84, {1}}, {85, {1}}}));
    // Relations taken off by a list must not be reported one at a time as well.
    EXPECT_EQ(m_spy->singleRelationChanges, 0);
    for (const std::string& target :
         {kPoliciesOffice, kPoliciesLab, kPoliciesPc1, kDynamicGroup, kConsoleUser, kConsoleUserGroup})
        EXPECT_EQ(RelationOf(target), "1|0") << target;
    EXPECT_EQ(RelationOf(kPoliciesPc2), "");
    EXPECT_EQ(RelationOf(kPoliciesPc3), "0|1");
    // Policies 1 and 2 lose their last target, which turns the hash column to NULL; policy 3 keeps
    // pc3.
    ExpectTargets(1, {});
    ExpectTargets(2, {});
    ExpectTargets(3, {kPoliciesPc3});
}

// Compares the statement counts for one target and for six, so the test depends on how the counts
// grow and not on their absolute size.
TEST_F(CRelationRemovalTest, TheListPathReadsSetWiseWhateverTheNumberOfTargets)
{
    std::vector<std::string> groups;
    {
        const auto work = NewWork();
        for (int n = 301; n <= 306; ++n)
            StoreRelation(*work, 81, groups.emplace_back(PoliciesUuid(n)), {1, 2});
        work->Commit();
    }
    struct Counts
    {
        int selects = 0;
        int inserts = 0;
    };
    // What the session runs while the listener takes the first `count` of
    // the groups; the work then rolls back, so every round starts alike.
    const auto countsFor = [&](std::size_t count)
    {
        // The records live in this call, next to the changes that refer to them, and outlast the
        // mapper's use of the list.
        std::vector<std::unique_ptr<CDatabaseRecord>> records;
        std::vector<StaticObjectChange> changes;
        for (std::size_t i = 0; i < count; ++i)
        {
            records.push_back(std::make_unique<CDatabaseRecord>(10));
            records.back()->uuid = UuidFromText(groups[i]);
            changes.emplace_back(-1, ChangeOperation::kRemoved, *records.back());
        }
        const auto work = NewWork();
        const auto counter = [&](const std::string& name)
        {
            // Session status belongs to one connection, so it has to be read on the work's own.
            // Each row is a name and a value, hence column 1. SHOW STATUS has a counter of its own
            // and does not raise the two measured here.
            return std::stoi(
                ResultRows(work->GetConnection(), "SHOW SESSION STATUS LIKE '" + name + "'").at(0).at(1));
        };
        m_spy->singleRelationChanges = 0;
        const Counts before{counter("Com_select"), counter("Com_insert")};
        // Calls the mapper directly, which leaves out what the change log itself would run for the
        // group changes.
        m_mapper->RegisterChanges(*work, kPoliciesAdmin, changes);
        EXPECT_EQ(m_spy->singleRelationChanges, 0);
        return Counts{counter("Com_select") - before.selects, counter("Com_insert") - before.inserts};
    };
    const Counts one = countsFor(1);
    const Counts six = countsFor(6);
    // One insert per temporary table carries one key or six. The one SELECT that
    // comes with each further target is the existence check inside the
    // relation store routine; reading relation by relation would add at
    // least three more per target.
    EXPECT_EQ(six.inserts, one.inserts);
    // Six targets are five more than one, and each may add one SELECT. Reading relation by
    // relation would add at least 15 and break the limit.
    EXPECT_LE(six.selects - one.selects, 5);
}

TEST_F(CRelationRemovalTest, RemovePoliciesByUuidsRefusesAStaleGuardAndWritesNothing)
{
    // A store after the read makes the read guard stale.
    const std::int64_t stale = m_relations[kPoliciesPc1]->guard;
    {
        const auto work = NewWork();
        auto relation = Mapper::CreatePolicyRecord(83);
        ASSERT_TRUE(relation->Load(*work, m_relations[kPoliciesPc1]->uuid));
        // pc1 held just policy 1, so its relation stays live without assignments and reads "0|0"
        // from here on.
        relation->assignments.pop_back();
        relation->Store(*work, kPoliciesAdmin, -1);
        work->Commit();
        m_relations[kPoliciesPc1] = relation;
    }
    // The refusal below proves nothing unless the store really raised the guard.
    ASSERT_GT(m_relations[kPoliciesPc1]->guard, stale);

    try
    {
        // Office comes first with a guard that passes, and pc1 fails behind it. Office must still
        // read "0|3" afterwards, so one bad entry undoes the whole list.
        m_mapper->RemovePoliciesByUuids({Target(81, kPoliciesOffice), Target(83, kPoliciesPc1, stale)},
                                        kPoliciesAdmin);
        ADD_FAILURE() << "a stale guard was accepted";
    }
    catch (const Brix::Common::Database::CVersionConflictException& e)
    {
        // Finding the prefix at position 0 is a starts-with check; the rest of the message depends
        // on the object.
        EXPECT_EQ(std::string(e.what()).rfind("Store: Guard conflict on object (", 0), 0u) << e.what();
    }
    EXPECT_EQ(RelationOf(kPoliciesOffice), "0|3");
    // The missing assignment is the one popped above, not a trace of the refused call; the removed
    // flag is still 0.
    EXPECT_EQ(RelationOf(kPoliciesPc1), "0|0");

    // The current guard and -1 pass.
    m_mapper->RemovePoliciesByUuids(
        {Target(81, kPoliciesOffice), Target(83, kPoliciesPc1, m_relations[kPoliciesPc1]->guard)},
        kPoliciesAdmin);
    EXPECT_EQ(RelationOf(kPoliciesOffice), "1|0");
    EXPECT_EQ(RelationOf(kPoliciesPc1), "1|0");
    ExpectTargets(3, {kPoliciesPc3});
}

TEST_F(CRelationRemovalTest, ChangesThatKeepTheTargetOrConcernNoTargetChangeNothing)
{
    // Creating or modifying a group or computer keeps the target. Types 80, 50 and 81 are no
    // targets here, even when the operation is a removal.
    const struct
    {
        std::int32_t objectType;
        std::int32_t operation;
    } cases[] = {{10, ChangeOperation::kCreated},  {10, ChangeOperation::kModified},
                 {11, ChangeOperation::kModified}, {80, ChangeOperation::kRemoved},
                 {50, ChangeOperation::kDeleted},  {81, ChangeOperation::kRemoved}};
    const auto work = NewWork();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.objectType) + "/" + std::to_string(c.operation));
        for (const std::string& target : {kPoliciesOffice, kPoliciesPc1})
        {
            // The uuid is that of a target with a live relation under whichever type the case
            // names, so a mapper that went by the uuid alone would take policies off.
            CDatabaseRecord record(c.objectType);
            record.uuid = UuidFromText(target);
            m_mapper->RegisterChange(*work, c.objectType, -1, record.GetObjectUuid(), kPoliciesAdmin,
                                     c.operation, 1, 2, record);
            // The single change and the list are separate ways into the mapper, and both have to
            // ignore the case.
            m_mapper->RegisterChanges(*work, kPoliciesAdmin, {StaticObjectChange(1, c.operation, record)});
        }
    }
    work->Commit();
    EXPECT_EQ(RelationOf(kPoliciesOffice), "0|3");
    EXPECT_EQ(RelationOf(kPoliciesPc1), "0|1");
    EXPECT_TRUE(m_spy->lists.empty());
}

// The two ways into the mapper differ on a mismatch: a single change throws, a list passes over
// the relation.
TEST_F(CRelationRemovalTest, ARelationOfAnotherTypeFailsOneChangeAndIsLeftByAList)
{
    // The computer pc2 owns a relation typed for a static group.
    {
        const auto work = NewWork();
        StoreRelation(*work, 81, kPoliciesPc2, {2});
        work->Commit();
    }
    // Type 11 is a computer, for which the mapper looks for a relation of type 83; the one stored
    // above has type 81.
    CDatabaseRecord pc2(11);
    pc2.uuid = UuidFromText(kPoliciesPc2);
    const auto work = NewWork();
    EXPECT_EQ(FailureText(
                  [&]
                  {
                      m_mapper->RegisterChange(*work, 11, -1, pc2.GetObjectUuid(), kPoliciesAdmin,
                                               ChangeOperation::kRemoved, 1, 2, pc2);
                  }),
              "RemovePolicies: Specified policy relation was not found (0x400000007)");
    // Runs in the same work as the failed call and is then committed, so anything the failure had
    // written would show in the checks below.
    m_mapper->RegisterChanges(*work, kPoliciesAdmin, {StaticObjectChange(1, ChangeOperation::kRemoved, pc2)});
    work->Commit();
    EXPECT_EQ(RelationOf(kPoliciesPc2), "0|1");
    // Seven relations from SetUp and the one of pc2: neither call added a row.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies_relations"), "8");
}

TEST_F(CRelationRemovalTest, AListSkipsTargetsWithoutLiveRelationsAndStoresARepeatedOneTwice)
{
    // An empty list is accepted without an error.
    m_mapper->RemovePoliciesByUuids({}, kPoliciesAdmin);
    // Leaves Lab with a relation already marked removed, the second kind of target the list below
    // has to skip.
    m_mapper->RemovePoliciesByUuids({Target(81, kPoliciesLab)}, kPoliciesAdmin);
    // Drops the batch that removing Lab has just logged, so that the next call is judged alone.
    m_spy->lists.clear();

    m_mapper->RemovePoliciesByUuids({Target(83, kPoliciesPc2), Target(81, kPoliciesOffice),
                                     Target(81, kPoliciesLab), Target(81, kPoliciesOffice)},
                                    kPoliciesAdmin);
    // pc2 has no relation and Lab no live one, so both fall out. Office is named twice and is not
    // merged, which makes one batch of two.
    EXPECT_EQ(RelationBatches(), (std::map<std::int32_t, std::vector<std::size_t>>{{81, {2}}}));
    EXPECT_EQ(RelationOf(kPoliciesOffice), "1|0");
    EXPECT_EQ(RelationOf(kPoliciesLab), "1|0");
    EXPECT_EQ(RelationOf(kPoliciesPc2), "");
    // Policy 2 was on Office and Lab, and both are gone now.
    ExpectTargets(2, {});
}

}  // namespace
}  // namespace Brix::Testing
