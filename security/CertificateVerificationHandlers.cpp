// The certificate verifications of the verification thread: peer chains
// (certificated users, through the module's cache) and HTTPS hosts. Neither
// handler throws: every failure is reported in the response.
#include <exception>
#include <stdexcept>
#include <string>

#include "messages/catalogue/Security.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/CertificateCache.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Security;

/// The host of the connection the request names.
std::string PeerHost(const Msg::CVerifyUserRequest& request)
{
    // Any value but 0 picks the connection specified on connect, and 0 the one really connected.
    // If the chosen one has no host the function throws rather than fall back to the other, so a
    // chain is not judged for a host the request did not select.
    if (request.GetUseSpecifiedConnection() != 0)
    {
        const auto& connection = request.GetConnectionSpecifiedOnConnect();
        if (!connection.has_host())
            throw std::runtime_error("VerifyCertificatedUser: ConnectionSpecifiedOnConnect is not filled");
        return connection.host();
    }
    const auto& connection = request.GetConnectionReallyConnected();
    if (!connection.has_host())
        throw std::runtime_error("VerifyCertificatedUser: ConnectionReallyConnected is not filled");
    return connection.host();
}

}  // namespace

std::shared_ptr<Msg::CVerifyUserResponse> CServerSecurityModule::VerifyCertificatedUser(
    const std::shared_ptr<Msg::CVerifyUserRequest>& request)
{
    const Msg::CVerifyUserRequest& in = *request;
    auto response = std::make_shared<Msg::CVerifyUserResponse>();
    try
    {
        // Inside the try block, so a request without a host ends as a failed response too.
        const std::string host = PeerHost(in);
        SecurityLog()->info("Verifying certificated user from host {}", host);
        const auto& chain = in.GetCertificate();
        if (chain.empty())
            throw std::runtime_error("VerifyCertificatedUser: Certificate chain is empty");
        const bool skipHostCheck = in.GetSkipHostNameCheck();
        // The lambda runs only when the cache cannot answer for this chain and host. Verify calls
        // it before returning, so capturing locals by reference is fine. The cache's lock is held
        // meanwhile and std::mutex is not recursive, so nothing in the lambda may call the cache
        // again.
        const std::int32_t product = m_certificateCache->Verify(
            std::string(chain.begin(), chain.end()), host,
            [&](const std::string& blob, const std::string& peerHost)
            {
                SecurityLog()->info("Verifying certificate chain of certificated user from host {}",
                                    peerHost);
                std::int32_t kind = 0;
                // `kind` is the result that the cache remembers and returns as the product code. A
                // chain that is not trusted has to leave by an exception, since a normal return
                // counts as acceptance and is stored.
                m_certificateStore->Authenticate(reinterpret_cast<const std::uint8_t*>(blob.data()),
                                                 blob.size(), peerHost, skipHostCheck, kind);
                return kind;
            });
        response->SetIsVerified(true);
        response->SetProduct(static_cast<Brix::Common::DataDefinition::Common::Product>(product));
    }
    catch (const std::exception& error)
    {
        SecurityLog()->info("Certificated user verification failed with: {}", error.what());
        // The product stays unset on this path, so a reader of the response has to look at the
        // verified flag first.
        response->SetIsVerified(false);
        response->SetErrorMessage(error.what());
    }
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CVerifyHttpsCertificateResponse> CServerSecurityModule::VerifyHttpsCertificate(
    const std::shared_ptr<Msg::CVerifyHttpsCertificateRequest>& request)
{
    const Msg::CVerifyHttpsCertificateRequest& in = *request;
    auto response = std::make_shared<Msg::CVerifyHttpsCertificateResponse>();
    // Set before anything can fail, so that a failure response can also be matched to its request.
    response->SetRequestId(in.GetRequestId());
    SecurityLog()->info("VerifyHttpsCertificate: Starting certificate verification");
    try
    {
        const auto& chain = in.GetCertificateChain();
        // The chain is checked before the host name, so a request lacking both reports the chain.
        if (chain.empty())
            throw std::runtime_error("Certificate chain is empty");
        if (in.GetTargetHostName().empty())
            throw std::runtime_error("Target host name is empty");
        std::string error;
        // No cache takes part here: each request is verified anew. A refusal arrives either as a
        // nonzero code with its text in `error` or as an exception, and both end as an invalid
        // response with a reason.
        const std::int32_t code = m_certificateStore->VerifyServerCertificate(chain.data(), chain.size(),
                                                                              in.GetTargetHostName(), error);
        response->SetIsValid(code == 0);
        if (code != 0)
            response->SetFailureReason(error);
    }
    catch (const std::exception& error)
    {
        SecurityLog()->error("VerifyHttpsCertificate: Certificate verification failed with: {}",
                             error.what());
        response->SetIsValid(false);
        response->SetFailureReason(error.what());
    }
    // Comes after the last setter of either path, success or failure.
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Security::Server
