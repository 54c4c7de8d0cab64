// Templates of the dynamic groups and templates store reach the replication
// cache, which reads them through the static groups mapper, and a simulated
// agent of the Replication module in a test kernel receives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <set>

#include "database/mappers/staticgroups/tests/GroupevalFixture.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/ScratchDatabase.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "kernel/testing/WaitUntil.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "network/replication/testing/SimulatedAgent.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper;

constexpr std::int32_t kTemplateType = 71;

class TemplateReplicationTest : public CGroupevalMapperTest
{
protected:
    void SetUp() override
    {
        CGroupevalMapperTest::SetUp();
        for (const char* table : {"tbl_log_queue", "tbl_replication_id_list", "tbl_replication_local_peer",
                                  "tbl_replication_log_filter"})
            ExecuteOn(s_db->Cs(), std::string("DELETE FROM ") + table);
    }
    void TearDown() override
    {
        m_endpoint.reset();
        m_kernel.reset();
        CGroupevalMapperTest::TearDown();
    }

    void StartKernel()
    {
        m_kernel = std::make_unique<CReplicationKernel>(s_db->Pool());
        m_kernel->prepareStaticObjects = [this](CReplicationStaticObjectsMapper& mapper)
        { mapper.SetLoader(std::static_pointer_cast<IGroupsReplicationLoader>(m_mapper)); };
        m_kernel->Start();
        m_changes->AddListener(m_kernel->staticObjects);
        m_endpoint = std::make_unique<CAgentEndpointServer>(m_kernel->resources.collection);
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
        std::set<std::string> uuids;
        for (const auto& [uuid, object] : agent.Held())
            if (object.type == kTemplateType)
                uuids.insert(boost::uuids::to_string(uuid));
        return uuids;
    }

    std::unique_ptr<CReplicationKernel> m_kernel;
    std::unique_ptr<CAgentEndpointServer> m_endpoint;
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
