/*
 * Names the bus message types that can complete a waiting agent call.
 * CServerGrpcVanillaModule::OnInitialize appends its own flush status and subscribes the list with
 * its message processor, whose handler passes responses to CResponseLister::Dispatch.
 */
#include "network/agentserver/ResponseTypes.h"

#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Encryption.h"
#include "messages/catalogue/OpenXDRIngress.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/ServerInfo.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

// A new call that waits for a bus response needs its response type here. Otherwise that
// subscription does not cover the response, and the entry registered in CResponseLister stays
// pending until it is withdrawn or cleared. Each use builds a fresh vector, so the caller may
// extend it.
std::vector<Brix::Common::Kernel::MessageType> AgentResponseTypes()
{
    using namespace Brix::Common::Message;
    return {Brix::Common::Kernel::MT_ResponseException,
            Replication::CRpcPublishLogResponse::GetClassType(),
            Replication::CRpcGetLogFilterResponse::GetClassType(),
            Replication::CRpcCheckReplicationConsistencyResponse::GetClassType(),
            Authentication::CRpcInitiateAuthenticationResponse::GetClassType(),
            Authentication::CRpcExecuteAuthenticationResponse::GetClassType(),
            Authentication::CRpcSubmitAuthenticatorsResponse::GetClassType(),
            Authentication::CRpcGetSessionTokenResponse::GetClassType(),
            Authentication::CRpcGenerateDeviceFingerprintSaltResponse::GetClassType(),
            Authentication::CRpcEnrollmentResponse::GetClassType(),
            Encryption::CRpcStoreRecoveryDataResponse::GetClassType(),
            Replication::CRpcGetStaticObjectsDataResponse::GetClassType(),
            Replication::CRpcGetStaticObjectsResponse::GetClassType(),
            ServerInfo::CRpcGetServerInfoResponse::GetClassType(),
            Authentication::CDeviceAuthenticationResponse::GetClassType(),
            Authentication::CGetSessionTokenEntityResponse::GetClassType(),
            OpenXDRIngress::CSendECSLogsResponse::GetClassType(),
            OpenXDRIngress::CSendECSTelemetryLogsResponse::GetClassType()};
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
