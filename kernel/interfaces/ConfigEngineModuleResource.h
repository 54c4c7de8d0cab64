#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Security
{
class CUserContext;
}

namespace Brix::Kernel::ModuleHost
{
struct RendererFile;
struct CertificateInfoData;
}  // namespace Brix::Kernel::ModuleHost

namespace Brix::Common::Kernel
{

/// The configuration engine as the server modules see it (resource 8): its
/// configuration values, policy conversions and processing, and the one
/// JSON-RPC call that adds the calling user's identity to a request. Safe on
/// any thread; the JSON-RPC exchanges are serialised. Engine failures are
/// std::runtime_error; malformed answers the JSON library's errors.
class IConfigEngineModuleResource : public IResource
{
public:
    using Paths = std::vector<std::string>;
    using UserContextPtr = std::shared_ptr<Brix::Common::Security::CUserContext>;

    /// The "result" of the values request for `paths` (null when absent).
    virtual nlohmann::json GetOptions(const Paths& paths) = 0;
    /// As GetOptions, for the console's pages (call kind 0).
    virtual nlohmann::json GetOptionForGUI(const Paths& paths) = 0;
    /// The values as seen inside the open engine transaction `transaction`.
    virtual nlohmann::json GetOptionsFromTransactionForService(std::int64_t transaction,
                                                               const Paths& paths) = 0;
    /// The engine's raw answer to the values request, unchecked.
    virtual std::string GetOptionsText(const Paths& paths) = 0;
    /// Writes values; each member is one JSON member, `"path":value`.
    virtual void SetOptions(const std::vector<std::string>& members) = 0;

    virtual void ApplyPolicy(const std::string& policy) = 0;
    virtual void ApplyPolicyAsConfiguration(const std::string& policy) = 0;
    virtual std::string ExportConfiguration(const std::string& path) = 0;
    /// Appends the engine's renderer files; only those whose paths are in
    /// `paths` when it is given.
    virtual void GetRendererFiles(std::vector<Brix::Kernel::ModuleHost::RendererFile>& files,
                                  const std::optional<std::set<std::string>>& paths) = 0;
    /// Sends one JSON-RPC request with call kind `kind` and returns the
    /// engine's answer. With a user that has an identifier, "params" is given
    /// the member "user_id" (the identifier, ";" and the user's rights
    /// tokens) and the request must be valid JSON.
    virtual std::string RpcCall(const UserContextPtr& user, std::uint32_t kind,
                                const std::string& request) = 0;
    /// An empty list, whatever the arguments.
    virtual std::vector<std::string> GetEmptyList(const std::string&, const std::string&, const std::string&,
                                                  const std::string&) = 0;
    virtual std::string LoadResourceData(std::uint32_t kind, std::uint32_t number) = 0;

    virtual std::string ConvertPolicyToJSON(const std::string& policy) = 0;
    virtual std::string ConvertConfigurationToJSON(const std::string& configuration) = 0;
    virtual std::string ConfigurationFromJSON(const std::string& jsonConfiguration) = 0;
    virtual std::string iOSApplyPolicyConvert(const std::string& first, const std::string& second) = 0;
    virtual std::string iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                            const std::string& third) = 0;
    /// The policy as the engine prepares it for export; the given one when
    /// the engine returns none.
    virtual std::string ProcessPolicyForExport(const std::string& policy) = 0;
    /// (policy, change identifier) of an imported policy, on behalf of `user`.
    virtual std::pair<std::string, std::string> ProcessPolicyForImport(const UserContextPtr& user,
                                                                       const std::string& policy,
                                                                       const std::string& product) = 0;
    virtual std::string ProcessPolicyForDeploy(const std::string& policy) = 0;
    /// (blob, password, certificate type, out data) -> result; 0 when the
    /// data is filled.
    using CertificateInfoProvider =
        std::function<std::uint32_t(const std::string&, const std::string&, std::uint32_t,
                                    Brix::Kernel::ModuleHost::CertificateInfoData&)>;
    /// Installs a copy of the process-wide certificate-information provider;
    /// the resource's destruction puts the default one back.
    virtual void SetCertificateInfoProvider(const CertificateInfoProvider& provider) = 0;
    virtual void RestoreDefaultCertificateInfoProvider() = 0;

    /// No only for the product of user policies.
    virtual bool IsProductForComputersAndGroups(const std::string& product) const = 0;
    /// Yes only for the product of user policies.
    virtual bool IsProductForUsers(const std::string& product) const = 0;

    /// Adds the global product code of the private cloud services to the
    /// engine (once); the server configuration asks for it when its database
    /// is attached.
    virtual void AddGlobalProductCode(bool flag) = 0;
};

}  // namespace Brix::Common::Kernel
