/*
 * Acts as one agent towards the server through generated gRPC stubs. Login must come first: it
 * obtains the session token, which Ask then writes into each later request before Send makes the
 * call. A call that gRPC fails reaches the caller as an INTERNAL_ERROR answer, so the status in
 * the response is enough to check. Synchronise drives the static-object calls: it sends digests
 * computed from m_held, drops what the server no longer lists and fetches what is new, so the next
 * digests can match unless a fetch was refused.
 */
#include "network/replication/testing/SimulatedAgent.h"

#include <grpcpp/client_context.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"

namespace Brix::Testing
{

namespace
{
namespace Auth = Brix::Common::Services::Authentication;
namespace Rep = Brix::Common::Services::Replication;
namespace Info = Brix::Common::Services::ServerInfo;
}  // namespace

CSimulatedAgent::CSimulatedAgent(std::shared_ptr<grpc::Channel> channel, std::string computer,
                                 std::chrono::seconds deadline)
    : m_channel(std::move(channel)), m_computer(std::move(computer)), m_deadline(deadline)
{
}

// The result speaks for transport alone: a refusal that the server writes into the response body
// arrives with an OK gRPC status, so it returns true and is not counted. Login therefore checks
// result_type as well.
template <class Stub, class Request, class Response>
bool CSimulatedAgent::Send(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
                           const Request& request, Response& response)
{
    // A context serves one call only and its deadline is a point in time, so both are made anew
    // for each call.
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + m_deadline);
    // Without this, a call on a channel that cannot connect yet could fail at once; now it waits,
    // but no longer than the deadline.
    context.set_wait_for_ready(true);
    Stub stub(m_channel);
    const grpc::Status status = (stub.*method)(&context, request, &response);
    if (!status.ok())
        ++m_transportFailures;
    return status.ok();
}

bool CSimulatedAgent::Login()
{
    // Enrolment goes first because the login side issues tokens only for devices already enrolled.
    Auth::RPCEnrollmentRequest enrolment;
    auto* entity = enrolment.mutable_request()->mutable_credential()->mutable_entity_id();
    entity->set_type(Auth::DEVICE);
    entity->mutable_uuid()->set_uuid(m_computer);
    Auth::RPCEnrollmentResponse enrolled;
    if (!Send(&Auth::EnrollmentService::Stub::EnrollEntity, enrolment, enrolled) ||
        enrolled.result_type() != Auth::SUCCESS)
        return false;

    Auth::RPCGetSessionTokenRequest request;
    request.mutable_authentication_result()->set_result_type(Auth::SUCCESS);
    request.mutable_authentication_result()->mutable_success_result()->set_state(m_computer);
    Auth::RPCGetSessionTokenResponse response;
    if (!Send(&Auth::AuthenticationService::Stub::GetSessionToken, request, response) ||
        response.result_type() != Auth::SUCCESS)
        return false;
    // An earlier failure returns before this line, so a token from a previous login stays in
    // place.
    m_token = response.success_response().session_token().token_value();
    return !m_token.empty();
}

template <class Stub, class Request, class Response>
Response CSimulatedAgent::Ask(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
                              Request request)
{
    // The request is a copy, so stamping the token leaves the caller's object untouched.
    request.mutable_session_token()->set_token_value(m_token);
    Response response;
    if (!Send(method, request, response))
        response.mutable_status()->set_status(Rep::ResponseStatus::INTERNAL_ERROR);
    return response;
}

Info::GetServerInfoResponse CSimulatedAgent::GetServerInfo()
{
    return Ask(&Info::GetServerInfo::Stub::GetServerInfo, Info::GetServerInfoRequest());
}

Rep::GetLogFilterResponse CSimulatedAgent::GetLogFilter()
{
    return Ask(&Rep::PublishLog::Stub::GetLogFilter, Rep::GetLogFilterRequest());
}

Rep::CheckReplicationConsistencyResponse CSimulatedAgent::CheckReplicationConsistency(
    std::int64_t expectedLastReplicationId)
{
    Rep::CheckReplicationConsistencyRequest request;
    request.set_expectedlastreplicationid(expectedLastReplicationId);
    return Ask(&Rep::PublishLog::Stub::CheckReplicationConsistency, request);
}

Rep::PublishLogResponse CSimulatedAgent::PublishLog(
    const std::vector<Brix::Common::DataDefinition::Replication::ReplicationLog>& logs)
{
    Rep::PublishLogRequest request;
    for (const auto& log : logs)
        *request.add_logs() = log;
    return Ask(&Rep::PublishLog::Stub::PublishLog, std::move(request));
}

const std::vector<std::set<std::int32_t>>& CSimulatedAgent::Groups()
{
    static const std::vector<std::set<std::int32_t>> groups = {{10, 70}, {30, 32},         {50, 51, 52, 53},
                                                               {71},     {80, 81, 82, 83}, {110}};
    return groups;
}

std::string CSimulatedAgent::Digest(const std::set<std::int32_t>& types) const
{
    // The server digests, per object in UUID order, the UUID text and the
    // object's hash text, all in one SHA-256.
    std::string text;
    // m_held is ordered by UUID, which gives the order the digest needs; the same objects in
    // another order would hash differently.
    for (const auto& [uuid, object] : m_held)
        if (types.count(object.type) != 0)
            text += boost::uuids::to_string(uuid) + object.hash;
    return Brix::Common::Replication::CObjectHasher::ComputeSHA256Hex(text);
}

Rep::GetStaticObjectsRequest CSimulatedAgent::DigestRequest() const
{
    Rep::GetStaticObjectsRequest request;
    for (const auto& types : Groups())
    {
        // Groups of which nothing is held are sent too, so the server can compare them and list
        // what the agent lacks.
        auto& group = *request.add_static_object_group();
        for (const auto type : types)
            group.add_object_types(type);
        group.mutable_group_hash()->set_hash_sha256(Digest(types));
    }
    return request;
}

Rep::GetStaticObjectsResponse CSimulatedAgent::GetStaticObjects(Rep::GetStaticObjectsRequest request)
{
    return Ask(&Rep::GetStaticObjects::Stub::GetStaticObjects, std::move(request));
}

Rep::GetStaticObjectsDataResponse CSimulatedAgent::GetStaticObjectsData(const std::string& hash)
{
    Rep::GetStaticObjectsDataRequest request;
    request.mutable_static_object()->set_hash_sha256(hash);
    return Ask(&Rep::GetStaticObjectsData::Stub::GetStaticObjectsData, std::move(request));
}

CSimulatedAgent::Synchronisation CSimulatedAgent::Synchronise()
{
    Synchronisation result;
    const auto listed = GetStaticObjects(DigestRequest());
    // A failed listing leaves m_held as it was and reports ok as false with zero counts.
    if (listed.status().status() != Rep::ResponseStatus::OK)
        return result;
    result.ok = true;
    result.lists = static_cast<std::size_t>(listed.static_objects_size());
    for (const auto& list : listed.static_objects())
    {
        const std::set<std::int32_t> types(list.object_types().begin(), list.object_types().end());
        // The set removes duplicates, while listedHashes counts the entries as sent; a hash listed
        // twice would be fetched once.
        std::set<std::string> hashes;
        for (const auto& id : list.static_object_hash())
            hashes.insert(id.hash_sha256());
        result.listedHashes += static_cast<std::size_t>(list.static_object_hash_size());
        std::set<std::string> held;
        // Only types named by this list are pruned; other held objects stay. With an object of
        // type 80 and hash h1 held, and a list of types 80 to 83 naming only h2, h1 is erased here
        // and h2 is fetched below.
        for (auto it = m_held.begin(); it != m_held.end();)
        {
            if (types.count(it->second.type) != 0 && hashes.count(it->second.hash) == 0)
                it = m_held.erase(it);
            else
                held.insert((it++)->second.hash);
        }
        for (const auto& hash : hashes)
        {
            if (held.count(hash) != 0)
                continue;
            const auto data = GetStaticObjectsData(hash);
            if (data.status().status() != Rep::ResponseStatus::OK)
            {
                // A refusal does not clear ok, which speaks for the listing; the object stays
                // absent, so the next digest leaves it out too.
                ++result.refused;
                m_refusals.push_back(data);
                continue;
            }
            const auto& object = data.static_object_data();
            // Indexing by UUID replaces an older copy of the same object instead of adding a
            // second; text that is no UUID makes the generator throw.
            HeldObject& entry = m_held[boost::uuids::string_generator()(object.object_id().uuid().uuid())];
            entry.type = object.object_replication_data().object_type();
            entry.hash = object.object_replication_data().hash();
            entry.data = object.object_data();
            ++result.fetched;
        }
    }
    return result;
}

}  // namespace Brix::Testing
