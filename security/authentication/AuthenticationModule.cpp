/*
 * Builds, starts and stops the authentication module's objects. Initialisation takes the server's
 * resources, creates the storages and caches that the services share, binds the message handlers,
 * then composes the services and the maintenance jobs. Starting brings up the identity verifier,
 * then the agents' login service, then the timers; preparing to stop flushes the error statistics
 * and stops the services. Two flags guard the order: starting throws until initialisation has run
 * to its end, and a start after a successful one does nothing.
 */
#include "security/authentication/AuthenticationModule.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/ReplicationVersionManagerMapper.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/CloneDeviceHwfCache.h"
#include "security/authentication/ClonedDeviceWait.h"
#include "security/authentication/CloningTicketsAutoHandling.h"
#include "security/authentication/DeviceSynchronization.h"
#include "security/authentication/EnrollmentResponseCache.h"
#include "security/authentication/EnvironmentValues.h"
#include "security/authentication/ModuleTimers.h"
#include "security/authentication/StorageFactory.h"
#include "security/authentication/interfaces/IAuthenticationAgentService.h"
#include "security/authentication/interfaces/IEnrollmentAgentService.h"
#include "security/authentication/interfaces/IEnrollmentServerService.h"
#include "security/authentication/interfaces/IIdentityProviderServerService.h"
#include "security/authentication/interfaces/IIdentityVerifierAgentService.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"
#include "security/common/BlacklistStorage.h"
#include "security/common/FingerprintComparer.h"

namespace Brix::Authentication::Server
{

namespace
{

using Brix::Common::Kernel::ResourceType;

// The enrolment responses kept for repeated enrolments.
constexpr std::size_t kResponseCacheSize = 10000;
// 3600 seconds is one hour, the same span as kCloneRecordLifetime below, but the two are set
// independently: this one is a bare count of seconds, the other a typed duration.
constexpr unsigned kResponseCacheExpirySeconds = 3600;
// How long a request may wait on the bus before it is refused.
constexpr std::int32_t kMaxUnprocessedSeconds = 30;
// The mapper type of the replication version manager.
constexpr std::int32_t kReplicationVersionManagerMapperType = 4;
// How long the cloned-device fingerprint cache keeps a record.
constexpr std::chrono::hours kCloneRecordLifetime{1};

}  // namespace

// Leaves both flags false and the pointers empty; OnInitialize fills them.
CAuthenticationModule::CAuthenticationModule() = default;

// Members are released in reverse order of declaration, so the maintenance objects go first and
// m_database goes last.
CAuthenticationModule::~CAuthenticationModule() = default;

// Works from dependencies to dependents: resources, bridge, storages, caches, processors,
// services, jobs. Most steps pass pointers on at construction, so moving a step up would hand over
// a pointer that is still null.
void CAuthenticationModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    using Brix::Common::Module::CFunctionCallMessageProcessor;
    // The resources in the order the module depends on them; a missing one
    // or one of the wrong interface ends the initialisation.
    auto database = resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
    // The results for the bus and the ID generator are dropped; the two calls only make
    // initialisation fail here when either resource is unusable.
    resources->GetResourceAs<Brix::Common::Kernel::IBusResource>(ResourceType::Bus);
    resources->GetResourceAs<Brix::Common::Kernel::IIdGeneratorResource>(ResourceType::IdGenerator);
    auto configuration = resources->GetResourceAs<Brix::Common::Kernel::IConfigurationResource>(
        ResourceType::ServerConfiguration);
    auto installConfiguration = resources->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
        ResourceType::InstallConfiguration);
    m_database = database;

    // The replication version manager is optional.
    const auto replicationVersions =
        std::dynamic_pointer_cast<Brix::Common::Database::IReplicationVersionManagerMapper>(
            m_database->GetMapper(kReplicationVersionManagerMapperType));
    // The bridge gets a raw pointer to the module, which does not keep the module alive.
    // replicationVersions is null when the mapper is absent or lacks the interface, and is passed
    // on as it is.
    m_bridge = std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
        this, configuration, installConfiguration, replicationVersions);

    // Local to this call and lent by reference to the Initialize functions, so what they build may
    // keep storages obtained from the factory but not the factory itself.
    CStorageFactory storages(m_database);
    const auto staticGroups = storages.GetStorage(StorageKind::StaticGroups);
    // Resolved this early because the clone cache below takes the pointer at construction.
    m_devices = std::dynamic_pointer_cast<Brix::Common::Database::IDeviceStorage>(
        storages.GetStorage(StorageKind::Devices));
    const auto responseCache =
        std::make_shared<CEnrollmentResponseCache>(kResponseCacheSize, kResponseCacheExpirySeconds);
    // One handler, with the one 30-second limit, is shared by all three Initialize calls.
    const auto expiration = std::make_shared<Brix::Common::Request::CExpirationHandler>(
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Authentication),
        kMaxUnprocessedSeconds);
    const auto cloneWait = ClonedDeviceWait(EnvironmentText(kClonedDeviceWaitVariable));
    const auto comparer = std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(
        std::make_shared<Brix::Authentication::Common::CBlacklistStorage>());
    // count() strips the unit from the wait, so the first argument is in whatever unit
    // ClonedDeviceWait returns; a change of that function's duration type would change its meaning
    // here.
    const auto cloneCache =
        std::make_shared<CCloneDeviceHwfCache>(cloneWait.count(), kCloneRecordLifetime, m_devices, comparer);

    // Every processor exists before the bindings are registered; a
    // processor gets a subscription, and its thread, only when its service
    // is composed.
    m_processors.enrollmentServer = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.enrollmentAgent = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.identityProvider = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.agentAuthentication = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.identityVerifier = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.module = std::make_shared<CFunctionCallMessageProcessor>();
    // Has to come before any subscription: the message types are read from the processor at that
    // moment, so a handler bound later would be missing from the list.
    RegisterBindings(m_processors);

    InitializeCredentialServiceProvider(responseCache, staticGroups, storages, expiration, cloneCache);
    InitializeAuthenticationService(responseCache, storages, expiration, cloneCache);
    InitializeIdentityVerifier(storages, expiration);

    // Filled only now, so m_sessionTokens is still null while the Initialize functions run; code
    // there has to take the session tokens from the factory.
    m_sessionTokens = std::dynamic_pointer_cast<Brix::Common::Database::ISessionTokenRegister>(
        storages.GetStorage(StorageKind::SessionTokens));
    m_staticGroups = std::dynamic_pointer_cast<IStaticGroupsStorage>(staticGroups);
    m_timers = std::make_shared<CSleepEventRegistrar>(m_bridge);
    m_deviceSynchronization =
        std::make_shared<CDeviceSynchronization>(m_devices, m_staticGroups, m_sessionTokens, m_timers);
    // Follows InitializeCredentialServiceProvider, which composes the enrolment server service
    // passed here. Both jobs also exist before the subscription below, after which maintenance
    // messages can arrive.
    m_cloningTickets = std::make_shared<CCloningTicketsAutoHandling>(m_enrollmentServerService, m_timers);

    // The module's own maintenance messages.
    SubscribeWithProcessor(m_processors.module->GetMessageTypes(), m_processors.module);
    // Set last, so an exception in any earlier step leaves the module refusing to start.
    m_initialized = true;
}

void CAuthenticationModule::OnStart()
{
    if (m_started)
        return;
    if (!m_initialized)
        throw std::runtime_error(
            "CAuthenticationModule: The module can not be started, because it has not been initialized yet.");
    // The agent service's start asks the identity verifier for the ID-token
    // key over the bus, so the verifier starts first.
    m_identityVerifierService->Start();
    // Throws when the verifier gives no key. The jobs then stay unarmed and m_started stays false,
    // so another OnStart call repeats the sequence from the verifier on.
    m_authenticationAgentService->Start();
    ArmMaintenanceJobs(*m_timers);
    m_started = true;
}

// The flush is called directly, not sent as a message, so it has returned before the first service
// is stopped.
void CAuthenticationModule::OnPrepareStop()
{
    // The error statistics are written out before the module stops.
    FlushErrors(
        std::make_shared<Brix::Common::Message::Authentication::CAuthenticationModuleFlushErrorsMessage>());
    // The services send nothing more on the bus.
    for (const auto& service : std::initializer_list<std::shared_ptr<IAuthenticationService>>{
             m_enrollmentAgentService, m_enrollmentServerService, m_identityProviderService,
             m_authenticationAgentService, m_identityVerifierService})
    {
        // A pointer is null when initialisation ended before its service was composed. The
        // verifier stands last in the list, so the login service that asks it for the key stops
        // before it, the reverse of OnStart.
        if (service)
            service->Stop();
    }
}

// The flag is ignored and the answer is always true, because the stopping work is done in
// OnPrepareStop.
bool CAuthenticationModule::OnStop(bool)
{
    return true;
}

}  // namespace Brix::Authentication::Server
