// The check of an HTTPS server's certificate chain, asked of the security
// module over the bus.
#include "groups/static/ServerStaticGroupsModule.h"
#include "messages/catalogue/Security.h"

namespace Brix::StaticGroups::Server
{

ChainVerifier CServerStaticGroupsModule::GetChainVerifyier()
{
    return [this](const std::string& host, std::vector<std::uint8_t>&& chain)
    {
        namespace Msg = Brix::Common::Message::Security;
        auto request = std::make_shared<Msg::CVerifyHttpsCertificateRequest>();
        request->SetCertificateChain(std::move(chain));
        request->SetTargetHostName(host);
        request->SetReadOnly();
        // A time-out, the security module's error reply or a missing
        // subscriber goes to the caller.
        const auto response =
            SendRequestAs<Msg::CVerifyHttpsCertificateResponse>(request, kRequestTimeoutSeconds);
        const Msg::CVerifyHttpsCertificateResponse& verdict = *response;
        return CChainCheckResult{verdict.GetIsValid(), verdict.GetFailureReason()};
    };
}

}  // namespace Brix::StaticGroups::Server
