#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "kernel/confeng/interfaces/CEModuleManager.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"

namespace Brix::Kernel::Common
{

/// Resource 8: writes the engine's "_CE.rpc_api." requests with the JSON
/// library (so no input text can add members to a request), sends them
/// through the configuration-engine module manager with the calling user's
/// identity where there is one, checks the answers, and relays the engine's
/// change notification to the change function. Created only as a shared
/// object.
class CConfigEngineModuleResource : public ::Brix::Common::Kernel::IConfigEngineModuleResource,
                                    public std::enable_shared_from_this<CConfigEngineModuleResource>
{
public:
    /// `productType` "Server" or "Agent"; any other text throws
    /// std::runtime_error "CConfigEngineResource::CConfigEngineResource
    /// error: unknown product type".
    CConfigEngineModuleResource(std::shared_ptr<ICEModuleManager> moduleManager,
                                const std::string& productType, std::function<void()> onChange);
    /// Forgets the change notification it registered; errors are swallowed.
    ~CConfigEngineModuleResource() override;
    CConfigEngineModuleResource(const CConfigEngineModuleResource&) = delete;
    CConfigEngineModuleResource& operator=(const CConfigEngineModuleResource&) = delete;

    ::Brix::Common::Kernel::ResourceType GetResourceType() const override;
    nlohmann::json GetOptions(const Paths& paths) override;
    nlohmann::json GetOptionForGUI(const Paths& paths) override;
    nlohmann::json GetOptionsFromTransactionForService(std::int64_t transaction, const Paths& paths) override;
    std::string GetOptionsText(const Paths& paths) override;
    void SetOptions(const std::vector<std::string>& members) override;
    void ApplyPolicy(const std::string& policy) override;
    void ApplyPolicyAsConfiguration(const std::string& policy) override;
    std::string ExportConfiguration(const std::string& path) override;
    void GetRendererFiles(std::vector<Brix::Kernel::ModuleHost::RendererFile>& files,
                          const std::optional<std::set<std::string>>& paths) override;
    std::string RpcCall(const UserContextPtr& user, std::uint32_t kind, const std::string& request) override;
    std::vector<std::string> GetEmptyList(const std::string& a, const std::string& b, const std::string& c,
                                          const std::string& d) override;
    std::string LoadResourceData(std::uint32_t kind, std::uint32_t number) override;
    std::string ConvertPolicyToJSON(const std::string& policy) override;
    std::string ConvertConfigurationToJSON(const std::string& configuration) override;
    std::string ConfigurationFromJSON(const std::string& jsonConfiguration) override;
    std::string iOSApplyPolicyConvert(const std::string& first, const std::string& second) override;
    std::string iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                    const std::string& third) override;
    std::string ProcessPolicyForExport(const std::string& policy) override;
    std::pair<std::string, std::string> ProcessPolicyForImport(const UserContextPtr& user,
                                                               const std::string& policy,
                                                               const std::string& product) override;
    std::string ProcessPolicyForDeploy(const std::string& policy) override;
    void SetCertificateInfoProvider(const CertificateInfoProvider& provider) override;
    void RestoreDefaultCertificateInfoProvider() override;
    bool IsProductForComputersAndGroups(const std::string& product) const override;
    bool IsProductForUsers(const std::string& product) const override;
    void AddGlobalProductCode(bool flag) override;

    /// Registers the change notification with the engine under the product
    /// word; errors reach the caller.
    void RegisterChangeCallback();
    /// "server" or "agent".
    const std::string& GetProductWord() const { return m_productWord; }

    /// The identity the engine is given for `user`: the identifier, ";" and
    /// "PR;", "PW;", "SR;", "SW;" for each right held ("-;" for each not).
    static std::string IdentityText(const ::Brix::Common::Security::CUserContext& user);

private:
    /// The engine calls it on configuration changes, with this resource as
    /// the second argument.
    static std::uint32_t ChangeTrampoline(std::uint32_t, ModuleHost::NativeWord context,
                                          ModuleHost::NativeWord, ModuleHost::NativeWord,
                                          ModuleHost::NativeWord, ModuleHost::NativeWord,
                                          ModuleHost::NativeWord, ModuleHost::NativeWord);
    nlohmann::json ReadValues(std::uint32_t kind, const std::string& request, const char* idText,
                              const char* errorPrefix);
    /// Export and deploy processing: the engine's policy, or the given one.
    std::string ProcessPolicy(const char* method, const char* errorPrefix, const std::string& policy);
    std::string Convert(const std::string& request, const char* errorPrefix, const char* zeroLengthText);

    std::recursive_mutex m_lock;
    std::shared_ptr<ICEModuleManager> m_moduleManager;
    std::string m_productWord;
    std::function<void()> m_onChange;
    bool m_registered = false;
};

}  // namespace Brix::Kernel::Common
