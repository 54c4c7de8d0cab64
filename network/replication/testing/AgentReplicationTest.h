#pragma once

// A test kernel with the Replication module over a store fixture's database,
// whose static objects cache reads through the loaders the test registers,
// and an agent endpoint on it: the set-up that the agent tests of the stores
// share. The fixture gives `s_db` (a pooled scratch database) and `m_changes`
// (the change log its mappers write to).

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <functional>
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

/// Registers `store` with the static objects mapper as its loader of the
/// kind `Loader`.
template <class Loader, class Store>
std::function<void(Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper&)>
RegisterLoader(std::shared_ptr<Store> store)
{
    return [store](Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper& mapper)
    { mapper.SetLoader(std::static_pointer_cast<Loader>(store)); };
}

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

    using StaticObjectsMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper;

    /// Starts the module, whose cache is rebuilt from the loaders that
    /// `registerLoaders` sets, and lets later changes of the fixture's change
    /// log reach the cache. With `allTypes` the cache keeps computers too,
    /// which never reach agents.
    void StartKernel(bool allTypes, const std::function<void(StaticObjectsMapper&)>& registerLoaders)
    {
        m_kernel = std::make_unique<CReplicationKernel>(Fixture::s_db->Pool());
        m_kernel->prepareStaticObjects = [allTypes, registerLoaders](StaticObjectsMapper& mapper)
        {
            registerLoaders(mapper);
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
