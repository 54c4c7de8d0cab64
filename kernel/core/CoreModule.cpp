/*
 * Supplies the server-specific steps that the base kernel calls during its life cycle. While the
 * kernel initialises, the server configuration is added before the listed modules are created;
 * after each module, a check looks for the database resource and, once it is there, connects it
 * and the configuration engine to that configuration. Changes to the configuration come back
 * through a callback into the base class. Start and stop wrap the base class's module handling
 * with audit entries, and configuration-engine access decisions go out as audit messages once a
 * bus exists.
 */
#include "kernel/core/CoreModule.h"

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/Bus.h"
#include "kernel/Environment.h"
#include "kernel/ResourceCollection.h"
#include "kernel/confeng/ConfigEngineModuleResource.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/resources/StartupConfigurationResource.h"

namespace Brix::Kernel
{

CCoreModule::CCoreModule(std::function<void(ModuleList&)> moduleList) : m_moduleList(std::move(moduleList)) {}

CCoreModule::~CCoreModule()
{
    // The resource outlives the kernel in the collection: it must not call
    // back into a kernel that is gone.
    if (auto settings = m_serverConfiguration.lock())
    {
        settings->SetOnChangeCallback(nullptr);
    }
}

void CCoreModule::Start()
{
    // Modules start first, so that one taking log entries can subscribe before the audit entry is
    // sent. An exception here leaves no start entry.
    StartModules();
    AuditStart();
}

bool CCoreModule::Stop(bool force)
{
    // A refused stop can be repeated, so the flag limits the entry to one per kernel object. It is
    // written before StopModules, while the started modules can still receive it, and the flag is
    // set first so that a throwing audit is not retried by the next attempt.
    if (!m_stopAudited)
    {
        m_stopAudited = true;
        AuditStop();
    }
    return StopModules(force);
}

namespace
{

constexpr std::uint64_t kAuditDomainServer = 0x0710000000000540ULL;
constexpr std::uint64_t kAuditActionStart = 0x071000000000053EULL;
constexpr std::uint64_t kAuditActionStop = 0x071000000000053DULL;
constexpr std::uint64_t kAuditDomainConfigEngine = 0x0710000000000536ULL;
constexpr std::uint64_t kAuditActionConfigEngineTransaction = 0x0710000000000449ULL;

}  // namespace

void CCoreModule::AuditStart()
{
    // The writer sends the entry when it goes out of scope; before the log
    // intake subscribes, it logs that nobody took it.
    Brix::Common::Module::CAuditLog<CCoreModule> audit(
        *this, GetInstallConfiguration()->GetProductInstanceID(), nullptr);
    audit.AddLog(kAuditDomainServer, "", kAuditActionStart, "ICU(4294969089)",
                 Brix::Common::Security::CSystemUser::Uuid);
    // Must be set before `audit` leaves scope, because the destructor sends the entry.
    audit.SetResult(Brix::Common::Module::AuditSuccess);
}

void CCoreModule::AuditStop()
{
    Brix::Common::Module::CAuditLog<CCoreModule> audit(
        *this, GetInstallConfiguration()->GetProductInstanceID(), nullptr);
    audit.AddLog(kAuditDomainServer, "", kAuditActionStop, "ICU(4294969088)",
                 Brix::Common::Security::CSystemUser::Uuid);
    audit.SetResult(Brix::Common::Module::AuditSuccess);
}

CCoreModule::TransactionAuditCallback CCoreModule::GetTransactionAuditCallback()
{
    // Captures the bare pointer, so the function must not be called after this kernel is
    // destroyed.
    return [this](const std::string& user, bool granted) { AuditConfigEngineTransaction(user, granted); };
}

void CCoreModule::AuditConfigEngineTransaction(const std::string& user, bool granted)
{
    // Native modules check transactions while they load, before the bus
    // exists; those decisions are not audited.
    const auto bus = GetBus();
    if (!bus)
    {
        return;
    }
    namespace Symbols = Brix::Common::Module::AuditSymbols;
    auto entry = std::make_shared<Brix::Common::Message::Logs::CEventLogReceived>(
        Brix::Common::Message::Logs::CEventLogReceived::AuditBusLogType);
    auto& symbols = *entry->GetSymbolContainer();
    symbols.SetInt64(Symbols::Severity, Symbols::SeverityInformation);
    symbols.SetUuid(Symbols::SourceUuid, GetInstallConfiguration()->GetProductInstanceID());
    symbols.AddCurrentTime(Symbols::Occurred);
    // Without a user the symbol is left out rather than set to an empty identifier.
    if (!user.empty())
    {
        symbols.SetUuid(Symbols::User, user);
    }
    symbols.SetResourceId(Symbols::Domain, static_cast<std::int64_t>(kAuditDomainConfigEngine));
    symbols.SetResourceId(Symbols::Action, static_cast<std::int64_t>(kAuditActionConfigEngineTransaction));
    symbols.SetString(Symbols::Detail, "ICU(4294968427)");
    symbols.SetResourceId(
        Symbols::Result, static_cast<std::int64_t>(granted ? Symbols::ResultSuccess : Symbols::ResultDenied));
    entry->SetReadOnly();
    // The context is a fresh one; the audited user travels only in the entry's User symbol.
    bus->SendMessage(entry, std::make_shared<Brix::Common::Security::CUserContext>());
}

void CCoreModule::GetModuleList(ModuleList& modules)
{
    // Calling an empty std::function would throw std::bad_function_call; here it simply adds no
    // modules.
    if (m_moduleList)
    {
        m_moduleList(modules);
    }
}

std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> CCoreModule::CreateStartupConfiguration(
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration)
{
    // The name is appended without a separator, so the directory must already end with one.
    return std::make_shared<Common::CStartupConfigurationResource>(
        installConfiguration->GetProductConfigurationDirectory() + "StartupConfiguration.ini");
}

void CCoreModule::OnModuleInitialized(const Brix::Common::Kernel::IModule&,
                                      const CResourceCollectionPtr& resources)
{
    // If the third module adds the database, the first two calls return on the missing resource,
    // the third connects everything, and later calls return on the flag.
    if (m_databaseAttached || !resources->HasResource(Brix::Common::Kernel::ResourceType::Database))
    {
        return;
    }
    // The configuration engine hears of changes from now on; a failed
    // registration leaves the server running without those notices.
    std::shared_ptr<Common::CConfigEngineModuleResource> configEngine;
    if (resources->HasResource(Brix::Common::Kernel::ResourceType::ConfigEngine))
    {
        configEngine = resources->GetResourceAs<Common::CConfigEngineModuleResource>(
            Brix::Common::Kernel::ResourceType::ConfigEngine);
        // Only runtime errors are tolerated; other exceptions leave the method before the database
        // is attached. After a tolerated failure the engine is still handed to the settings below.
        try
        {
            configEngine->RegisterChangeCallback();
        }
        catch (const std::runtime_error& error)
        {
            Logger()->error("Failed to register the configuration engine's change notification: {}",
                            error.what());
        }
    }
    auto database = resources->GetResource(Brix::Common::Kernel::ResourceType::Database);
    auto settings = resources->GetResourceAs<Brix::Common::Kernel::IServerConfigurationResource>(
        Brix::Common::Kernel::ResourceType::ServerConfiguration);
    // Set before the database, so the engine is known when AttachDatabase runs; it is null when no
    // engine resource exists.
    settings->SetConfigEngineResource(configEngine);
    settings->AttachDatabase(database);
    // Set last, so an exception above does not mark the database as attached.
    m_databaseAttached = true;
}

void CCoreModule::InitializeAdditionalResources(const CResourceCollectionPtr& resources)
{
    auto settings = std::make_shared<CServerConfigurationResourceImpl>(GetInstallConfiguration());
    settings->SetOnChangeCallback([this] { OnServerConfigurationChanged(); });
    resources->AddResource(settings, false);
    // Held weakly: the destructor clears the callback if the resource still exists, and the kernel
    // does not prolong its life.
    m_serverConfiguration = settings;
    if (Common::GetEnvironmentVariable("QUOR_PROMETHEUS_PORT"))
    {
        resources->AddResource(std::make_shared<CPrometheusMetricsResource>(Logger()), false);
    }
}

}  // namespace Brix::Kernel
