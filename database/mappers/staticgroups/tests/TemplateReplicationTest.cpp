// Templates of the dynamic groups and templates store reach the replication
// cache, which reads them through the static groups mapper, and a simulated
// agent of the Replication module in a test kernel receives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <set>

#include "database/mappers/staticgroups/tests/GroupevalFixture.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "kernel/testing/WaitUntil.h"
#include "network/replication/testing/AgentReplicationTest.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "network/replication/testing/SimulatedAgent.h"

namespace Brix::Testing
{
namespace
{

constexpr std::int32_t kTemplateType = 71;

class TemplateReplicationTest : public CAgentReplicationTest<CGroupevalMapperTest>
{
protected:
    void StartKernel()
    {
        CAgentReplicationTest::StartKernel(
            false, RegisterLoader<Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader>(m_mapper));
    }

    std::set<std::string> CachedTemplates() const
    {
        std::set<std::string> uuids;
        const auto records = m_kernel->staticObjects->GetAllObjects();
        for (const auto& record : *records)
            if (record->GetObjectType() == kTemplateType)
                uuids.insert(boost::uuids::to_string(record->GetObjectUuid()));
        return uuids;
    }
    static std::set<std::string> HeldTemplates(const CSimulatedAgent& agent)
    {
        return HeldUuids(agent, kTemplateType);
    }
};

TEST_F(TemplateReplicationTest, TheAgentReceivesStoredTemplatesAndOnesCreatedLater)
{
    const std::string first = CreateTemplate("Windows", Filter(1)).uuid().uuid();
    StartKernel();
    EXPECT_EQ(CachedTemplates(), (std::set<std::string>{first}));
    CSimulatedAgent agent(m_endpoint->AgentChannel(1), kPc1);
    ASSERT_TRUE(agent.Login());
    ASSERT_TRUE(agent.Synchronise().ok);
    EXPECT_EQ(HeldTemplates(agent), (std::set<std::string>{first}));

    // A template created while the module runs reaches the cache through the
    // change log, and the agent fetches it; a removed one leaves both.
    StaticObjectIdentification second;
    m_groupeval->CreateDynamicGroupTemplate(nullptr, kAdmin, Data("Linux"), Filter(2), TimeFilter(), second);
    ASSERT_TRUE(WaitUntil([&] { return CachedTemplates().size() == 2; }));
    const auto fetched = agent.Synchronise();
    ASSERT_TRUE(fetched.ok);
    EXPECT_EQ(fetched.fetched, 1u);
    EXPECT_EQ(HeldTemplates(agent), (std::set<std::string>{first, second.uuid().uuid()}));

    m_groupeval->RemoveDynamicGroupTemplate(nullptr, kAdmin, Current(first));
    ASSERT_TRUE(WaitUntil([&] { return CachedTemplates().size() == 1; }));
    ASSERT_TRUE(agent.Synchronise().ok);
    EXPECT_EQ(HeldTemplates(agent), (std::set<std::string>{second.uuid().uuid()}));
}

}  // namespace
}  // namespace Brix::Testing
