/*
 * Runs the service's modules through their whole life and provides the resources they share. Load
 * sets up crash dumps, then Initialize registers the resources and initializes the listed modules
 * in order; Start starts them in that order, and PrepareStop and Stop walk them backwards. Two
 * lists carry the state: m_initializedModules owns what must be unloaded, m_startedModules what
 * must be stopped. Beside the modules, one background thread sends pending crash dumps, and it has
 * to be joined before the members it uses go away.
 */
#include "kernel/core/CommonCoreModule.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "infrastructure/crashdump/CrashDumpHandler.h"
#include "infrastructure/crashreport/CrashDumpRun.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/net/SslGlobalInit.h"
#include "infrastructure/platform/MachineIdentifier.h"
#include "kernel/Bus.h"
#include "kernel/Environment.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/confeng/CEModuleManager.h"
#include "kernel/confeng/ConfigEngineModuleResource.h"
#include "kernel/core/HostServices.h"
#include "kernel/core/SpdLogAdapter.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ModuleManagerResource.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/modhost/CertificateChainForwarder.h"
#include "kernel/modhost/ConfigEngineBinding.h"
#include "kernel/modhost/HostServices.h"
#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/ModuleManagerResource.h"
#include "kernel/modhost/ProductInformation.h"
#include "kernel/modhost/PushNotificationServiceResource.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/tls/TLSProviderResource.h"
#include "kernel/tls/TlsModuleAdapter.h"
#include "messages/catalogue/Configuration.h"
#include "messages/kernel/KernelModulesStarted.h"

namespace Brix::Kernel::Common
{

namespace
{

using Brix::Common::Kernel::ResourceType;
using Clock = std::chrono::steady_clock;

constexpr const char* kBuildVersion = "13.1.550.0";
// Values of the schema enumeration Brix.Common.DataDefinition.Common.Product.
constexpr std::int32_t kProductServer = 3;
constexpr std::int32_t kProductBrenvikServer = 7;
// A lower number lets more lines through. ApplyTraceLevel relies on this order when it compares a
// configured level with kLevelInformation.
constexpr int kLevelDebug = 1;
constexpr int kLevelInformation = 2;
constexpr int kLevelWarning = 3;

// The steady clock does not jump when the system time is set, so a duration cannot turn negative
// during a long start.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Both values are made signed before subtracting, because a module may leave the process with less
// memory than before. From 1200 to 1000 this gives -200, where unsigned arithmetic would wrap to a
// huge number.
std::int32_t MemoryDifference(std::uint64_t after, std::uint64_t before)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before));
}

// The machine's identifier: weights not counted, no preferred identifier;
// the nil identifier when none can be made.
std::string HardwareFingerprint()
{
    // The buffer starts zeroed, so the result is an empty string if nothing is written to it.
    char text[128] = {};
    MachineIdentifierText(text, sizeof(text), 0, nullptr, nullptr);
    return text;
}

}  // namespace

ProductVersion ReadProductVersion(const std::string& version)
{
    ProductVersion result;
    const char* const end = version.data() + version.size();
    const auto major = std::from_chars(version.data(), end, result.major);
    if (major.ec != std::errc() || major.ptr == end || *major.ptr != '.')
    {
        return {};
    }
    const auto minor = std::from_chars(major.ptr + 1, end, result.minor);
    if (minor.ec != std::errc() || (minor.ptr != end && *minor.ptr != '.'))
    {
        return {};
    }
    result.readable = true;
    return result;
}

// The second number in statm is the count of resident pages. With 4096-byte pages, 25600 pages
// give 25600 * 4096 / 1024 = 102400 KiB. When the file cannot be read the result is 0, which
// serves only log lines here.
std::uint64_t ReadUsedMemoryKiB()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident))
    {
        return 0;
    }
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

CCommonCoreModule::CCommonCoreModule()
    : m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Common))
{
    // The TLS library stays bound for the life of the service.
    Brix::Tls::AcquireSslGlobalInit();
}

// The order matters. The sender thread uses this object and its logger, so it is joined first; the
// modules are released next, while the TLS library is still bound; the release then matches the
// acquire in the constructor.
CCommonCoreModule::~CCommonCoreModule()
{
    StopCrashDumpSender();
    UnloadModules();
    Brix::Tls::ReleaseSslGlobalInit();
}

// The handler and the resources are stored first, because PrepareCrashDumps reads both and
// Initialize passes the handler on to the module manager resource. Dumps are set up before
// Initialize so that a crash during the start already has a place to go. The decision about
// sending comes last, since it needs m_installConfiguration and the server configuration.
void CCommonCoreModule::Load(const CResourceCollectionPtr& resources,
                             Products::Common::Brix::CrashDump::ICrashDumpHandler* crashDumpHandler)
{
    m_crashDumpHandler = crashDumpHandler;
    m_resources = resources;
    PrepareCrashDumps();
    Initialize(resources);
    DecideCrashDumpSending();
}

void CCommonCoreModule::PrepareCrashDumps()
{
    // Taken from the resources, because m_installConfiguration is not set until Initialize runs.
    auto installConfiguration =
        m_resources->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
            ResourceType::InstallConfiguration);
    const std::filesystem::path dumps = installConfiguration->GetCrashDumpsDirectory();
    const std::filesystem::path local = dumps / "Local";
    // Failures to create the directories or to set their rights are ignored, so they do not end
    // the start. Creating Local also creates its parent, and both are then limited to the owner,
    // whatever rights they had before.
    std::error_code ignored;
    std::filesystem::create_directories(local, ignored);
    std::filesystem::permissions(dumps, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    std::filesystem::permissions(local, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    if (m_crashDumpHandler != nullptr)
    {
        // Until sending has been decided, dumps go to the Local subdirectory, apart from the
        // directory the sender is given.
        m_crashDumpHandler->SetDumpDirectory(local.string() + "/");
        m_crashDumpHandler->SetProperties(
            {{"Version", installConfiguration->GetProductVersion()},
             {"BuildVersion", kBuildVersion},
             {"ProductInstanceID", installConfiguration->GetProductInstanceID()},
             {"ProductName", installConfiguration->GetProductName()},
             {"ProductLine", installConfiguration->GetProductLine()}});
    }
}

// Answers false rather than failing while the installation or server configuration is not there
// yet, so it can be called at any stage. The product type must be one of the two server types and
// telemetry must be enabled; a resource of another class makes the cast null and counts as not
// allowed.
bool CCommonCoreModule::IsCrashDumpSendingAllowed() const
{
    if (!m_installConfiguration || !m_resources ||
        !m_resources->HasResource(ResourceType::ServerConfiguration))
    {
        return false;
    }
    const auto productType = m_installConfiguration->GetProductType();
    auto settings = std::dynamic_pointer_cast<Brix::Common::Kernel::IServerConfigurationResource>(
        m_resources->GetResource(ResourceType::ServerConfiguration));
    return settings && (productType == kProductServer || productType == kProductBrenvikServer) &&
           settings->IsTelemetryEnabled();
}

// Runs after Initialize, since both branches use m_installConfiguration. When sending is not
// allowed, the handler keeps the Local directory set by PrepareCrashDumps and old dumps are
// removed; a failure there is only logged, because it must not stop the service from starting.
void CCommonCoreModule::DecideCrashDumpSending()
{
    if (!IsCrashDumpSendingAllowed())
    {
        m_logger->info("Skipping crash dumps sending (disabled in configuration)");
        try
        {
            Products::Common::Brix::CrashReport::RemoveOldCrashDumps(*m_installConfiguration, *m_logger);
        }
        catch (const std::exception& error)
        {
            m_logger->warn("Failed to remove old crash dumps with error: {}", error.what());
        }
        return;
    }
    if (m_crashDumpHandler != nullptr)
    {
        // New dumps are directed to the sender's directory before the sender starts.
        m_crashDumpHandler->SetDumpDirectory(m_installConfiguration->GetCrashDumpsDirectory());
    }
    SendCrashDumps();
}

// Only one sender may exist, as m_crashDumpThread is the single handle through which it is
// stopped. StopCrashDumpSender clears that handle, after which a new sender can be started.
void CCommonCoreModule::SendCrashDumps()
{
    if (m_crashDumpThread)
    {
        throw std::runtime_error("SendCrashDumps: Thread is already initialized");
    }
    m_logger->info("Starting crash dumps sending thread");
    // The directory and the resources are copied into the thread, but this object is captured as a
    // plain pointer. That is why the destructor has to join the thread before anything else.
    m_crashDumpThread = std::make_shared<std::jthread>(
        [this, directory = m_installConfiguration->GetCrashDumpsDirectory(), resources = m_resources](
            const std::stop_token& stop) { RunCrashDumpSender(stop, directory, resources); });
}

// The body of the sender thread. An exception leaving a thread function ends the whole process, so
// everything is caught here and logged; a failed sending run costs only the reports.
void CCommonCoreModule::RunCrashDumpSender(const std::stop_token& stop, const std::string& directory,
                                           const CResourceCollectionPtr& resources)
{
    m_logger->info("Initiating crash dumps sender for directory: {}", directory);
    try
    {
        auto installConfiguration =
            resources->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
                ResourceType::InstallConfiguration);
        auto settings = std::dynamic_pointer_cast<Brix::Common::Kernel::IServerConfigurationResource>(
            resources->GetResource(ResourceType::ServerConfiguration));
        if (!settings)
        {
            throw std::runtime_error("The server configuration resource is missing");
        }
        Products::Common::Brix::CrashReport::CrashDumpTransportSettings transport;
        const auto productType = installConfiguration->GetProductType();
        // The proxy is taken over only for the two server product types, and only when it is
        // enabled; otherwise the transport keeps its initial proxy values.
        if (productType == kProductServer || productType == kProductBrenvikServer)
        {
            const auto proxy = settings->GetProxySettings();
            if (proxy.enabled)
            {
                transport.proxyHost = proxy.host;
                transport.proxyPort = proxy.port;
                transport.proxyUser = proxy.user;
                transport.proxyPassword = proxy.password;
            }
        }
        const auto service = settings->GetCrashReportService();
        // An empty host or a port of 0 means not configured, and each leaves the matching default
        // in place. A configured host can therefore be combined with the default port, and the
        // other way round.
        if (!service.host.empty())
        {
            transport.service.host = service.host;
        }
        if (service.port != 0)
        {
            transport.service.httpsPort = service.port;
        }
        // The reports name the loaded updatable modules when the module
        // manager resource lists them.
        std::string modulesText;
        if (resources->HasResource(ResourceType::ModuleManager))
        {
            modulesText =
                resources
                    ->GetResourceAs<Brix::Common::Kernel::IModuleManagerResource>(ResourceType::ModuleManager)
                    ->GetModuleVersionsText();
        }
        // The stop token is handed on because this function never looks at it itself; how soon
        // StopCrashDumpSender can return depends on this call.
        Products::Common::Brix::CrashReport::SendPendingCrashDumps(*installConfiguration, transport,
                                                                   modulesText, *m_logger, stop);
    }
    catch (const std::exception& error)
    {
        m_logger->error("Crash dumps sending thread failed with error: {}", error.what());
    }
    catch (...)
    {
        m_logger->error("Crash dumps sending thread failed with unknown error");
    }
}

// Does nothing when no sender exists, so both PrepareStop and the destructor can call it. The join
// waits until RunCrashDumpSender has returned, after which the thread no longer touches this
// object.
void CCommonCoreModule::StopCrashDumpSender()
{
    if (!m_crashDumpThread)
    {
        return;
    }
    m_logger->info("Stopping crash dumps sending thread");
    m_crashDumpThread->request_stop();
    m_crashDumpThread->join();
    m_crashDumpThread.reset();
}

void CCommonCoreModule::UpdateCrashDumpSettings()
{
    if (m_crashDumpHandler == nullptr || !m_installConfiguration)
    {
        return;
    }
    // Dumps go where the sender finds them only while sending is allowed.
    const std::string dumps = m_installConfiguration->GetCrashDumpsDirectory();
    // The subdirectory is added without a separator, so the configured path must end in a slash:
    // "/x/dumps/" becomes "/x/dumps/Local/". Only the place for new dumps changes here; the sender
    // thread is neither started nor stopped.
    m_crashDumpHandler->SetDumpDirectory(IsCrashDumpSendingAllowed() ? dumps : dumps + "Local/");
}

// The dump directory is settled before the message goes out, so modules reacting to it find that
// change in place. The trace level is applied last, with the normal rather than the start-up rule.
void CCommonCoreModule::OnServerConfigurationChanged()
{
    UpdateCrashDumpSettings();
    BroadcastConfigurationChanged();
    ApplyTraceLevel(false);
}

void CCommonCoreModule::BroadcastConfigurationChanged()
{
    auto message = std::make_shared<Brix::Common::Message::Configuration::CConfigurationChangedMessage>();
    // One message object is shared by whoever receives it, so it is locked against changes before
    // it is sent.
    message->SetReadOnly();
    // The bus exists only from the middle of Initialize on. A configuration change before that is
    // not announced.
    if (m_bus)
    {
        m_bus->SendMessage(message, Brix::Common::Security::CUserContext::GetCurrent());
    }
}

// An empty callback, which InitializeUpdateableModuleResources stores as the audit option of the
// configuration engine's transactions.
CCommonCoreModule::TransactionAuditCallback CCommonCoreModule::GetTransactionAuditCallback()
{
    return {};
}

// Each step builds on the ones before it: the installation configuration feeds the rest, the trace
// level is set before the first log lines, and all shared resources are registered before any
// module is initialized. An exception from a step leaves this method and ends the start; modules
// already initialized stay in m_initializedModules and are released by UnloadModules.
void CCommonCoreModule::Initialize(const CResourceCollectionPtr& resources)
{
    m_resources = resources;
    m_installConfiguration = resources->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
        ResourceType::InstallConfiguration);
    resources->AddResource(CreateStartupConfiguration(m_installConfiguration), false);
    ApplyTraceLevel(true);
    // Set before the module manager is created, so the directory is known by the time native
    // modules can exist.
    SetProgramDataDirectoryForModules(m_installConfiguration->GetProgramDataDirectory());
    InitializeUpdateableModuleResources(resources, m_installConfiguration);

    m_bus = std::make_shared<CBus>();
    resources->AddResource(m_bus, false);
    resources->AddResource(std::make_shared<CIdGenerator>(), false);
    // Called once the bus and the id generator are registered but before any module is created, so
    // what is added here can be found by every module's Initialize.
    InitializeAdditionalResources(resources);

    // The order of this list is the order of initializing and starting, and its reverse is the
    // order of stopping and unloading. A module that depends on another must therefore come after
    // it.
    ModuleList modules;
    GetModuleList(modules);

    LogLocalTime();
    CheckProcessLocale();
    LogInstallConfiguration();

    if (resources->HasResource(ResourceType::ModuleManager))
    {
        const auto moduleManager = resources->GetResourceAs<Brix::Common::Kernel::IModuleManagerResource>(
            ResourceType::ModuleManager);
        m_logger->info("Loaded Varn modules: {}", moduleManager->GetModuleVersionsText());
        // m_nativeModules was set by InitializeUpdateableModuleResources above. The TLS resource
        // is added before the loop below, so modules can look it up while they initialize.
        if (m_nativeModules)
        {
            // Throws "An error occurred during SSL module initialization."
            // when no TLS module can be bound, which ends the start.
            resources->AddResource(std::make_shared<TLSProviderResource>(
                                       Products::Common::TLS::TlsModuleAdapter::CreateImpl(m_nativeModules)),
                                   false);
        }
    }
    m_logger->info("Used memory before loaded module libraries is {} KB", ReadUsedMemoryKiB());

    const auto allStart = Clock::now();
    for (const auto& [listName, factory] : modules)
    {
        auto module = factory();
        // A factory may return null to leave its module out; such an entry never reaches either
        // list.
        if (!module)
        {
            continue;
        }
        const auto name = module->GetName();
        m_logger->info("Initializing module {}", name);
        const auto memoryBefore = ReadUsedMemoryKiB();
        const auto start = Clock::now();
        module->Initialize(resources);
        // Added only after Initialize has returned, so a module that throws is never started or
        // stopped. The hook after it can rely on the module being initialized.
        m_initializedModules.push_back(module);
        OnModuleInitialized(*module, resources);
        m_logger->info("Initialized module {} (used {} KB) initialization took {} milliseconds", name,
                       MemoryDifference(ReadUsedMemoryKiB(), memoryBefore), MillisecondsSince(start));
    }
    m_logger->info("Initialization of modules took {} milliseconds", MillisecondsSince(allStart));
}

void CCommonCoreModule::LogInstallConfiguration()
{
    const auto& config = *m_installConfiguration;
    m_logger->info("InstallConfiguration: ProductLine: {}", config.GetProductLine());
    m_logger->info("InstallConfiguration: ProductVersion: {}", config.GetProductVersion());
    m_logger->info("InstallConfiguration: Locale: {}", config.GetLocale());
    m_logger->info("InstallConfiguration: ProductInstanceID: {}", config.GetProductInstanceID());
    m_logger->info("InstallConfiguration: ProgramDataDirectory: {}", config.GetProgramDataDirectory());
    m_logger->info("InstallConfiguration: ProductConfigurationDirectory: {}",
                   config.GetProductConfigurationDirectory());
    m_logger->info("InstallConfiguration: ProgramLogsDirectory: {}", config.GetProgramLogsDirectory());
    m_logger->info("InstallConfiguration: TempDirectory: {}", config.GetTempDirectory());
    m_logger->info("InstallConfiguration: ProgramLibraryDirectory: {}", config.GetProgramLibraryDirectory());
    m_logger->info("InstallConfiguration: ProgramVarnUpdatableModulesDirectory: {}",
                   config.GetProgramVarnUpdatableModulesDirectory());
    m_logger->info("InstallConfiguration: CrashDumpsDirectory: {}", config.GetCrashDumpsDirectory());
    m_logger->info("Hardware Fingerprint: {}", HardwareFingerprint());

    Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger()->AddStatusLog(
        "Product install configuration:\nProduct type: " + config.GetProductName() +
            "\nProduct version: " + config.GetProductVersion() + "\nProduct locale: " + config.GetLocale(),
        "Product");
}

void CCommonCoreModule::Start()
{
    StartModules();
}

// The started list is cleared and then filled one by one, each module after its own Start has
// returned. If a Start throws, the list names exactly the modules that are running, and only those
// will be stopped.
void CCommonCoreModule::StartModules()
{
    auto memory = ReadUsedMemoryKiB();
    m_logger->info("Used memory before modules start-up is {} KB", memory);
    m_startedModules.clear();
    const auto allStart = Clock::now();
    for (const auto& module : m_initializedModules)
    {
        const auto name = module->GetName();
        m_logger->info("Starting module {}", name);
        const auto start = Clock::now();
        module->Start();
        m_startedModules.push_back(module);
        const auto after = ReadUsedMemoryKiB();
        m_logger->info("Started module {} (used {} KB) starting took {} milliseconds", name,
                       MemoryDifference(after, memory), MillisecondsSince(start));
        // The reading after one module is the baseline for the next. Readings of 50000, 52000 and
        // 51500 are logged as 2000 and -500.
        memory = after;
    }
    m_logger->info("Starting of modules took {} milliseconds", MillisecondsSince(allStart));
    // Sent after the loop, so every module has been started when a subscriber hears of it.
    NotifyKernelModulesStarted();
    m_logger->info("Used memory after modules start-up is {} KB", memory);
    // Comes last because it may raise the level to warnings only, which would hide the lines
    // above.
    ApplyTraceLevel(false);
}

void CCommonCoreModule::NotifyKernelModulesStarted()
{
    // Only a runtime_error is taken to mean that nobody subscribed; an exception of another kind
    // still reaches the caller of Start.
    try
    {
        m_bus->SendMessage(std::make_shared<Brix::Common::Message::Kernel::CKernelModulesStarted>(),
                           Brix::Common::Security::CUserContext::GetCurrent());
    }
    catch (const std::runtime_error&)
    {
        // Nobody needs to hear about it: no module subscribed.
    }
}

// The sender is joined first so that it does not run on while modules shut down, and the trace
// level is lowered so that the shutdown lines are written. Modules are told in reverse start
// order, and the list stays unchanged because StopModules walks it afterwards.
void CCommonCoreModule::PrepareStop()
{
    StopCrashDumpSender();
    ApplyTraceLevel(true);
    m_logger->info("Used memory before modules shutdown is {} KB", ReadUsedMemoryKiB());
    for (auto module = m_startedModules.rbegin(); module != m_startedModules.rend(); ++module)
    {
        m_logger->info("Preparing to stop module: {}", (*module)->GetName());
        (*module)->PrepareStop();
    }
}

bool CCommonCoreModule::Stop(bool force)
{
    return StopModules(force);
}

// Stops modules in reverse start order and either unloads everything or puts things back. Suppose
// A, B and C are running and A refuses without force: C and B have stopped by then, so B and then
// C are started again and the result is false. With force, everything is unloaded and the result
// is true whatever the modules or the bus say.
bool CCommonCoreModule::StopModules(bool force)
{
    std::vector<Brix::Common::Kernel::IModulePtr> stopped;
    bool refused = false;
    for (auto module = m_startedModules.rbegin(); module != m_startedModules.rend(); ++module)
    {
        const auto name = (*module)->GetName();
        if (force)
        {
            m_logger->info("Force stopping module: {}", name);
        }
        else
        {
            m_logger->info("Stopping module: {}", name);
        }
        if (!(*module)->Stop(force))
        {
            m_logger->info("Stop was not possible: {}", name);
            refused = true;
            break;
        }
        stopped.push_back(*module);
    }
    // Looked at only after the loop, so messages sent by modules while stopping are counted.
    // Without a bus there is nothing waiting, which counts as empty.
    const bool busEmpty = !m_bus || m_bus->AreQueuesEmpty();
    if (!busEmpty)
    {
        m_logger->info("Bus is not empty.");
    }
    if (force || (!refused && busEmpty))
    {
        UnloadModules();
        return true;
    }
    // The stopped list runs from the last started module to the first, so walking it backwards
    // restores the start order. m_startedModules was not changed, so a later Stop covers the same
    // modules again.
    for (auto module = stopped.rbegin(); module != stopped.rend(); ++module)
    {
        m_logger->info("Restarting module: {}", (*module)->GetName());
        (*module)->Start();
    }
    return false;
}

// The started list is dropped first, so that of the two lists only m_initializedModules still
// holds the modules. Taking them from the back then releases them in reverse order of
// initialization, and a module goes before those it may depend on. Calling this again on empty
// lists does nothing.
void CCommonCoreModule::UnloadModules()
{
    m_startedModules.clear();
    while (!m_initializedModules.empty())
    {
        if (m_initializedModules.back())
        {
            m_logger->info("Unloading module: {}", m_initializedModules.back()->GetName());
        }
        m_initializedModules.pop_back();
    }
}

// Sets up everything around the native modules: host services first, then the module manager, then
// the resources built on it. The host side comes first so that a module loaded by the manager
// finds the logger, the product texts and the services already in place.
void CCommonCoreModule::InitializeUpdateableModuleResources(
    const CResourceCollectionPtr& resources,
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration)
{
    const std::string directory = installConfiguration->GetProgramVarnUpdatableModulesDirectory();
    m_logger->info("Loading Varn modules from {}", directory);
    // The updatable native modules are built for a product of at least major
    // version 6. A version without a readable major.minor pair cannot show
    // that and is refused the same way.
    const auto version = ReadProductVersion(installConfiguration->GetProductVersion());
    if (!version.readable || version.major <= 5)
    {
        throw std::runtime_error("Rebuild with VERSION specified in MS_BUILD to at least 6.5.0.0");
    }

    m_moduleManagerLogger = std::make_shared<Products::Common::Brix::TraceLog::SpdLogAdapter>(m_logger);
    ModuleHost::SetHostServicesLogger(m_moduleManagerLogger);
    ModuleHost::SetHostProductTexts({directory, std::to_string(installConfiguration->GetProductType()),
                                     installConfiguration->GetProductName(),
                                     installConfiguration->GetProductVersion(),
                                     installConfiguration->GetProductInstanceID()});
    // The second argument matches the number of values the lambda takes from its argument array:
    // two here, a buffer address and its size, and one for the services below. Addresses arrive as
    // plain integers and are cast back before use.
    ModuleHost::SetKernelHostService(2022, 2,
                                     [](const ModuleHost::HostServiceArguments& a)
                                     {
                                         return HostServiceProgramDataDirectory(
                                             reinterpret_cast<std::uint16_t*>(a[0]),
                                             static_cast<std::uint32_t>(a[1]));
                                     });
    ModuleHost::SetKernelHostService(2043, 1,
                                     [](const ModuleHost::HostServiceArguments& a)
                                     { return HostService2043(reinterpret_cast<void*>(a[0])); });
    ModuleHost::SetKernelHostService(2044, 1,
                                     [](const ModuleHost::HostServiceArguments& a)
                                     { return HostService2044(reinterpret_cast<void*>(a[0])); });
    // The installation names the key and the signer that every module file
    // must be signed with; a missing key file leaves nothing trusted, so no
    // module loads.
    ModuleHost::ModuleTrust trust;
    std::ifstream keyFile(installConfiguration->GetModuleRootKeyFile(), std::ios::binary);
    trust.rootKey.assign(std::istreambuf_iterator<char>(keyFile), std::istreambuf_iterator<char>());
    trust.signer = installConfiguration->GetModuleSignerName();
    // The configuration engine works on the updatable-modules directory and
    // learns the product's version; its transaction steps are checked by
    // owner and rights, audited, and closed after an hour without use.
    ModuleHost::ConfigEngineSetup configEngine{directory, "brix", static_cast<std::uint32_t>(version.major),
                                               static_cast<std::uint32_t>(version.minor)};
    ModuleHost::CConfigEngineTransactions::Options transactions;
    transactions.audit = GetTransactionAuditCallback();
    // The trust, engine and transaction settings are moved in and must not be used below this
    // line. The logger is shared instead, because the host services use the same one.
    auto manager = std::make_shared<ModuleHost::CModuleManager>(
        directory, std::move(trust), m_moduleManagerLogger, std::move(configEngine), std::move(transactions));
    ModuleHost::SetHostServicesManager(manager);
    // Kept because Initialize needs the manager again to build the TLS provider.
    m_nativeModules = manager;
    ModuleHost::RegisterTransactionNoticeService(manager);
    auto moduleManagerResource = std::make_shared<CModuleManagerResource>(manager);
    // This is the plain pointer given to Load and may be null. Load stores it before calling
    // Initialize so that it is already set here.
    moduleManagerResource->SetLoadRecordListener(m_crashDumpHandler);
    resources->AddResource(moduleManagerResource, false);

    // This is a view over the same manager, not a second set of modules, so the engine resource
    // and the module manager resource work on the same loaded modules.
    auto configEngineManager = CreateConfigEngineModuleManager(manager, installConfiguration);
    m_configEngineLogger = std::make_shared<Products::Common::Brix::TraceLog::SpdLogAdapter>(
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::ConfigEngine));
    configEngineManager->SetLogger(m_configEngineLogger);
    // The callback copies the logger instead of capturing this object, so it stays usable for as
    // long as the resource is held.
    resources->AddResource(
        std::make_shared<CConfigEngineModuleResource>(
            configEngineManager, installConfiguration->GetProductName(),
            [logger = m_logger] { logger->warn("Old CE configuration changed was called."); }),
        false);

    auto pushNotification = std::make_shared<CPushNotificationServiceResource>(
        manager, Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                     Brix::Common::TraceLog::LoggerScope::PushNotification));
    // The forwarder is built around the same object that is added to the resources next, so both
    // paths lead to one push notification resource.
    ModuleHost::SetVerifyCertificateChainCallback(CCertificateChainForwarder(pushNotification));
    resources->AddResource(pushNotification, false);
}

std::shared_ptr<CCEModuleManager> CCommonCoreModule::CreateConfigEngineModuleManager(
    const std::shared_ptr<ModuleHost::CModuleManager>& manager,
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>&)
{
    return std::make_shared<CCEModuleManager>(manager);
}

// Empty here, as is OnModuleInitialized below; they mark the two points in Initialize, before the
// modules are created and after each one is ready, where extra steps fit in.
void CCommonCoreModule::InitializeAdditionalResources(const CResourceCollectionPtr&) {}

void CCommonCoreModule::OnModuleInitialized(const Brix::Common::Kernel::IModule&,
                                            const CResourceCollectionPtr&)
{
}

// Picks the level from what is known so far. Without a server configuration it is 2 while starting
// or stopping and 3 otherwise; a server configuration of another class gives 1. A configured level
// is used as it is, except that starting or stopping caps it at 2: 3 becomes 2, while 1 stays 1.
// Before the resources are set, nothing is changed.
void CCommonCoreModule::ApplyTraceLevel(bool starting)
{
    if (!m_resources)
    {
        return;
    }
    int level = starting ? kLevelInformation : kLevelWarning;
    if (m_resources->HasResource(ResourceType::ServerConfiguration))
    {
        auto settings = std::dynamic_pointer_cast<Brix::Common::Kernel::IServerConfigurationResource>(
            m_resources->GetResourceAs<Brix::Common::Kernel::IConfigurationResource>(
                ResourceType::ServerConfiguration));
        if (!settings)
        {
            level = kLevelDebug;
        }
        else
        {
            level = settings->GetTraceLogVerbosity();
            // Start-up and shutdown lines are written whatever is configured.
            if (starting && level > kLevelInformation)
            {
                level = kLevelInformation;
            }
        }
    }
    Brix::Common::TraceLog::SetTraceLevel(level);
}

void CCommonCoreModule::LogLocalTime()
{
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local structure, so no buffer is shared with other threads. The
    // formatted text has 19 characters and fits easily.
    std::tm local = {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    m_logger->info("Local time is {}", text);
}

// Makes sure that paths can be used at all. Boost.Filesystem sets up its character conversion from
// the environment's locale, and that throws when the environment names a locale the system lacks.
// The call to unique_path serves only to bring this out early; its result is dropped.
void CCommonCoreModule::CheckProcessLocale()
{
    try
    {
        boost::filesystem::unique_path("%%%%-%%%%-%%%%-%%%%");
        return;
    }
    catch (const std::exception& error)
    {
        // The cause can be told only from the text: libstdc++ reports a bad locale with a message
        // ending in "locale name not valid". Any other error is not about the locale and is passed
        // on.
        if (std::strstr(error.what(), "locale name not valid") == nullptr)
        {
            throw;
        }
    }
    m_logger->warn("Invalid locale settings. Changing to 'C'");
    // The category names are also the names of the environment variables, so one table serves both
    // loops below.
    const std::pair<int, const char*> categories[] = {
        {LC_ALL, "LC_ALL"},           {LC_COLLATE, "LC_COLLATE"},   {LC_CTYPE, "LC_CTYPE"},
        {LC_MESSAGES, "LC_MESSAGES"}, {LC_MONETARY, "LC_MONETARY"}, {LC_NUMERIC, "LC_NUMERIC"},
        {LC_TIME, "LC_TIME"}};
    // setlocale changes only the locale that the C library uses now. The environment has to change
    // as well, because a locale created from it later reads the variables again.
    for (const auto& [category, name] : categories)
    {
        if (std::setlocale(category, "C") == nullptr)
        {
            throw std::runtime_error(std::string("Failed to change locale category ") + name + " to 'C'");
        }
    }
    std::vector<std::pair<std::string, std::string>> variables;
    for (const auto& [category, name] : categories)
    {
        variables.emplace_back(name, "C");
    }
    variables.emplace_back("LANG", "");
    {
        // setenv may move the environment while another thread reads it, so the lock is held for
        // the whole set of changes; it protects only against code that takes the same mutex. The
        // last argument of 1 replaces values that are already set.
        std::lock_guard lock(EnvironmentMutex());
        for (const auto& [name, value] : variables)
        {
            if (setenv(name.c_str(), value.c_str(), 1) != 0)
            {
                throw std::runtime_error(fmt::format("Failed to change environment variable '{}' to '{}': {}",
                                                     name, value, std::strerror(errno)));
            }
        }
    }
    // The same probe again, this time outside a try block: if the locale is still unusable, the
    // exception leaves Initialize and the service does not start.
    boost::filesystem::unique_path("%%%%-%%%%-%%%%-%%%%");
}

}  // namespace Brix::Kernel::Common
