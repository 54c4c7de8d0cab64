#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/interfaces/Module.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Kernel
{
class IInstallConfigurationResource;
class IStartupConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Products::Common::Brix::TraceLog
{
class SpdLogAdapter;
}

namespace Brix::Kernel::ModuleHost
{
class CModuleManager;
}  // namespace Brix::Kernel::ModuleHost

namespace Brix::Kernel::Common
{

class CBus;
class CCEModuleManager;

/// The kernel's logic: builds the kernel resources, creates the modules of
/// the module list and drives them through initialise, start, prepare to
/// stop and stop (stop in reverse order, restarting the stopped ones when an
/// attempt is refused). Every life-cycle call comes from one thread.
class CCommonCoreModule : public Brix::Common::Kernel::IModuleWithCrashDump
{
public:
    /// One entry of the module list: the list name and the module's factory.
    using ModuleEntry = std::pair<std::string, std::function<Brix::Common::Kernel::IModulePtr()>>;
    using ModuleList = std::vector<ModuleEntry>;
    using CResourceCollectionPtr = Brix::Common::Kernel::CResourceCollectionPtr;

    CCommonCoreModule();
    ~CCommonCoreModule() override;
    CCommonCoreModule(const CCommonCoreModule&) = delete;
    CCommonCoreModule& operator=(const CCommonCoreModule&) = delete;

    /// Adds the start-up configuration, the bus and the identifier generator
    /// (and the additional resources) to the collection, then creates and
    /// initialises every module of the list in order. Catches nothing.
    void Initialize(const CResourceCollectionPtr& resources) override;
    /// Starts every initialised module in order, then announces it on the
    /// bus.
    void Start() override;
    /// Asks every started module, last first, to prepare to stop.
    void PrepareStop() override;
    /// One stop attempt; see StopModules.
    bool Stop(bool force) override;
    /// Prepares crash dumps, then initialises the kernel.
    void Load(const CResourceCollectionPtr& resources,
              Products::Common::Brix::CrashDump::ICrashDumpHandler* crashDumpHandler) override;

    /// Called with a user and whether a configuration-engine transaction
    /// step was granted to them.
    using TransactionAuditCallback = std::function<void(const std::string& user, bool granted)>;
    /// The callback that audits configuration-engine access decisions; the
    /// base returns an empty function.
    virtual TransactionAuditCallback GetTransactionAuditCallback();

protected:
    /// Appends the ordered module list to `modules`.
    virtual void GetModuleList(ModuleList& modules) = 0;
    /// The start-up configuration; throws when it cannot be read.
    virtual std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> CreateStartupConfiguration(
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration) = 0;
    /// Sends CKernelModulesStarted; a runtime error of the send is ignored.
    virtual void NotifyKernelModulesStarted();
    /// Logs where the updatable native modules are looked for and checks the
    /// product version: a major number of 5 or lower, or a version whose
    /// "major.minor" cannot be read, throws std::runtime_error "Rebuild with
    /// VERSION specified in MS_BUILD to at least 6.5.0.0" before the bus
    /// exists. Then loads the native modules from that directory, verified
    /// against the installation's module root key and signer, into the
    /// module manager (the manager's errors pass through, e.g.
    /// "ModuleManager: Unable to load Loader."), which checks and closes the
    /// configuration engine's transactions, and adds the module manager
    /// resource (type 9), the configuration engine resource (type 8) and the
    /// push-notification service resource (type 11), to which the modules'
    /// certificate-chain checks are forwarded.
    /// Initialize calls it after the start-up configuration and the trace
    /// level, before it creates the bus.
    virtual void InitializeUpdateableModuleResources(
        const CResourceCollectionPtr& resources,
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration);
    /// The configuration-engine view over the module manager that the
    /// configuration engine resource (type 8) works through.
    virtual std::shared_ptr<CCEModuleManager> CreateConfigEngineModuleManager(
        const std::shared_ptr<ModuleHost::CModuleManager>& manager,
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration);
    /// Resources of the concrete kernel, added after the bus and the
    /// identifier generator.
    virtual void InitializeAdditionalResources(const CResourceCollectionPtr& resources);
    /// Called right after `module` initialised and joined the initialised
    /// modules, before the next entry of the list is created, so that the
    /// concrete kernel can wire up the resources that module added. The base
    /// does nothing.
    virtual void OnModuleInitialized(const Brix::Common::Kernel::IModule& module,
                                     const CResourceCollectionPtr& resources);

    void StartModules();
    /// Stops the started modules, last first. A refusal (or messages left on
    /// the bus) of a non-forced attempt restarts the modules stopped in it
    /// and answers false; otherwise every module is dropped and the answer is
    /// true. A forced attempt always answers true.
    bool StopModules(bool force);
    void UnloadModules();

    /// Sets the trace-log level of every scope logger from the server
    /// configuration: its configured level, but never less verbose than
    /// information when starting. Without a server configuration:
    /// information when starting, warning otherwise; debug when the resource
    /// of type 10 is not a server configuration.
    void ApplyTraceLevel(bool starting);
    /// The server configuration's change callback: crash-dump settings, the
    /// broadcast of the change and the trace level follow the new settings.
    void OnServerConfigurationChanged();
    /// Sends a sealed CConfigurationChangedMessage with the calling thread's
    /// user context when the bus exists; errors of the send reach the caller.
    void BroadcastConfigurationChanged();
    void LogLocalTime();
    /// Repairs an unusable process locale by switching everything to "C".
    void CheckProcessLocale();

    const std::shared_ptr<spdlog::logger>& Logger() const { return m_logger; }
    const CResourceCollectionPtr& GetResources() const { return m_resources; }
    const std::shared_ptr<CBus>& GetBus() const { return m_bus; }
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& GetInstallConfiguration()
        const
    {
        return m_installConfiguration;
    }

private:
    void PrepareCrashDumps();
    void DecideCrashDumpSending();
    /// Starts the crash-dump sender thread; throws when one exists.
    void SendCrashDumps();
    /// The sender thread's body: one sending run over `directory`.
    void RunCrashDumpSender(const std::stop_token& stop, const std::string& directory,
                            const CResourceCollectionPtr& resources);
    /// Asks the sender thread to stop, waits for it and drops it.
    void StopCrashDumpSender();
    /// Sending needs a server product and the stored settings' consent.
    bool IsCrashDumpSendingAllowed() const;
    /// Points the crash-dump handler at the directory the settings call for.
    void UpdateCrashDumpSettings();
    void LogInstallConfiguration();

    std::vector<Brix::Common::Kernel::IModulePtr> m_initializedModules;
    std::vector<Brix::Common::Kernel::IModulePtr> m_startedModules;
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> m_installConfiguration;
    std::shared_ptr<CBus> m_bus;
    CResourceCollectionPtr m_resources;
    Products::Common::Brix::CrashDump::ICrashDumpHandler* m_crashDumpHandler = nullptr;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<Products::Common::Brix::TraceLog::SpdLogAdapter> m_moduleManagerLogger;
    /// The native-module manager when the updatable modules are loaded; the
    /// TLS provider binds to its TLS module.
    std::shared_ptr<ModuleHost::CModuleManager> m_nativeModules;
    std::shared_ptr<Products::Common::Brix::TraceLog::SpdLogAdapter> m_configEngineLogger;
    std::shared_ptr<std::jthread> m_crashDumpThread;
};

/// The first two numbers of a product version ("13.1.550.0" gives 13 and
/// 1); `readable` is false when the text does not begin with two decimal
/// numbers separated by a point.
struct ProductVersion
{
    int major = 0;
    int minor = 0;
    bool readable = false;
};
ProductVersion ReadProductVersion(const std::string& version);

/// The process's resident set size in KiB, 0 when it cannot be read.
std::uint64_t ReadUsedMemoryKiB();

}  // namespace Brix::Kernel::Common
