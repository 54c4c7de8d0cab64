#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "DataDefinition/Replication/replicationlog_proto.pb.h"
#include "Services/Replication/rpc_get_static_objects.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.pb.h"
#include "Services/Replication/rpc_publish_log.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.pb.h"

namespace Brix::Testing
{

/// An agent as the server meets it over the agent endpoint, built from the
/// generated client stubs on a channel of its own: it enrols, logs in, asks
/// for the server's information, log filter and replication state, publishes
/// logs and keeps a copy of the static objects of its computer in step with
/// the server by their digests. Every call has its own deadline and waits
/// for the channel to be ready. Not thread-safe: one thread per agent.
class CSimulatedAgent
{
public:
    /// What the agent holds of one static object.
    struct HeldObject
    {
        std::int32_t type = 0;
        std::string hash;
        std::string data;
    };

    /// What one synchronisation did.
    struct Synchronisation
    {
        bool ok = false;
        std::size_t lists = 0;
        std::size_t listedHashes = 0;
        std::size_t fetched = 0;
        std::size_t refused = 0;
    };

    /// The agent of computer `computer` (UUID text) on `channel`.
    CSimulatedAgent(std::shared_ptr<grpc::Channel> channel, std::string computer,
                    std::chrono::seconds deadline = std::chrono::seconds(30));

    /// Enrols the computer and asks for a session token with its UUID as the
    /// authentication state; answers whether both succeeded.
    bool Login();

    Brix::Common::Services::ServerInfo::GetServerInfoResponse GetServerInfo();
    Brix::Common::Services::Replication::GetLogFilterResponse GetLogFilter();
    Brix::Common::Services::Replication::CheckReplicationConsistencyResponse CheckReplicationConsistency(
        std::int64_t expectedLastReplicationId);
    Brix::Common::Services::Replication::PublishLogResponse PublishLog(
        const std::vector<Brix::Common::DataDefinition::Replication::ReplicationLog>& logs);

    /// The GetStaticObjects request with the digest of every group.
    Brix::Common::Services::Replication::GetStaticObjectsRequest DigestRequest() const;
    /// One GetStaticObjects call with `request` under the agent's token.
    Brix::Common::Services::Replication::GetStaticObjectsResponse GetStaticObjects(
        Brix::Common::Services::Replication::GetStaticObjectsRequest request);
    /// One GetStaticObjectsData call for the object of identity hash `hash`.
    Brix::Common::Services::Replication::GetStaticObjectsDataResponse GetStaticObjectsData(
        const std::string& hash);

    /// One GetStaticObjects call with the digests of the objects held, then
    /// GetStaticObjectsData for every listed hash that the agent does not
    /// hold; held objects of a listed type whose hash is no longer listed
    /// are dropped.
    Synchronisation Synchronise();

    /// The digest of the held objects of `types` as 64 lower-case
    /// hexadecimal digits, computed as the server computes its own.
    std::string Digest(const std::set<std::int32_t>& types) const;

    /// The type groups for which the agent sends digests: every type that
    /// reaches agents, in one group each for its store.
    static const std::vector<std::set<std::int32_t>>& Groups();

    const std::map<boost::uuids::uuid, HeldObject>& Held() const { return m_held; }
    const std::string& Token() const { return m_token; }
    const std::string& Computer() const { return m_computer; }
    /// The answers of the GetStaticObjectsData calls of Synchronise that were refused.
    const std::vector<Brix::Common::Services::Replication::GetStaticObjectsDataResponse>& Refusals() const
    {
        return m_refusals;
    }
    /// The gRPC failures (not answers) seen so far.
    int TransportFailures() const { return m_transportFailures; }

private:
    /// One call of `method` on a stub of its own; answers whether gRPC
    /// delivered it, counting a failure.
    template <class Stub, class Request, class Response>
    bool Send(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
              const Request& request, Response& response);
    /// One call of `method` with `request` under the agent's token; a call
    /// that gRPC fails is answered INTERNAL_ERROR.
    template <class Stub, class Request, class Response>
    Response Ask(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
                 Request request);

    std::shared_ptr<grpc::Channel> m_channel;
    std::string m_computer;
    std::chrono::seconds m_deadline;
    std::string m_token;
    std::map<boost::uuids::uuid, HeldObject> m_held;
    std::vector<Brix::Common::Services::Replication::GetStaticObjectsDataResponse> m_refusals;
    int m_transportFailures = 0;
};

}  // namespace Brix::Testing
