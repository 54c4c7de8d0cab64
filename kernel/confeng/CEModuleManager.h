/*
 * Declares an adapter that offers the configuration engine's calls as a virtual interface, so its
 * users do not depend on the module manager behind it. The class has no lock of its own: SetLogger
 * and AddGlobalProductCode change its state, so they must not run at the same time as calls that
 * read the logger or the codes.
 */
#pragma once

#include <memory>

#include "kernel/confeng/interfaces/CEModuleManager.h"
#include "kernel/modhost/ModuleManager.h"

namespace Brix::Kernel::Common
{

/// The configuration-engine view over the updatable-module manager: it
/// forwards to the manager's configuration-engine calls, builds the
/// JSON-RPC request block and keeps the set of global product codes.
class CCEModuleManager : public ICEModuleManager
{
public:
    explicit CCEModuleManager(std::shared_ptr<ModuleHost::CModuleManager> moduleManager);

    // Overrides the interface's method without any effect.
    void Reserved() override {}
    void SetLogger(std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger) override;
    void RegisterCECallback(const std::string& name, ModuleHost::EntryFunction callback,
                            void* context) override;
    void UnregisterCECallback(const std::string& name, ModuleHost::EntryFunction callback,
                              void* context) override;
    void ApplyPolicy(const std::string& policy) override;
    void ApplyPolicyAsConfiguration(const std::string& policy) override;
    void SetCertificateInfoProvider(const ModuleHost::CertificateInfoProvider& provider) override;
    void RestoreDefaultCertificateInfoProvider() override;
    void GetRendererFiles(std::vector<ModuleHost::RendererFile>& files,
                          const std::optional<std::set<std::string>>& paths) override;
    // `answer` is overwritten only after the engine call has returned; when that call throws, it
    // keeps its old value.
    void ConfigEngineRpcCall(std::uint32_t kind, const std::string& request, std::string& answer) override;
    std::vector<std::string> GetEmptyList(const std::string&, const std::string&, const std::string&,
                                          const std::string&) override;
    std::string ExportConfiguration(const std::string& path) override;
    std::string LoadResourceData(std::uint32_t kind, std::uint32_t number) override;
    std::string iOSApplyPolicyConvert(const std::string& first, const std::string& second) override;
    std::string iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                    const std::string& third) override;
    // Tells the engine on the first call only; later calls on this object return early.
    void AddGlobalProductCode(bool flag) override;
    Products::Common::Brix::TraceLog::CLogStream CreateLogStream(int level) override;

    // Refers to the live set, so it is valid only as long as this object and shows codes added
    // later.
    const std::set<std::uint32_t>& GetGlobalProductCodes() const { return m_productCodes; }

private:
    std::shared_ptr<ModuleHost::CModuleManager> m_moduleManager;
    // Empty until the first AddGlobalProductCode; codes are never taken out.
    std::set<std::uint32_t> m_productCodes;
    // Null until SetLogger. Loading renderer files then falls back to a silent logger, while
    // CreateLogStream passes the null on.
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> m_logger;
};

}  // namespace Brix::Kernel::Common
