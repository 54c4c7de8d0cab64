#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <set>
#include <string>

#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "network/replication/testing/AgentReplicationTest.h"
#include "network/replication/testing/SimulatedAgent.h"

// A simulated agent against the Replication module in a test kernel on the
// fixture's database, whose static objects cache reads groups and computers
// through the groups store and policies and their relations through the
// policies mapper: the agent of a computer receives the policies of its
// group, and after the group's policies are taken off a second
// synchronisation drops them.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::IPoliciesReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationToStaticGroup;
using Brix::Database::Common::DAL::OdbcOtl::Server::GenerateRandomUuid;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetRelationUuidByParent;

constexpr std::int32_t kPolicyType = 80;
constexpr std::int32_t kStaticGroupRelationType = 81;

class CPolicyAgentSynchronisationTest : public CAgentReplicationTest<CPoliciesMapperTest>
{
protected:
    void StartKernel()
    {
        const auto groups = RegisterLoader<IGroupsReplicationLoader>(m_groups);
        const auto policies = RegisterLoader<IPoliciesReplicationLoader>(m_mapper);
        CAgentReplicationTest::StartKernel(true,
                                           [groups, policies](StaticObjectsMapper& mapper)
                                           {
                                               groups(mapper);
                                               policies(mapper);
                                           });
    }

    /// Assigns the policies, in order, to the group through its relation
    /// record (a new relation when the group has none yet); answers the
    /// relation's uuid text.
    std::string AssignToGroup(const std::string& group, std::int32_t groupId,
                              const std::vector<std::string>& policies)
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "CPolicyAgentSynchronisationTest",
                              m_changes.get(), nullptr);
        CPolicyRelationToStaticGroup relation;
        boost::uuids::uuid existing{};
        if (GetRelationUuidByParent(work, group, existing))
        {
            EXPECT_TRUE(relation.Load(work, existing));
        }
        relation.parentUuid = UuidFromText(group);
        relation.parentId = groupId;
        relation.assignments.clear();
        for (const std::string& policy : policies)
        {
            auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
            assignment->policyId = std::stoi(
                Committed("SELECT policy_id FROM tbl_policies WHERE policy_uuid = " + Bytes(policy)));
            assignment->policyUuid = UuidFromText(policy);
            assignment->priority = static_cast<std::int32_t>(relation.assignments.size()) + 1;
            assignment->assignmentUuid = GenerateRandomUuid();
            relation.assignments.push_back(assignment);
        }
        relation.Store(work, kPoliciesAdmin, -1);
        work.Commit();
        return boost::uuids::to_string(relation.uuid);
    }

    /// The policies the relation the agent holds lists, in order.
    static std::vector<std::string> HeldRelationPolicies(const CSimulatedAgent& agent,
                                                         const std::string& relation)
    {
        const auto found = agent.Held().find(UuidFromText(relation));
        if (found == agent.Held().end())
            return {"not held"};
        Brix::Common::DataDefinition::Replication::ReplicationPolicyRelationData data;
        EXPECT_TRUE(data.ParseFromString(found->second.data));
        std::vector<std::string> policies;
        for (const auto& policy : data.policies())
            policies.push_back(policy.policy_uuid().uuid());
        return policies;
    }
};

TEST_F(CPolicyAgentSynchronisationTest, TheAgentGetsItsGroupsPoliciesAndDropsThemAfterAnUnassignment)
{
    const std::string first = StorePolicyRecord("First", "", "firewall", R"({"first":1})");
    const std::string second = StorePolicyRecord("Second", "", "firewall", R"({"second":2})");
    const std::string labOnly = StorePolicyRecord("Lab only", "", "firewall", R"({"lab":3})");
    const std::string office = AssignToGroup(kPoliciesOffice, 3, {second, first});
    const std::string lab = AssignToGroup(kPoliciesLab, 4, {labOnly});
    StartKernel();

    // The agent of a computer in Office gets Office's relation and its
    // policies, not those of the Lab next door.
    CSimulatedAgent agent(m_endpoint->AgentChannel(1), kPoliciesPc1);
    ASSERT_TRUE(agent.Login());
    ASSERT_TRUE(agent.Synchronise().ok);
    EXPECT_EQ(HeldUuids(agent, kPolicyType), (std::set<std::string>{first, second}));
    EXPECT_EQ(HeldUuids(agent, kStaticGroupRelationType), (std::set<std::string>{office}));
    EXPECT_EQ(HeldRelationPolicies(agent, office), (std::vector<std::string>{second, first}));
    Brix::Common::DataDefinition::Replication::ReplicationPolicyData policy;
    ASSERT_TRUE(policy.ParseFromString(agent.Held().at(UuidFromText(first)).data));
    EXPECT_EQ(policy.static_object_data().name(), "First");
    EXPECT_EQ(policy.policy_data().data(), R"({"first":1})");

    // Taking the policies off the group reaches the cache through the change
    // log when the work commits; the agent's next synchronisation drops them.
    AssignToGroup(kPoliciesOffice, 3, {});
    const auto again = agent.Synchronise();
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(HeldUuids(agent, kPolicyType).empty());
    EXPECT_TRUE(HeldRelationPolicies(agent, office).empty() ||
                HeldRelationPolicies(agent, office) == std::vector<std::string>{"not held"});
    EXPECT_EQ(HeldUuids(agent, kStaticGroupRelationType).count(lab), 0u);
}

}  // namespace
}  // namespace Brix::Testing
