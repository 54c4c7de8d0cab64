#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kernel/core/CommonCoreModule.h"

namespace Brix::Common::Kernel
{
class IServerConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Module
{
template <class Module>
class CAuditLog;
}  // namespace Brix::Common::Module

namespace Brix::Kernel
{

/// The server's kernel: the module list given to its constructor, the
/// server's start-up configuration and resources, and the audit entries of
/// the server's start and stop.
class CCoreModule : public Common::CCommonCoreModule
{
public:
    /// `moduleList` appends the server's ordered module list; it lives with
    /// the program so that the kernel library never links the modules.
    explicit CCoreModule(std::function<void(ModuleList&)> moduleList);
    ~CCoreModule() override;

    void Start() override;
    bool Stop(bool force) override;
    std::string GetName() const override { return "Kernel"; }
    /// A function bound to AuditConfigEngineTransaction.
    TransactionAuditCallback GetTransactionAuditCallback() override;
    /// Sends an audit entry (log type 10295) of a configuration-engine access
    /// decision for `user`; does nothing while there is no bus.
    void AuditConfigEngineTransaction(const std::string& user, bool granted);

protected:
    void GetModuleList(ModuleList& modules) override;
    std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> CreateStartupConfiguration(
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration)
        override;
    void InitializeAdditionalResources(const CResourceCollectionPtr& resources) override;
    /// Once a module has added the database resource (the database module):
    /// registers the configuration engine's change notification, then gives
    /// the server configuration the configuration engine and the database it
    /// reads its stored settings from; later modules change nothing.
    void OnModuleInitialized(const Brix::Common::Kernel::IModule& module,
                             const CResourceCollectionPtr& resources) override;

private:
    // The audit writer reaches the bus through its module.
    friend class Brix::Common::Module::CAuditLog<CCoreModule>;

    /// Writes the audit entry of the server's start (system user, success).
    void AuditStart();
    /// Writes the audit entry of the server's stop (system user, success).
    void AuditStop();

    std::function<void(ModuleList&)> m_moduleList;
    bool m_stopAudited = false;
    bool m_databaseAttached = false;
    /// The server configuration this kernel registered its callback with.
    std::weak_ptr<Brix::Common::Kernel::IServerConfigurationResource> m_serverConfiguration;
};

}  // namespace Brix::Kernel
