#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/interfaces/Logger.h"
#include "kernel/modhost/LogStream.h"
#include "kernel/modhost/NativeModule.h"
#include "kernel/modhost/ProductInformation.h"

namespace Brix::Kernel::ModuleHost
{
struct RendererFile;
}

namespace Brix::Kernel::Common
{

/// The configuration engine's part of the updatable-module manager, as the
/// configuration engine resource works through it. Forwarded calls pass on
/// the manager's std::runtime_error unchanged. Safe on any thread, except
/// SetLogger (before the object is shared) and AddGlobalProductCode (one
/// caller at a time).
class ICEModuleManager
{
public:
    virtual ~ICEModuleManager() = default;

    virtual void Reserved() = 0;
    virtual void SetLogger(std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger) = 0;
    virtual void RegisterCECallback(const std::string& name, ModuleHost::EntryFunction callback,
                                    void* context) = 0;
    virtual void UnregisterCECallback(const std::string& name, ModuleHost::EntryFunction callback,
                                      void* context) = 0;
    virtual void ApplyPolicy(const std::string& policy) = 0;
    virtual void ApplyPolicyAsConfiguration(const std::string& policy) = 0;
    /// Installs the process-wide certificate-information provider that
    /// modules reach through the host (a copy of `provider`).
    virtual void SetCertificateInfoProvider(const ModuleHost::CertificateInfoProvider& provider) = 0;
    /// Puts the default provider (answer 1) back.
    virtual void RestoreDefaultCertificateInfoProvider() = 0;
    virtual void GetRendererFiles(std::vector<ModuleHost::RendererFile>& files,
                                  const std::optional<std::set<std::string>>& paths) = 0;
    /// Sends one JSON-RPC request and replaces `answer` by the engine's text.
    virtual void ConfigEngineRpcCall(std::uint32_t kind, const std::string& request, std::string& answer) = 0;
    virtual std::vector<std::string> GetEmptyList(const std::string&, const std::string&, const std::string&,
                                                  const std::string&) = 0;
    virtual std::string ExportConfiguration(const std::string& path) = 0;
    virtual std::string LoadResourceData(std::uint32_t kind, std::uint32_t number) = 0;
    virtual std::string iOSApplyPolicyConvert(const std::string& first, const std::string& second) = 0;
    virtual std::string iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                            const std::string& third) = 0;
    /// Adds the private cloud services' product code 10000 to the engine's
    /// global product codes once; the flag is not used.
    virtual void AddGlobalProductCode(bool flag) = 0;
    /// A line at `level` on the stored logger, under the name
    /// "CEModuleManager"; it writes nothing without a logger.
    virtual Products::Common::Brix::TraceLog::CLogStream CreateLogStream(int level) = 0;
};

}  // namespace Brix::Kernel::Common
