/*
 * Declares the handler classes of the agent endpoint, grouped by service, and the short namespace
 * aliases their signatures rely on. Most derive from CBaseHandlers and inherit its constructors,
 * adding no fields, so what they need for reaching the bus lives in the base class. Their methods
 * return nothing: a response or an error reaches the client through the callback passed in. The
 * health check handler stands outside this scheme, with a plain interface as its base and no link
 * to the bus.
 */
#pragma once

#include "Services/Authentication/device_authentication_microservice.pb.h"
#include "Services/Authentication/rpc_authentication.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "Services/Encryption/rpc_store_recovery_data.pb.h"
#include "Services/HealthCheck/rpc_server_healthcheck.pb.h"
#include "Services/OpenXDRIngress/open_xdr_ingress.pb.h"
#include "Services/Replication/rpc_get_static_objects.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.pb.h"
#include "Services/Replication/rpc_publish_log.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.pb.h"
#include "network/agentserver/BaseHandlers.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

namespace Grpc = Brix::Microservices::Grpc;
using CallContext = Grpc::Internal::ServerContext;
// Fixes the error type to CGrpcException so that a signature names just its response. Handlers
// take the callback by rvalue reference because the caller gives it up: the answer may come from
// the bus after the handler has returned.
template <class Response>
using Callback = Grpc::ResultCallback<Response, Grpc::CGrpcException>;

namespace Replication = Brix::Common::Services::Replication;
namespace Authentication = Brix::Common::Services::Authentication;
namespace DeviceAuthentication = Brix::Common::Microservices::Authentication;
namespace Encryption = Brix::Common::Services::Encryption;
namespace ServerInfo = Brix::Common::Services::ServerInfo;
namespace OpenXDRIngress = Brix::Common::Microservices::OpenXDRIngress;
namespace HealthCheck = Brix::Common::Services::HealthCheck;

/// Each operation below forwards its call to the module that owns its bus
/// request type (see CBaseHandlers::ProcessRequest).
class CReplicationServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    // The protobuf and bus names share a stem: PublishLogRequest here corresponds to
    // CRpcPublishLogRequest on the bus.
    void PublishLog(CallContext& context, const Replication::PublishLogRequest& request,
                    Callback<Replication::PublishLogResponse>&& result);
    // Takes the same path as PublishLog, but with message types of its own, so the two can be
    // answered by different modules.
    void GetLogFilter(CallContext& context, const Replication::GetLogFilterRequest& request,
                      Callback<Replication::GetLogFilterResponse>&& result);
    // Cannot build on an earlier PublishLog or GetLogFilter call, since the class remembers
    // nothing between calls.
    void CheckReplicationConsistency(CallContext& context,
                                     const Replication::CheckReplicationConsistencyRequest& request,
                                     Callback<Replication::CheckReplicationConsistencyResponse>&& result);
};

// Separate from CStaticObjectsDataServiceHandlers, so the two are constructed independently and
// share nothing through these classes.
class CStaticObjectsServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void GetStaticObjects(CallContext& context, const Replication::GetStaticObjectsRequest& request,
                          Callback<Replication::GetStaticObjectsResponse>&& result);
};

// Uses the Replication protobuf namespace like the two classes above; a class here stands for a
// service, not for a namespace.
class CStaticObjectsDataServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void GetStaticObjectsData(CallContext& context, const Replication::GetStaticObjectsDataRequest& request,
                              Callback<Replication::GetStaticObjectsDataResponse>&& result);
};

// Keeps the default certificate handling of ProcessRequest, so it is not open to enrolling clients
// in the way CEnrollmentServiceHandlers is.
class CGetServerInfoServiceHandler : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void GetServerInfo(CallContext& context, const ServerInfo::GetServerInfoRequest& request,
                       Callback<ServerInfo::GetServerInfoResponse>&& result);
};

// The four calls are forwarded independently and their order is not checked here. Any rule such as
// initiate before execute has to be kept by whoever answers the bus requests.
class CAuthenticationServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void InitiateAuthentication(CallContext& context,
                                const Authentication::RPCInitiateAuthenticationRequest& request,
                                Callback<Authentication::RPCInitiateAuthenticationResponse>&& result);
    // A link to the preceding InitiateAuthentication has to come with the call's arguments, as no
    // session is stored in the handler.
    void ExecuteAuthentication(CallContext& context,
                               const Authentication::RPCExecuteAuthenticationRequest& request,
                               Callback<Authentication::RPCExecuteAuthenticationResponse>&& result);
    void SubmitAuthenticators(CallContext& context,
                              const Authentication::RPCSubmitAuthenticatorsRequest& request,
                              Callback<Authentication::RPCSubmitAuthenticatorsResponse>&& result);
    void GetSessionToken(CallContext& context, const Authentication::RPCGetSessionTokenRequest& request,
                         Callback<Authentication::RPCGetSessionTokenResponse>&& result);
};

/// Enrolment is what a computer needs before it holds a certificate: both
/// operations are served on connections without one.
class CEnrollmentServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    // The request type is RPCEnrollmentRequest, so the method name and the message name differ
    // here.
    void EnrollEntity(CallContext& context, const Authentication::RPCEnrollmentRequest& request,
                      Callback<Authentication::RPCEnrollmentResponse>&& result);
    // The certificate exemption is set in the definition of each operation, not by membership of
    // this class.
    void GenerateDeviceFingerprintSalt(
        CallContext& context, const Authentication::RPCGenerateDeviceFingerprintSaltRequest& request,
        Callback<Authentication::RPCGenerateDeviceFingerprintSaltResponse>&& result);
};

class CEncryptionServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void StoreRecoveryData(CallContext& context, const Encryption::StoreRecoveryDataRequest& request,
                           Callback<Encryption::StoreRecoveryDataResponse>&& result);
};

// Its messages come from Microservices::Authentication, those of CAuthenticationServiceHandlers
// from Services::Authentication. Both namespaces end in the same word, and the
// DeviceAuthentication alias keeps them apart.
class CAuthenticationSimplifiedServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void Authenticate(CallContext& context, const DeviceAuthentication::DeviceAuthenticationRequest& request,
                      Callback<DeviceAuthentication::DeviceAuthenticationResponse>&& result);
};

// The two calls have separate request and response types, so neither can be passed to the other by
// mistake.
class COpenXDRIngressServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    void SendECSLogs(CallContext& context, const OpenXDRIngress::SendECSLogsRequest& request,
                     Callback<OpenXDRIngress::SendECSLogsResponse>&& result);
    void SendECSTelemetryLogs(CallContext& context,
                              const OpenXDRIngress::SendECSTelemetryLogsRequest& request,
                              Callback<OpenXDRIngress::SendECSTelemetryLogsResponse>&& result);
};

/// The health check carries no data and answers at once, with or without a
/// client certificate.
class CServerHealthcheckHandler : public Server::IBaseHandler
{
public:
    // Without CBaseHandlers as a base there is no ProcessRequest to forward to; the callback is
    // invoked directly.
    void ServerHealthcheck(CallContext& context, const HealthCheck::ServerHealthcheckRequest& request,
                           Callback<HealthCheck::ServerHealthcheckResponse>&& result);
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
