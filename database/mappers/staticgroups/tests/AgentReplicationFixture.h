#pragma once

// A test kernel with the Replication module over the fixture's database,
// whose static objects cache reads groups, computers and templates through
// the fixture's mapper, and an agent endpoint on it: the set-up that the
// agent tests of the static groups and of the templates share.

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/ScratchDatabase.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "network/replication/testing/SimulatedAgent.h"

namespace Brix::Testing
{

template <class Fixture>
class CAgentReplicationTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        for (const char* table : {"tbl_log_queue", "tbl_replication_id_list", "tbl_replication_local_peer",
                                  "tbl_replication_log_filter"})
            ExecuteOn(Fixture::s_db->Cs(), std::string("DELETE FROM ") + table);
    }
    void TearDown() override
    {
        m_endpoint.reset();
        m_kernel.reset();
        Fixture::TearDown();
    }

    /// Starts the module, whose cache is rebuilt from the mapper's loaders,
    /// and lets later changes of the mapper's change log reach the cache.
    /// With `allTypes` the cache keeps computers too, which never reach
    /// agents.
    void StartKernel(bool allTypes)
    {
        using Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader;
        using Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper;
        m_kernel = std::make_unique<CReplicationKernel>(Fixture::s_db->Pool());
        m_kernel->prepareStaticObjects = [this, allTypes](CReplicationStaticObjectsMapper& mapper)
        {
            mapper.SetLoader(std::static_pointer_cast<IGroupsReplicationLoader>(Fixture::m_mapper));
            if (allTypes)
                mapper.ReplicateAllTypes();
        };
        m_kernel->Start();
        Fixture::m_changes->AddListener(m_kernel->staticObjects);
        m_endpoint = std::make_unique<CAgentEndpointServer>(m_kernel->resources.collection);
    }

    /// The uuids of the objects of the type that the agent holds.
    static std::set<std::string> HeldUuids(const CSimulatedAgent& agent, std::int32_t type)
    {
        std::set<std::string> uuids;
        for (const auto& [uuid, object] : agent.Held())
            if (object.type == type)
                uuids.insert(boost::uuids::to_string(uuid));
        return uuids;
    }

    std::unique_ptr<CReplicationKernel> m_kernel;
    std::unique_ptr<CAgentEndpointServer> m_endpoint;
};

}  // namespace Brix::Testing
