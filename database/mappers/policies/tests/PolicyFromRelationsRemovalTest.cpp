#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/dal/PolicyTargetsHash.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"

// A removed policy taken out of the relations of its targets: a relation
// that held other policies keeps them with their priorities, one that held
// only this policy is removed, others stay as they were.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyTargetResolver;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetPolicyUpdateTargetsHashCallback;

class CPolicyFromRelationsRemovalTest : public CPoliciesMapperTest
{
protected:
    CTransactionWork& Work()
    {
        if (!m_work)
            m_work = std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(),
                                                        "CPolicyFromRelationsRemovalTest", m_changes.get(),
                                                        nullptr);
        return *m_work;
    }
    void TearDown() override
    {
        m_work.reset();
        CPoliciesMapperTest::TearDown();
    }

    /// A stored relation of the target holding the policies (ids; uuids from
    /// the ids) at priorities 1, 2, ...
    std::shared_ptr<CPolicyRelationBase> Relation(std::int32_t type, const std::string& target,
                                                  const std::vector<std::int32_t>& policies)
    {
        auto relation = Mapper::CreatePolicyRecord(type);
        relation->parentUuid = UuidFromText(target);
        relation->parentId = 3;
        std::int32_t priority = 1;
        for (const std::int32_t policy : policies)
        {
            auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
            assignment->policyId = policy;
            assignment->policyUuid = UuidFromText(PoliciesUuid(policy));
            assignment->priority = priority++;
            assignment->assignmentUuid = UuidFromText(PoliciesUuid(1000 + policy));
            relation->assignments.push_back(assignment);
        }
        relation->Store(Work(), kPoliciesAdmin, -1);
        return relation;
    }

    /// "removed|<policy id>:<priority> ..." of the relation as stored now.
    std::string State(const CPolicyRelationBase& relation)
    {
        auto loaded = Mapper::CreatePolicyRecord(relation.relationType);
        EXPECT_TRUE(loaded->Load(Work(), relation.uuid, true));
        std::string text = loaded->removed ? "removed|" : "live|";
        for (const auto& assignment : loaded->assignments)
            text += std::to_string(assignment->policyId) + ":" + std::to_string(assignment->priority) + " ";
        return text;
    }

    void RemoveFromRelations(const std::string& policy)
    {
        CPolicyTargetResolver(m_hierarchy, *m_hierarchy)
            .RemovePolicyFromRelations(Work(), kPoliciesAdmin, policy);
    }

    std::unique_ptr<CTransactionWork> m_work;
};

TEST_F(CPolicyFromRelationsRemovalTest, OtherAssignmentsKeepTheirPrioritiesAndASoleOneRemovesTheRelation)
{
    const auto office = Relation(81, kPoliciesOffice, {11, 12, 13});
    const auto pc = Relation(83, kPoliciesPc1, {12});
    const auto lab = Relation(81, kPoliciesLab, {11, 13});
    const auto user = Relation(84, kPoliciesReader, {13, 12});
    // The removal runs in a work of its own.
    Work().Commit();
    m_work.reset();

    // Upper case names the same policy.
    std::string policy = PoliciesUuid(12);
    std::transform(policy.begin(), policy.end(), policy.begin(), ::toupper);
    RemoveFromRelations(policy);

    EXPECT_EQ(State(*office), "live|11:1 13:3 ");
    EXPECT_EQ(State(*pc), "removed|");
    EXPECT_EQ(State(*lab), "live|11:1 13:2 ");
    EXPECT_EQ(State(*user), "live|13:1 ");
    // The policy's targets changed, so its hash is recomputed before commit.
    const auto& ids = GetPolicyUpdateTargetsHashCallback(Work())->GetPolicyIds();
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()), std::set<std::int32_t>{12});
}

TEST_F(CPolicyFromRelationsRemovalTest, APolicyWithoutRelationsChangesNothing)
{
    const auto office = Relation(81, kPoliciesOffice, {11});
    RemoveFromRelations(PoliciesUuid(99));
    EXPECT_EQ(State(*office), "live|11:1 ");
}

}  // namespace
}  // namespace Brix::Testing
