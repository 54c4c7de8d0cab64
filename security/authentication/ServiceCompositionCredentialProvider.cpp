// The server-side services of the authentication module: the enrolment
// server service (the console's operations on enrolled computers), the
// enrolment agent service with its handler chain and the identity provider,
// each with its own bus plumbing.
#include <memory>

#include <boost/make_shared.hpp>

#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/Reports.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/DeviceConfigFacade.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/DeviceInfoProvider.h"
#include "security/authentication/EnrollmentAgentService.h"
#include "security/authentication/EnrollmentServerService.h"
#include "security/authentication/EntityEnrollmentHandlerChain.h"
#include "security/authentication/EventPublisher.h"
#include "security/authentication/IdentityProviderServerService.h"
#include "security/authentication/ReportDataRetriever.h"
#include "security/authentication/SessionCache.h"
#include "security/authentication/StorageFactory.h"
#include "security/authentication/interfaces/ISettingsLoader.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

namespace
{

// Fetches a storage from the factory and narrows it to the interface the service needs. The result
// shares ownership with the factory's entry. It is null when the entry is empty or the object
// lacks Interface; nothing is thrown here.
template <class Interface>
std::shared_ptr<Interface> StorageAs(CStorageFactory& storages, StorageKind kind)
{
    return std::dynamic_pointer_cast<Interface>(storages.GetStorage(kind));
}

}  // namespace

// Builds three service groups one after another: the console's, the agents' and the identity
// provider's. In each, the service is made on the group's channel before the group is subscribed,
// so no group is subscribed while its service is still missing. The storages are fetched once at
// the top and shared, so the groups work on the same objects. m_bridge must be set beforehand,
// since it is dereferenced here.
void CAuthenticationModule::InitializeCredentialServiceProvider(
    const std::shared_ptr<IEnrollmentResponseCache>& responseCache,
    const std::shared_ptr<Brix::Common::Database::IStorage>& staticGroupsStorage, CStorageFactory& storages,
    const std::shared_ptr<Brix::Common::Request::IExpirationHandler>& expiration,
    const std::shared_ptr<ICloneDeviceHwfCache>& cloneCache)
{
    const auto devices = StorageAs<Brix::Common::Database::IDeviceStorage>(storages, StorageKind::Devices);
    const auto credentials =
        StorageAs<Brix::Common::Database::ICredentialStorage>(storages, StorageKind::Credentials);
    const auto settings = StorageAs<ISettingsLoader>(storages, StorageKind::Settings);
    // This storage arrives as its own parameter and not through the factory. The one object goes
    // to both device info providers and to the enrolment handler, so they share a single cache of
    // initial static groups.
    const auto staticGroups = std::dynamic_pointer_cast<IStaticGroupsStorage>(staticGroupsStorage);

    // The console's operations on enrolled computers.
    const auto server = MakeServiceGroup(m_processors.enrollmentServer);
    const auto facade = std::make_shared<CDeviceConfigFacade>(
        m_bridge, devices, std::make_shared<CDeviceInfoProvider>(staticGroups));
    m_enrollmentServerService =
        std::make_shared<CEnrollmentServerService>(server.channel, m_bridge, devices, facade);
    // The extra type is the answer to a report request. It is listed here and again for the agent
    // group, so each group names the replies it wants for itself.
    SubscribeServiceGroup(server, {Brix::Common::Message::Reports::CGenerateReportResponse::GetClassType()});

    // The agents' enrolment: the chain with the device enrolment handler.
    const auto agent = MakeServiceGroup(m_processors.enrollmentAgent);
    const auto chain = std::make_shared<CEntityEnrollmentHandlerChain>(expiration);
    // The product instance ID is read while the services are composed, so the bridge must already
    // be able to give its install configuration at this point.
    const auto publisher =
        std::make_shared<CEventPublisher>(m_bridge->GetInstallConfigurationResource()->GetProductInstanceID(),
                                          m_bridge, std::make_shared<CDeviceInfoProvider>(staticGroups));
    // Uses the agent group's channel, which is why CGenerateReportResponse is among the types the
    // agent group subscribes to below.
    const auto reports = std::make_shared<ReportDataRetriever>(agent.channel, devices);
    // The only handler added to the chain here, and it is added before the service receives the
    // chain. It gets the same devices and credentials objects that the identity provider is given
    // further down.
    chain->AddHandler(std::make_shared<CDeviceEnrollmentHandler>(agent.channel, devices, credentials,
                                                                 staticGroups, settings, publisher,
                                                                 responseCache, cloneCache, reports));
    m_enrollmentAgentService = std::make_shared<CEnrollmentAgentService>(agent.channel, chain);
    SubscribeServiceGroup(agent, {Brix::Common::Message::Reports::CGenerateReportResponse::GetClassType(),
                                  Brix::Common::Message::Logs::CRefreshAgentStateResponse::GetClassType()});

    // The identity provider answers the identity verifier only; it sends
    // nothing itself, so its reply processor stays unsubscribed.
    const auto provider = MakeServiceGroup(m_processors.identityProvider);
    using ProofRequests =
        CSessionCache<std::string, Brix::Common::Services::Authentication::ProofIdentityRequest>;
    // The cache takes its default clock, so entries lapse after one hour by the system clock. For
    // a module named M its monitor is called "M @ CIdentityProviderServerService @ CSessionCache".
    m_identityProviderService = std::make_shared<CIdentityProviderServerService>(
        provider.channel, Brix::Common::Library::Random::MakeSharedRandomGenerator(), devices, credentials,
        boost::make_shared<ProofRequests>(m_bridge->GetModuleName(), "CIdentityProviderServerService"));
    // The processor itself tells which message types it handles, so this subscription follows the
    // processor without a list kept here.
    SubscribeWithProcessor(provider.processor->GetMessageTypes(), provider.processor);
}

}  // namespace Brix::Authentication::Server
