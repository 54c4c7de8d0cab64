// The agents' login of the authentication module: the agent authentication
// service (authentication requests, session tokens, device passwords) and
// the identity verifier that issues the signed ID tokens, each with its own
// bus plumbing.
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "Services/Authentication/authentication.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationAgentService.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/IdentityVerifierAgentService.h"
#include "security/authentication/SessionCache.h"
#include "security/authentication/StorageFactory.h"
#include "security/authentication/interfaces/IIdTokenRegister.h"

namespace Brix::Authentication::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Authentication;

// Null when the factory returns null or when the storage does not implement `Interface`, so the
// result needs a test before it is dereferenced. It shares ownership with the pointer the factory
// returned.
template <class Interface>
std::shared_ptr<Interface> StorageAs(CStorageFactory& storages, StorageKind kind)
{
    return std::dynamic_pointer_cast<Interface>(storages.GetStorage(kind));
}

}  // namespace

// Works from the bottom up: storages, bus plumbing, the service, and the subscriptions last.
// Handlers such as FlushErrors go through m_authenticationAgentService, so that member has to be
// set before this group's subscriptions can bring messages in.
void CAuthenticationModule::InitializeAuthenticationService(
    const std::shared_ptr<IEnrollmentResponseCache>& responseCache, CStorageFactory& storages,
    const std::shared_ptr<Brix::Common::Request::IExpirationHandler>& expiration,
    const std::shared_ptr<ICloneDeviceHwfCache>& cloneCache)
{
    // The register prepares its token cache before anything of the service
    // exists.
    const auto sessionTokens =
        StorageAs<Brix::Common::Database::ISessionTokenRegister>(storages, StorageKind::SessionTokens);
    // Without a token register the cache step is skipped and the service is given the null
    // pointer.
    if (sessionTokens)
        sessionTokens->InitSessionTokenCache(GetName());
    // Neither this storage nor the credentials are tested here; a null one goes into the service
    // as it is.
    const auto devices = StorageAs<Brix::Common::Database::IDeviceStorage>(storages, StorageKind::Devices);
    const auto credentials =
        StorageAs<Brix::Common::Database::ICredentialStorage>(storages, StorageKind::Credentials);

    const auto group = MakeServiceGroup(m_processors.agentAuthentication);
    auto sessions = boost::make_shared<CSessionCache<std::string, CAuthenticationSessionData>>(
        m_bridge->GetModuleName(), "CAuthenticationAgentService");
    m_authenticationAgentService = std::make_shared<CAuthenticationAgentService>(
        group.channel, Brix::Common::Library::Random::MakeSharedRandomGenerator(), devices, credentials,
        sessionTokens, std::move(sessions), responseCache, expiration, cloneCache,
        std::make_shared<CIdTokenVerifier>());
    // The service's request for the ID-token key is answered with this type, so the group's reply
    // processor must be subscribed for it; a type left out would have no subscription leading back
    // to the waiting request. SubscribeServiceGroup adds the error response type itself.
    SubscribeServiceGroup(group, {Msg::CGetPublicKeyResponse::GetClassType()});
}

// Keeps the same order as the agent authentication service, with the subscriptions last, but on a
// group of its own: closing one service's channel leaves the other's open.
void CAuthenticationModule::InitializeIdentityVerifier(
    CStorageFactory& storages, const std::shared_ptr<Brix::Common::Request::IExpirationHandler>& expiration)
{
    const auto idTokens = StorageAs<IIdTokenRegister>(storages, StorageKind::IdTokens);

    const auto group = MakeServiceGroup(m_processors.identityVerifier);
    using Requests =
        CSessionCache<std::string, Brix::Common::Services::Authentication::AuthenticationRequest>;
    m_identityVerifierService = std::make_shared<CIdentityVerifierAgentService>(
        group.channel, Brix::Common::Library::Random::MakeSharedRandomGenerator(), idTokens,
        boost::make_shared<Requests>(m_bridge->GetModuleName(), "CIdentityVerifierAgentService"), expiration);
    // With the error type that SubscribeServiceGroup appends, this reply processor is subscribed
    // for three response types.
    SubscribeServiceGroup(group, {Msg::CProofIdentityResponse::GetClassType(),
                                  Msg::CValidateAuthenticatorsResponse::GetClassType()});
}

}  // namespace Brix::Authentication::Server
