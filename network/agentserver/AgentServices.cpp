/*
 * Builds the endpoint's gRPC surface: eleven generated services, each paired with one handler
 * object and handed to the server. RegisterServices calls Add once per service. Add wraps the
 * generated asynchronous service and its handlers in a CAgentService, whose constructor runs the
 * given registration lambda to bind method names, message types and handler member functions. The
 * handler object is then shared between that wrapper and the server, and ten of the eleven handler
 * objects are built over the same proxy. Only set-up happens here; calls reach the handlers later
 * through the bindings made now.
 */
#include "network/agentserver/AgentServices.h"

#include "Services/Authentication/device_authentication_microservice.grpc.pb.h"
#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/Encryption/rpc_store_recovery_data.grpc.pb.h"
#include "Services/FileStore/file_store.grpc.pb.h"
#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/OpenXDRIngress/open_xdr_ingress.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "network/agentserver/FileStoreServiceHandlers.h"
#include "network/agentserver/ServiceHandlers.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

namespace
{

using namespace ServiceHandlers;

// One generated service (its asynchronous form) bound to one handler object;
// the registration function adds the methods in index order.
template <class GeneratedService, class Handlers>
class CAgentService : public Grpc::Service
{
public:
    using AsyncService = typename GeneratedService::AsyncService;

    // The registration callable is used only during construction and is not kept. It may call the
    // Add methods on this object because the base and both members are already complete when the
    // constructor body runs.
    template <class Registration>
    CAgentService(std::shared_ptr<Handlers> handlers, Registration registration)
        : m_handlers(std::move(handlers))
    {
        // Goes through m_handlers because the parameter has been moved from and is null by now.
        registration(*this, m_service, *m_handlers);
    }
    // Points at a member, so the pointer is valid only while this object lives, and the caller
    // must not delete it.
    grpc::Service* GetGrpcService() override { return &m_service; }

    // Adds the service's full name, so that a registration lambda has to give only the method type
    // and the handler function.
    template <class Method, class Interface, class Operation>
    void AddUnaryMethod(AsyncService& service, Interface& handler, Operation operation)
    {
        // The method of the same name in this class hides the base one, so the call has to be
        // qualified; an unqualified name would find only the three-argument version.
        Grpc::Service::AddUnaryMethod<Method>(service, GeneratedService::service_full_name(), handler,
                                              operation);
    }
    using Grpc::Service::AddBidiStreamMethod;

private:
    AsyncService m_service;
    // Keeps the handler object alive for the reference passed to the method registrations,
    // whatever the server does with its own pointer.
    std::shared_ptr<Handlers> m_handlers;
};

// Callers write only GeneratedService; the handler and lambda types are deduced. Each pair of
// service and handler class therefore gets its own CAgentService type.
template <class GeneratedService, class Handlers, class Registration>
void Add(Server::GrpcServer& server, std::shared_ptr<Handlers> handlers, Registration registration)
{
    // The pointer is copied here and moved in the next statement. The other order would give the
    // service a null pointer, which its constructor dereferences.
    server.AddService(std::make_shared<CAgentService<GeneratedService, Handlers>>(handlers, registration));
    server.AddHandler(std::move(handlers));
}

// The method names are named arrays because a string literal cannot be a template argument,
// whereas the address of an array with static storage can. Each text equals the name of the
// handler function bound to it below, as kPublishLog goes with PublishLog.
constexpr char kPublishLog[] = "PublishLog";
constexpr char kGetLogFilter[] = "GetLogFilter";
constexpr char kCheckReplicationConsistency[] = "CheckReplicationConsistency";
constexpr char kGetStaticObjects[] = "GetStaticObjects";
constexpr char kGetStaticObjectsData[] = "GetStaticObjectsData";
constexpr char kGetServerInfo[] = "GetServerInfo";
constexpr char kInitiateAuthentication[] = "InitiateAuthentication";
constexpr char kExecuteAuthentication[] = "ExecuteAuthentication";
constexpr char kSubmitAuthenticators[] = "SubmitAuthenticators";
constexpr char kGetSessionToken[] = "GetSessionToken";
constexpr char kEnrollEntity[] = "EnrollEntity";
constexpr char kGenerateDeviceFingerprintSalt[] = "GenerateDeviceFingerprintSalt";
constexpr char kStoreRecoveryData[] = "StoreRecoveryData";
constexpr char kAuthenticate[] = "Authenticate";
constexpr char kSendECSLogs[] = "SendECSLogs";
constexpr char kSendECSTelemetryLogs[] = "SendECSTelemetryLogs";
constexpr char kServerHealthcheck[] = "ServerHealthcheck";
// The one name used with BidiStreamMethod; the other seventeen go through the Method alias.
constexpr char kUpload[] = "Upload";

// The name is part of the type, so two methods remain distinct types even if they share their
// request and response messages.
template <const char* Name, class Request, class Response>
using Method = Grpc::UnaryMethod<Name, Request, Response>;

}  // namespace

// The lambdas take auto parameters because the CAgentService type is spelled out only inside Add.
// The type of self is then dependent, so each call with explicit template arguments needs the
// template keyword to parse. Within one service the calls must keep the index order named on
// CAgentService.
void RegisterServices(Server::GrpcServer& server, const std::shared_ptr<IModuleProxy>& proxy)
{
    // Traced through: Add creates the CAgentService for this service, its constructor calls the
    // lambda with itself as self, and two unary methods are bound in turn, SendECSLogs first and
    // SendECSTelemetryLogs second.
    Add<OpenXDRIngress::OpenXDRIngress>(
        server, std::make_shared<COpenXDRIngressServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using H = COpenXDRIngressServiceHandlers;
            self.template AddUnaryMethod<Method<kSendECSLogs, OpenXDRIngress::SendECSLogsRequest,
                                                OpenXDRIngress::SendECSLogsResponse>>(service, handlers,
                                                                                      &H::SendECSLogs);
            self.template AddUnaryMethod<
                Method<kSendECSTelemetryLogs, OpenXDRIngress::SendECSTelemetryLogsRequest,
                       OpenXDRIngress::SendECSTelemetryLogsResponse>>(service, handlers,
                                                                      &H::SendECSTelemetryLogs);
        });
    // A service of its own with a single Authenticate method. The four-method
    // AuthenticationService further down comes from another namespace and has a separate handler
    // class.
    Add<DeviceAuthentication::Authentication>(
        server, std::make_shared<CAuthenticationSimplifiedServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            self.template AddUnaryMethod<
                Method<kAuthenticate, DeviceAuthentication::DeviceAuthenticationRequest,
                       DeviceAuthentication::DeviceAuthenticationResponse>>(
                service, handlers, &CAuthenticationSimplifiedServiceHandlers::Authenticate);
        });
    // The only handler object built without the proxy, so this function gives it no route to the
    // modules.
    Add<HealthCheck::ServerHealthcheck>(
        server, std::make_shared<CServerHealthcheckHandler>(),
        [](auto& self, auto& service, auto& handlers)
        {
            self.template AddUnaryMethod<Method<kServerHealthcheck, HealthCheck::ServerHealthcheckRequest,
                                                HealthCheck::ServerHealthcheckResponse>>(
                service, handlers, &CServerHealthcheckHandler::ServerHealthcheck);
        });
    Add<ServerInfo::GetServerInfo>(
        server, std::make_shared<CGetServerInfoServiceHandler>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            self.template AddUnaryMethod<
                Method<kGetServerInfo, ServerInfo::GetServerInfoRequest, ServerInfo::GetServerInfoResponse>>(
                service, handlers, &CGetServerInfoServiceHandler::GetServerInfo);
        });
    // Static objects and their data are two generated services rather than two methods of one, so
    // each needs its own Add call and handler object.
    Add<Replication::GetStaticObjectsData>(
        server, std::make_shared<CStaticObjectsDataServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            self.template AddUnaryMethod<
                Method<kGetStaticObjectsData, Replication::GetStaticObjectsDataRequest,
                       Replication::GetStaticObjectsDataResponse>>(
                service, handlers, &CStaticObjectsDataServiceHandlers::GetStaticObjectsData);
        });
    Add<Replication::GetStaticObjects>(
        server, std::make_shared<CStaticObjectsServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            self.template AddUnaryMethod<Method<kGetStaticObjects, Replication::GetStaticObjectsRequest,
                                                Replication::GetStaticObjectsResponse>>(
                service, handlers, &CStaticObjectsServiceHandlers::GetStaticObjects);
        });
    // All four methods are bound to one handler object, so anything it keeps is common to the four
    // calls. A new method has to be added at its index position, not simply at the end.
    Add<Authentication::AuthenticationService>(
        server, std::make_shared<CAuthenticationServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using H = CAuthenticationServiceHandlers;
            self.template AddUnaryMethod<
                Method<kInitiateAuthentication, Authentication::RPCInitiateAuthenticationRequest,
                       Authentication::RPCInitiateAuthenticationResponse>>(service, handlers,
                                                                           &H::InitiateAuthentication);
            self.template AddUnaryMethod<
                Method<kExecuteAuthentication, Authentication::RPCExecuteAuthenticationRequest,
                       Authentication::RPCExecuteAuthenticationResponse>>(service, handlers,
                                                                          &H::ExecuteAuthentication);
            self.template AddUnaryMethod<
                Method<kSubmitAuthenticators, Authentication::RPCSubmitAuthenticatorsRequest,
                       Authentication::RPCSubmitAuthenticatorsResponse>>(service, handlers,
                                                                         &H::SubmitAuthenticators);
            self.template AddUnaryMethod<Method<kGetSessionToken, Authentication::RPCGetSessionTokenRequest,
                                                Authentication::RPCGetSessionTokenResponse>>(
                service, handlers, &H::GetSessionToken);
        });
    Add<Authentication::EnrollmentService>(
        server, std::make_shared<CEnrollmentServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using H = CEnrollmentServiceHandlers;
            self.template AddUnaryMethod<Method<kEnrollEntity, Authentication::RPCEnrollmentRequest,
                                                Authentication::RPCEnrollmentResponse>>(service, handlers,
                                                                                        &H::EnrollEntity);
            self.template AddUnaryMethod<Method<kGenerateDeviceFingerprintSalt,
                                                Authentication::RPCGenerateDeviceFingerprintSaltRequest,
                                                Authentication::RPCGenerateDeviceFingerprintSaltResponse>>(
                service, handlers, &H::GenerateDeviceFingerprintSalt);
        });
    Add<FileStore::FileStore>(
        server, std::make_shared<CFileStoreServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            // The streaming form also takes the generated RequestUpload function as a member
            // pointer. Since decltype(service) is a reference type, which cannot stand before the
            // scope operator, S is decayed to the plain service class first.
            self.template AddBidiStreamMethod<
                Grpc::BidiStreamMethod<kUpload, FileStore::UploadRequest, FileStore::UploadResponse>>(
                service, &S::RequestUpload, handlers, &CFileStoreServiceHandlers::Upload);
        });
    Add<Encryption::EncryptionService>(
        server, std::make_shared<CEncryptionServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            self.template AddUnaryMethod<Method<kStoreRecoveryData, Encryption::StoreRecoveryDataRequest,
                                                Encryption::StoreRecoveryDataResponse>>(
                service, handlers, &CEncryptionServiceHandlers::StoreRecoveryData);
        });
    // The generated service shares its name with its first method but carries three: the template
    // argument selects the service, kPublishLog the method.
    Add<Replication::PublishLog>(
        server, std::make_shared<CReplicationServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using H = CReplicationServiceHandlers;
            self.template AddUnaryMethod<
                Method<kPublishLog, Replication::PublishLogRequest, Replication::PublishLogResponse>>(
                service, handlers, &H::PublishLog);
            self.template AddUnaryMethod<
                Method<kGetLogFilter, Replication::GetLogFilterRequest, Replication::GetLogFilterResponse>>(
                service, handlers, &H::GetLogFilter);
            self.template AddUnaryMethod<
                Method<kCheckReplicationConsistency, Replication::CheckReplicationConsistencyRequest,
                       Replication::CheckReplicationConsistencyResponse>>(service, handlers,
                                                                          &H::CheckReplicationConsistency);
        });
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
