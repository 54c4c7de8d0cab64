#include "network/agentserver/testing/EndpointModule.h"

#include "kernel/module/ResponseException.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Encryption.h"
#include "messages/catalogue/OpenXDRIngress.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/ServerInfo.h"

namespace Brix::Testing
{

namespace Kernel = Brix::Common::Kernel;
namespace Message = Brix::Common::Message;

std::vector<Kernel::MessageType> AgentResponseTypes()
{
    using namespace Message;
    return {Kernel::MT_ResponseException,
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
            OpenXDRIngress::CSendECSLogsResponse::GetClassType(),
            OpenXDRIngress::CSendECSTelemetryLogsResponse::GetClassType()};
}

}  // namespace Brix::Testing
