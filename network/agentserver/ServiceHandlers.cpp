/*
 * Turns the agent-facing gRPC calls into messages on the internal bus. A call enters with its
 * server context, its protobuf request and a result callback; the method picks the four message
 * types of that operation and hands everything to CBaseHandlers::ProcessRequest, whose answer or
 * failure comes back through the callback. The methods hold no logic or state beyond that choice
 * of types, so the template arguments are what must be right. Enrolment calls add a flag that
 * admits clients without a certificate, and the health check skips the bus and answers by itself.
 */
#include "network/agentserver/ServiceHandlers.h"

#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Encryption.h"
#include "messages/catalogue/OpenXDRIngress.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/ServerInfo.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

namespace Message = Brix::Common::Message;

// Shows the pattern the other forwarding methods follow. The first two template arguments are the
// bus pair, request then response; the next two are the protobuf pair in the opposite order,
// response then request. Here that gives CRpcPublishLogRequest, CRpcPublishLogResponse,
// PublishLogResponse, PublishLogRequest. Keep this order when adding an operation.
void CReplicationServiceHandlers::PublishLog(CallContext& context,
                                             const Replication::PublishLogRequest& request,
                                             Callback<Replication::PublishLogResponse>&& result)
{
    // A named rvalue reference is an lvalue, so std::move is needed to pass the callback on as
    // one. After this call `result` belongs to ProcessRequest and must not be invoked or read
    // here.
    ProcessRequest<Message::Replication::CRpcPublishLogRequest, Message::Replication::CRpcPublishLogResponse,
                   Replication::PublishLogResponse, Replication::PublishLogRequest>(context, request,
                                                                                    std::move(result));
}

// The filter is not looked up here: it arrives as a CRpcGetLogFilterResponse from the bus and
// leaves as the protobuf GetLogFilterResponse.
void CReplicationServiceHandlers::GetLogFilter(CallContext& context,
                                               const Replication::GetLogFilterRequest& request,
                                               Callback<Replication::GetLogFilterResponse>&& result)
{
    // The optional fifth template argument is left out, so the base class's default certificate
    // handling applies, unlike in the enrolment calls below.
    ProcessRequest<Message::Replication::CRpcGetLogFilterRequest,
                   Message::Replication::CRpcGetLogFilterResponse, Replication::GetLogFilterResponse,
                   Replication::GetLogFilterRequest>(context, request, std::move(result));
}

// The comparison itself is done by whoever answers the bus request; this method neither reads the
// request's fields nor judges the outcome.
void CReplicationServiceHandlers::CheckReplicationConsistency(
    CallContext& context, const Replication::CheckReplicationConsistencyRequest& request,
    Callback<Replication::CheckReplicationConsistencyResponse>&& result)
{
    ProcessRequest<Message::Replication::CRpcCheckReplicationConsistencyRequest,
                   Message::Replication::CRpcCheckReplicationConsistencyResponse,
                   Replication::CheckReplicationConsistencyResponse,
                   Replication::CheckReplicationConsistencyRequest>(context, request, std::move(result));
}

// Both bus types live in Message::Replication although the handler class is a separate one, so the
// bus namespace can't be derived from the class name.
void CStaticObjectsServiceHandlers::GetStaticObjects(CallContext& context,
                                                     const Replication::GetStaticObjectsRequest& request,
                                                     Callback<Replication::GetStaticObjectsResponse>&& result)
{
    ProcessRequest<Message::Replication::CRpcGetStaticObjectsRequest,
                   Message::Replication::CRpcGetStaticObjectsResponse, Replication::GetStaticObjectsResponse,
                   Replication::GetStaticObjectsRequest>(context, request, std::move(result));
}

// Differs from GetStaticObjects by the Data suffix in all four types. Mixing the two sets would
// ask the bus for the wrong operation, so change them together.
void CStaticObjectsDataServiceHandlers::GetStaticObjectsData(
    CallContext& context, const Replication::GetStaticObjectsDataRequest& request,
    Callback<Replication::GetStaticObjectsDataResponse>&& result)
{
    ProcessRequest<Message::Replication::CRpcGetStaticObjectsDataRequest,
                   Message::Replication::CRpcGetStaticObjectsDataResponse,
                   Replication::GetStaticObjectsDataResponse, Replication::GetStaticObjectsDataRequest>(
        context, request, std::move(result));
}

// The alias ServerInfo names the protobuf namespace and Message::ServerInfo the bus one; the
// Message:: prefix is what tells the two apart in the argument list.
void CGetServerInfoServiceHandler::GetServerInfo(CallContext& context,
                                                 const ServerInfo::GetServerInfoRequest& request,
                                                 Callback<ServerInfo::GetServerInfoResponse>&& result)
{
    ProcessRequest<Message::ServerInfo::CRpcGetServerInfoRequest,
                   Message::ServerInfo::CRpcGetServerInfoResponse, ServerInfo::GetServerInfoResponse,
                   ServerInfo::GetServerInfoRequest>(context, request, std::move(result));
}

// Forwards the request without recording that an authentication has begun; the handler object has
// no field that a later ExecuteAuthentication could consult.
void CAuthenticationServiceHandlers::InitiateAuthentication(
    CallContext& context, const Authentication::RPCInitiateAuthenticationRequest& request,
    Callback<Authentication::RPCInitiateAuthenticationResponse>&& result)
{
    ProcessRequest<Message::Authentication::CRpcInitiateAuthenticationRequest,
                   Message::Authentication::CRpcInitiateAuthenticationResponse,
                   Authentication::RPCInitiateAuthenticationResponse,
                   Authentication::RPCInitiateAuthenticationRequest>(context, request, std::move(result));
}

// Does not check that InitiateAuthentication came before. A call out of order is still forwarded,
// and the answer to the bus request decides its outcome.
void CAuthenticationServiceHandlers::ExecuteAuthentication(
    CallContext& context, const Authentication::RPCExecuteAuthenticationRequest& request,
    Callback<Authentication::RPCExecuteAuthenticationResponse>&& result)
{
    ProcessRequest<Message::Authentication::CRpcExecuteAuthenticationRequest,
                   Message::Authentication::CRpcExecuteAuthenticationResponse,
                   Authentication::RPCExecuteAuthenticationResponse,
                   Authentication::RPCExecuteAuthenticationRequest>(context, request, std::move(result));
}

// Protobuf types in this group carry an RPC prefix and the bus types CRpc:
// RPCSubmitAuthenticatorsRequest pairs with CRpcSubmitAuthenticatorsRequest.
void CAuthenticationServiceHandlers::SubmitAuthenticators(
    CallContext& context, const Authentication::RPCSubmitAuthenticatorsRequest& request,
    Callback<Authentication::RPCSubmitAuthenticatorsResponse>&& result)
{
    ProcessRequest<Message::Authentication::CRpcSubmitAuthenticatorsRequest,
                   Message::Authentication::CRpcSubmitAuthenticatorsResponse,
                   Authentication::RPCSubmitAuthenticatorsResponse,
                   Authentication::RPCSubmitAuthenticatorsRequest>(context, request, std::move(result));
}

// The token is passed through from the bus response to the callback; no copy is cached in this
// class, so a repeated call is forwarded again.
void CAuthenticationServiceHandlers::GetSessionToken(
    CallContext& context, const Authentication::RPCGetSessionTokenRequest& request,
    Callback<Authentication::RPCGetSessionTokenResponse>&& result)
{
    ProcessRequest<Message::Authentication::CRpcGetSessionTokenRequest,
                   Message::Authentication::CRpcGetSessionTokenResponse,
                   Authentication::RPCGetSessionTokenResponse, Authentication::RPCGetSessionTokenRequest>(
        context, request, std::move(result));
}

// The message stem is Enrollment, not EnrollEntity, on both the bus and the protobuf side;
// searching for the method name will not find the message types.
void CEnrollmentServiceHandlers::EnrollEntity(CallContext& context,
                                              const Authentication::RPCEnrollmentRequest& request,
                                              Callback<Authentication::RPCEnrollmentResponse>&& result)
{
    // The trailing `true` lets the call through on a connection without a client certificate.
    // Without it the default would apply, and a computer that is still to be enrolled has no
    // certificate to present.
    ProcessRequest<Message::Authentication::CRpcEnrollmentRequest,
                   Message::Authentication::CRpcEnrollmentResponse, Authentication::RPCEnrollmentResponse,
                   Authentication::RPCEnrollmentRequest, true>(context, request, std::move(result));
}

// Needs the same exemption as EnrollEntity, because the salt is requested by clients that may not
// hold a certificate yet.
void CEnrollmentServiceHandlers::GenerateDeviceFingerprintSalt(
    CallContext& context, const Authentication::RPCGenerateDeviceFingerprintSaltRequest& request,
    Callback<Authentication::RPCGenerateDeviceFingerprintSaltResponse>&& result)
{
    // The flag is given per call, not per class, so a further enrolment operation has to pass
    // `true` itself.
    ProcessRequest<Message::Authentication::CRpcGenerateDeviceFingerprintSaltRequest,
                   Message::Authentication::CRpcGenerateDeviceFingerprintSaltResponse,
                   Authentication::RPCGenerateDeviceFingerprintSaltResponse,
                   Authentication::RPCGenerateDeviceFingerprintSaltRequest, true>(context, request,
                                                                                  std::move(result));
}

// Goes back to the default certificate handling: the exemption ends with the enrolment class
// above.
void CEncryptionServiceHandlers::StoreRecoveryData(CallContext& context,
                                                   const Encryption::StoreRecoveryDataRequest& request,
                                                   Callback<Encryption::StoreRecoveryDataResponse>&& result)
{
    ProcessRequest<Message::Encryption::CRpcStoreRecoveryDataRequest,
                   Message::Encryption::CRpcStoreRecoveryDataResponse, Encryption::StoreRecoveryDataResponse,
                   Encryption::StoreRecoveryDataRequest>(context, request, std::move(result));
}

// The protobuf types come from the DeviceAuthentication alias, while the bus types sit in
// Message::Authentication beside those of the multi-step calls.
void CAuthenticationSimplifiedServiceHandlers::Authenticate(
    CallContext& context, const DeviceAuthentication::DeviceAuthenticationRequest& request,
    Callback<DeviceAuthentication::DeviceAuthenticationResponse>&& result)
{
    // These bus types have no Rpc in their names: the pair is CDeviceAuthenticationRequest and
    // CDeviceAuthenticationResponse, not CRpcDeviceAuthenticationRequest.
    ProcessRequest<Message::Authentication::CDeviceAuthenticationRequest,
                   Message::Authentication::CDeviceAuthenticationResponse,
                   DeviceAuthentication::DeviceAuthenticationResponse,
                   DeviceAuthentication::DeviceAuthenticationRequest>(context, request, std::move(result));
}

// The log entries are not opened or counted here; the whole request goes to the bus as one message
// and gets one response.
void COpenXDRIngressServiceHandlers::SendECSLogs(CallContext& context,
                                                 const OpenXDRIngress::SendECSLogsRequest& request,
                                                 Callback<OpenXDRIngress::SendECSLogsResponse>&& result)
{
    ProcessRequest<Message::OpenXDRIngress::CSendECSLogsRequest,
                   Message::OpenXDRIngress::CSendECSLogsResponse, OpenXDRIngress::SendECSLogsResponse,
                   OpenXDRIngress::SendECSLogsRequest>(context, request, std::move(result));
}

// Has a bus request type of its own instead of sharing that of SendECSLogs, so a receiver can tell
// the two by message type alone.
void COpenXDRIngressServiceHandlers::SendECSTelemetryLogs(
    CallContext& context, const OpenXDRIngress::SendECSTelemetryLogsRequest& request,
    Callback<OpenXDRIngress::SendECSTelemetryLogsResponse>&& result)
{
    ProcessRequest<Message::OpenXDRIngress::CSendECSTelemetryLogsRequest,
                   Message::OpenXDRIngress::CSendECSTelemetryLogsResponse,
                   OpenXDRIngress::SendECSTelemetryLogsResponse, OpenXDRIngress::SendECSTelemetryLogsRequest>(
        context, request, std::move(result));
}

// The context and request are unnamed because neither is read: no certificate check and no input
// can change the answer.
void CServerHealthcheckHandler::ServerHealthcheck(CallContext&, const HealthCheck::ServerHealthcheckRequest&,
                                                  Callback<HealthCheck::ServerHealthcheckResponse>&& result)
{
    // Runs the callback before the method returns, with a default-constructed response. Since no
    // bus message is sent, a success shows that the server runs handlers, not that the modules
    // behind the bus respond.
    result(HealthCheck::ServerHealthcheckResponse());
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
