// The static-object handlers of the Replication module: the agents'
// GetStaticObjects and GetStaticObjectsData calls, answered from the cache of
// the static objects mapper, and the computer-connected log that every
// completed GetStaticObjects call queues.
#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <thread>

#include "database/etl/plugins/LogRecordHelpers.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/interfaces/ReplicationStaticObjectsMapper.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "network/replication/AgentHandler.h"
#include "network/replication/ReplicationModule.h"
#include "network/replication/ReplicationStatistics.h"
#include "network/replication/staticobjects/StaticObjectHandlers.h"

namespace Brix::Replication
{

namespace
{

namespace Rep = Brix::Common::Services::Replication;
using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Common::DataDefinition::Network::Connection;

constexpr std::int32_t kComputerConnectedEvent = 6;

// An empty peer gives the nil UUID. Malformed text makes string_generator throw, and as the call
// sits inside the load, that counts as a failed attempt.
boost::uuids::uuid PeerUuid(const std::string& peer)
{
    return peer.empty() ? boost::uuids::uuid{} : boost::uuids::string_generator()(peer);
}

// Runs the load of one handler in its attempts: each failed attempt but the
// last is logged at info level, the last at error level, and the response
// then answers INTERNAL_ERROR alone.
template <class Response>
void RunLoadAttempts(const char* handler, const char* what, const std::string& computer,
                     spdlog::logger& logger, Response& response, const std::function<void()>& load,
                     const std::function<void(std::chrono::milliseconds)>& pause)
{
    RunStaticObjectAttempts(
        load,
        [&](int attempt, const std::exception& error)
        {
            logger.info("{}: Failed to load {} for peer {} (retries = {}) with error: {}", handler, what,
                        computer, attempt, error.what());
        },
        [&](const std::exception& error)
        {
            logger.error("{}: Failed to load {} for peer {} with error: {}", handler, what, computer,
                         error.what());
            // Drops whatever a failed attempt had already written, so that no partial list or data
            // goes out beside the error status.
            response.Clear();
            response.mutable_status()->set_status(Rep::ResponseStatus::INTERNAL_ERROR);
        },
        pause);
}

}  // namespace

std::shared_ptr<Brix::Common::Database::IReplicationStaticObjectsMapper>
CReplicationModule::GetReplicationStaticObjectsMapper()
{
    return m_staticObjectsMapper;
}

// The first callback checks the request and fills the identity; the second uses the identity's
// uuid as the peer for loading, logging and the connected log. The response is built in place by
// the load, which may run several times.
void CReplicationModule::RpcGetStaticObjectsHandler(const UTCTime& received,
                                                    const Rep::GetStaticObjectsRequest& request,
                                                    const Connection& peer,
                                                    Rep::GetStaticObjectsResponse& response)
{
    constexpr const char* kName = "RpcGetStaticObjectsHandler";
    RunAgentHandler(
        *m_logger, kName, request, peer, response,
        [&](CDeviceIdentity& identity)
        { return CheckAgentRequest(kName, received, request, response, identity, true); },
        [&](const CDeviceIdentity& identity)
        {
            // The local shared pointer keeps the mapper alive through all attempts and the pauses
            // between them. A missing mapper throws here, outside RunLoadAttempts, so it is not
            // retried.
            const auto mapper = GetReplicationStaticObjectsMapper();
            if (!mapper)
                throw std::runtime_error("the static objects mapper is missing");
            const std::string& computer = identity.uuid;
            RunLoadAttempts(
                kName, "static objects list", computer, *m_logger, response,
                [&]
                {
                    // Each attempt starts from an empty response; otherwise objects listed before
                    // a failure would appear again after the retry.
                    response.Clear();
                    m_logger->debug("RpcGetStaticObjectsHandler: Loading static objects for peer {}",
                                    computer);
                    const auto objects = mapper->GetPeerObjects(PeerUuid(computer));
                    ListStaticObjects(*objects, request, response, *m_logger, computer);
                    // Set only after the list is complete, so an exception while loading or
                    // listing never leaves an OK status behind.
                    response.mutable_status()->set_status(Rep::ResponseStatus::OK);
                    response.mutable_status()->clear_extended_error_text();
                    // Comes after the list is built, so failed loads queue no log. The push is the
                    // last step of the enqueue and ProcessConnectionStatistics swallows standard
                    // exceptions, so such an error cannot trigger a retry that queues the log a
                    // second time.
                    EnqueueComputerConnectedLog(computer, peer);
                    m_statistics->ProcessConnectionStatistics();
                },
                m_attemptPause);
        });
}

// Follows the same path as the list handler but loads one object, named by its hash. It queues no
// computer-connected log and counts no connection, and it passes an extra callback that supplies
// the text for logging the response.
void CReplicationModule::RpcGetStaticObjectsDataHandler(const UTCTime& received,
                                                        const Rep::GetStaticObjectsDataRequest& request,
                                                        const Connection& peer,
                                                        Rep::GetStaticObjectsDataResponse& response)
{
    constexpr const char* kName = "RpcGetStaticObjectsDataHandler";
    RunAgentHandler(
        *m_logger, kName, request, peer, response,
        [&](CDeviceIdentity& identity)
        { return CheckAgentRequest(kName, received, request, response, identity, false); },
        [&](const CDeviceIdentity& identity)
        {
            const auto mapper = GetReplicationStaticObjectsMapper();
            if (!mapper)
                throw std::runtime_error("the static objects mapper is missing");
            const std::string& computer = identity.uuid;
            const std::string& hashText = request.static_object().hash_sha256();
            // Converted once, ahead of the attempts, so every retry looks for the same id. The
            // load receives both forms: the binary id and the text as the agent sent it.
            const std::string id = Brix::Common::Replication::CObjectHasher::HexToBinary(hashText);
            RunLoadAttempts(
                kName, "static object data", computer, *m_logger, response,
                [&] { LoadStaticObjectData(*mapper, id, hashText, computer, response, *m_logger); },
                m_attemptPause);
        },
        // The object's data never reaches the trace log.
        [](const Rep::GetStaticObjectsDataResponse& answered)
        { return GetStaticObjectsDataLogText(answered); });
}

// Runs on the thread of the agent call and only appends to m_pendingLogs; writing is left to the
// batch.
void CReplicationModule::EnqueueComputerConnectedLog(const std::string& computer, const Connection& peer)
{
    auto symbols = Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::MakeSymbolContainer();
    FillComputerConnectedSymbols(*symbols, m_peerId, computer, peer.host());
    // No publish request goes with the log: the next batch writes it and
    // answers nobody for it.
    auto metadata =
        Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::MakeLogMetadata(kComputerConnectedEvent);
    // Metadata and symbols are built before the lock is taken, so m_batchMutex is held just for
    // the append to the shared list.
    std::lock_guard lock(m_batchMutex);
    m_pendingLogs.push_back({metadata, symbols});
}

}  // namespace Brix::Replication
