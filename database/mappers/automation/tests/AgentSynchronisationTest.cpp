#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <set>
#include <string>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "database/automation/AutomationReplicationLoader.h"
#include "database/groups/GroupsReplicationLoader.h"
#include "database/mappers/automation/tests/ClientTaskSupport.h"
#include "network/replication/testing/AgentReplicationTest.h"
#include "network/replication/testing/SimulatedAgent.h"

// A simulated agent against the Replication module in a test kernel on the
// fixture's database, whose static objects cache reads groups and computers
// through the groups store and client tasks and their per-target triggers
// through the automation store: the agent of a computer receives the client
// task that a trigger aims at it, and loses it when the task is removed.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::IAutomationReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader;

constexpr std::int32_t kClientTaskType = 50;
constexpr std::int32_t kComputerRelationType = 53;

class CClientTaskAgentSynchronisationTest : public CAgentReplicationTest<CClientTaskTest>
{
protected:
    void StartKernel()
    {
        const auto groups = RegisterLoader<IGroupsReplicationLoader>(m_groups);
        const auto automation = RegisterLoader<IAutomationReplicationLoader>(m_mapper);
        CAgentReplicationTest::StartKernel(false,
                                           [groups, automation](StaticObjectsMapper& mapper)
                                           {
                                               groups(mapper);
                                               automation(mapper);
                                           });
    }
};

TEST_F(CClientTaskAgentSynchronisationTest, TheAgentGetsTheTaskItsComputerIsTargetedWith)
{
    const Identification task = CreateTask("Scan", Scan("/home"));
    WriteTrigger(task.uuid().uuid());
    CreateTask("Not for pc1", Scan("/other"));
    StartKernel();

    CSimulatedAgent agent(m_endpoint->AgentChannel(1), kAutomationPc1);
    ASSERT_TRUE(agent.Login());
    ASSERT_TRUE(agent.Synchronise().ok);
    EXPECT_EQ(HeldUuids(agent, kClientTaskType), (std::set<std::string>{task.uuid().uuid()}));
    ASSERT_EQ(HeldUuids(agent, kComputerRelationType).size(), 1u);
    Brix::Common::DataDefinition::Replication::ReplicationClientTaskData data;
    ASSERT_TRUE(
        data.ParseFromString(agent.Held().at(boost::uuids::string_generator()(task.uuid().uuid())).data));
    EXPECT_EQ(data.static_object_data().name(), "Scan");
    EXPECT_EQ(data.task_configuration().taskondemandscan().scantargets(0), "/home");

    // The removal reaches the cache through the change log when its work
    // commits; the next synchronisation drops the task and its trigger.
    m_audit.AddLog(0x7100000000004b0, task.uuid().uuid(), 0x71000000000044b, std::string());
    m_mapper->RemoveClientTask(m_audit, kAutomationAdmin, task);
    ASSERT_TRUE(agent.Synchronise().ok);
    EXPECT_TRUE(HeldUuids(agent, kClientTaskType).empty());
    EXPECT_TRUE(HeldUuids(agent, kComputerRelationType).empty());
}

}  // namespace
}  // namespace Brix::Testing
