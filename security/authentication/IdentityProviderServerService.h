/*
 * Declares the service that answers the two proofing steps for the authentication module.
 * ProofIdentity must come first, because the state it hands out names the cached request that
 * ValidateAuthenticators looks up and uses up. Storages, random source, channel and cache are
 * injected as shared pointers; the class itself keeps no proof data outside the cache.
 */
#pragma once
// The identity provider of device authentication: hands out the
// authenticators an entity presents under a provider state, and checks
// submitted authenticators against the credential storage.
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "Services/Authentication/identity_proofing.pb.h"
#include "security/authentication/interfaces/IIdentityProviderServerService.h"
#include "security/authentication/interfaces/ISessionCache.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Common::Database
{
// Declared ahead instead of included: a shared_ptr member may point to an incomplete type, so the
// storage headers are needed just in the source file.
class IDeviceStorage;
class ICredentialStorage;
}  // namespace Brix::Common::Database

namespace Brix::Authentication::Server
{

class IMessageChannel;

class CIdentityProviderServerService : public IIdentityProviderServerService
{
public:
    using ProofRequestCache =
        ISessionCache<std::string, Brix::Common::Services::Authentication::ProofIdentityRequest>;

    /// Logs under the authentication scope, which must be set up.
    CIdentityProviderServerService(std::shared_ptr<IMessageChannel> channel,
                                   std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
                                   std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
                                   std::shared_ptr<Brix::Common::Database::ICredentialStorage> credentials,
                                   boost::shared_ptr<ProofRequestCache> proofRequests);

    void Start() override;
    void Stop() override;
    Brix::Common::Services::Authentication::ProofIdentityResponse ProofIdentity(
        const Brix::Common::Services::Authentication::ProofIdentityRequest& request) override;
    Brix::Common::Services::Authentication::ValidateAuthenticatorsResponse ValidateAuthenticators(
        const Brix::Common::Services::Authentication::ValidateAuthenticatorsRequest& request) override;

private:
    // Returns false with the failure already written into the answer. On the way it takes the
    // session out of the cache, so a second call with the same state fails.
    bool ValidateSubmission(
        const Brix::Common::Services::Authentication::ValidateAuthenticatorsRequest& request,
        Brix::Common::Services::Authentication::ValidateAuthenticatorsResponse& answer);
    // Expects a credential that ValidateSubmission has let through. It may throw, which
    // ValidateAuthenticators turns into SERVER_ERROR.
    void ProcessValidateAuthenticatorsRequest(
        const Brix::Common::Services::Authentication::Credential& credential,
        Brix::Common::Services::Authentication::ValidateAuthenticatorsResponse& answer);
    bool StoredAuthenticatorsMatch(const Brix::Common::Services::Authentication::Credential& credential);

    // Used just by Stop; the answers go back as return values.
    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> m_credentials;
    boost::shared_ptr<ProofRequestCache> m_proofRequests;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Authentication::Server
