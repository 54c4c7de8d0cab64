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

// One generated asynchronous service bound to one handler object; the
// registration function adds the methods in index order.
template <class AsyncService, class Handlers>
class CAgentService : public Grpc::Service
{
public:
    template <class Registration>
    CAgentService(std::shared_ptr<Handlers> handlers, Registration registration)
        : m_handlers(std::move(handlers))
    {
        registration(*this, m_service, *m_handlers);
    }
    grpc::Service* GetGrpcService() override { return &m_service; }

    using Grpc::Service::AddBidiStreamMethod;
    using Grpc::Service::AddUnaryMethod;

private:
    AsyncService m_service;
    std::shared_ptr<Handlers> m_handlers;
};

template <class AsyncService, class Handlers, class Registration>
void Add(Server::GrpcServer& server, std::shared_ptr<Handlers> handlers, Registration registration)
{
    server.AddService(std::make_shared<CAgentService<AsyncService, Handlers>>(handlers, registration));
    server.AddHandler(std::move(handlers));
}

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
constexpr char kUpload[] = "Upload";

template <const char* Name, class Request, class Response>
using Method = Grpc::UnaryMethod<Name, Request, Response>;

}  // namespace

void RegisterServices(Server::GrpcServer& server, const std::shared_ptr<IModuleProxy>& proxy)
{
    Add<OpenXDRIngress::OpenXDRIngress::AsyncService>(
        server, std::make_shared<COpenXDRIngressServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            using H = COpenXDRIngressServiceHandlers;
            self.template AddUnaryMethod<Method<kSendECSLogs, OpenXDRIngress::SendECSLogsRequest,
                                                OpenXDRIngress::SendECSLogsResponse>>(
                service, &S::RequestSendECSLogs, handlers, &H::SendECSLogs);
            self.template AddUnaryMethod<
                Method<kSendECSTelemetryLogs, OpenXDRIngress::SendECSTelemetryLogsRequest,
                       OpenXDRIngress::SendECSTelemetryLogsResponse>>(
                service, &S::RequestSendECSTelemetryLogs, handlers, &H::SendECSTelemetryLogs);
        });
    Add<DeviceAuthentication::Authentication::AsyncService>(
        server, std::make_shared<CAuthenticationSimplifiedServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddUnaryMethod<
                Method<kAuthenticate, DeviceAuthentication::DeviceAuthenticationRequest,
                       DeviceAuthentication::DeviceAuthenticationResponse>>(
                service, &S::RequestAuthenticate, handlers,
                &CAuthenticationSimplifiedServiceHandlers::Authenticate);
        });
    Add<HealthCheck::ServerHealthcheck::AsyncService>(
        server, std::make_shared<CServerHealthcheckHandler>(),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddUnaryMethod<Method<kServerHealthcheck, HealthCheck::ServerHealthcheckRequest,
                                                HealthCheck::ServerHealthcheckResponse>>(
                service, &S::RequestServerHealthcheck, handlers,
                &CServerHealthcheckHandler::ServerHealthcheck);
        });
    Add<ServerInfo::GetServerInfo::AsyncService>(
        server, std::make_shared<CGetServerInfoServiceHandler>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddUnaryMethod<
                Method<kGetServerInfo, ServerInfo::GetServerInfoRequest, ServerInfo::GetServerInfoResponse>>(
                service, &S::RequestGetServerInfo, handlers, &CGetServerInfoServiceHandler::GetServerInfo);
        });
    Add<Replication::GetStaticObjectsData::AsyncService>(
        server, std::make_shared<CStaticObjectsDataServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddUnaryMethod<
                Method<kGetStaticObjectsData, Replication::GetStaticObjectsDataRequest,
                       Replication::GetStaticObjectsDataResponse>>(
                service, &S::RequestGetStaticObjectsData, handlers,
                &CStaticObjectsDataServiceHandlers::GetStaticObjectsData);
        });
    Add<Replication::GetStaticObjects::AsyncService>(
        server, std::make_shared<CStaticObjectsServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddUnaryMethod<Method<kGetStaticObjects, Replication::GetStaticObjectsRequest,
                                                Replication::GetStaticObjectsResponse>>(
                service, &S::RequestGetStaticObjects, handlers,
                &CStaticObjectsServiceHandlers::GetStaticObjects);
        });
    Add<Authentication::AuthenticationService::AsyncService>(
        server, std::make_shared<CAuthenticationServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            using H = CAuthenticationServiceHandlers;
            self.template AddUnaryMethod<
                Method<kInitiateAuthentication, Authentication::RPCInitiateAuthenticationRequest,
                       Authentication::RPCInitiateAuthenticationResponse>>(
                service, &S::RequestInitiateAuthentication, handlers, &H::InitiateAuthentication);
            self.template AddUnaryMethod<
                Method<kExecuteAuthentication, Authentication::RPCExecuteAuthenticationRequest,
                       Authentication::RPCExecuteAuthenticationResponse>>(
                service, &S::RequestExecuteAuthentication, handlers, &H::ExecuteAuthentication);
            self.template AddUnaryMethod<
                Method<kSubmitAuthenticators, Authentication::RPCSubmitAuthenticatorsRequest,
                       Authentication::RPCSubmitAuthenticatorsResponse>>(
                service, &S::RequestSubmitAuthenticators, handlers, &H::SubmitAuthenticators);
            self.template AddUnaryMethod<Method<kGetSessionToken, Authentication::RPCGetSessionTokenRequest,
                                                Authentication::RPCGetSessionTokenResponse>>(
                service, &S::RequestGetSessionToken, handlers, &H::GetSessionToken);
        });
    Add<Authentication::EnrollmentService::AsyncService>(
        server, std::make_shared<CEnrollmentServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            using H = CEnrollmentServiceHandlers;
            self.template AddUnaryMethod<Method<kEnrollEntity, Authentication::RPCEnrollmentRequest,
                                                Authentication::RPCEnrollmentResponse>>(
                service, &S::RequestEnrollEntity, handlers, &H::EnrollEntity);
            self.template AddUnaryMethod<Method<kGenerateDeviceFingerprintSalt,
                                                Authentication::RPCGenerateDeviceFingerprintSaltRequest,
                                                Authentication::RPCGenerateDeviceFingerprintSaltResponse>>(
                service, &S::RequestGenerateDeviceFingerprintSalt, handlers,
                &H::GenerateDeviceFingerprintSalt);
        });
    Add<FileStore::FileStore::AsyncService>(
        server, std::make_shared<CFileStoreServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddBidiStreamMethod<
                Grpc::BidiStreamMethod<kUpload, FileStore::UploadRequest, FileStore::UploadResponse>>(
                service, &S::RequestUpload, handlers, &CFileStoreServiceHandlers::Upload);
        });
    Add<Encryption::EncryptionService::AsyncService>(
        server, std::make_shared<CEncryptionServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            self.template AddUnaryMethod<Method<kStoreRecoveryData, Encryption::StoreRecoveryDataRequest,
                                                Encryption::StoreRecoveryDataResponse>>(
                service, &S::RequestStoreRecoveryData, handlers,
                &CEncryptionServiceHandlers::StoreRecoveryData);
        });
    Add<Replication::PublishLog::AsyncService>(
        server, std::make_shared<CReplicationServiceHandlers>(proxy),
        [](auto& self, auto& service, auto& handlers)
        {
            using S = std::decay_t<decltype(service)>;
            using H = CReplicationServiceHandlers;
            self.template AddUnaryMethod<
                Method<kPublishLog, Replication::PublishLogRequest, Replication::PublishLogResponse>>(
                service, &S::RequestPublishLog, handlers, &H::PublishLog);
            self.template AddUnaryMethod<
                Method<kGetLogFilter, Replication::GetLogFilterRequest, Replication::GetLogFilterResponse>>(
                service, &S::RequestGetLogFilter, handlers, &H::GetLogFilter);
            self.template AddUnaryMethod<
                Method<kCheckReplicationConsistency, Replication::CheckReplicationConsistencyRequest,
                       Replication::CheckReplicationConsistencyResponse>>(
                service, &S::RequestCheckReplicationConsistency, handlers, &H::CheckReplicationConsistency);
        });
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
