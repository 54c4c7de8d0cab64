/*
 * Passes configuration-engine calls on to the binding reached through the module manager and
 * adapts the arguments where the two sides differ: an optional path set becomes a filter, and a
 * request text becomes a block with an answer buffer. The binding is fetched for each use and not
 * kept. The certificate provider goes to free functions of the module host instead. Between calls
 * this object remembers only the logger and the product codes, besides the manager itself.
 */
#include "kernel/confeng/CEModuleManager.h"

#include "kernel/modhost/ConfigEngineBinding.h"
#include "kernel/modhost/RendererFiles.h"

namespace Brix::Kernel::Common
{
namespace
{

/// The product code of the private cloud services.
constexpr std::uint32_t kPrivateCloudProductCode = 10000;
// The kind is the same for every renderer file; only the resource number varies.
constexpr std::uint32_t kRendererResourceKind = 0;

/// Takes the renderer-file loader's lines when no logger was stored.
class CSilentLogger : public Products::Common::Brix::TraceLog::ILogger
{
public:
    void Write(const std::string&, int, const std::string&) override {}
    void Write(const std::string&, int, const std::string&, bool) override {}
    // Both Write forms drop their line, so the level decides nothing about what is written here.
    int GetLevel() const override { return 4; }
    void Flush() override {}
    Counters GetCounters() const override { return {}; }
};

}  // namespace

// `moduleManager` must not be null: the forwarding methods use it without a check.
CCEModuleManager::CCEModuleManager(std::shared_ptr<ModuleHost::CModuleManager> moduleManager)
    : m_moduleManager(std::move(moduleManager))
{
}

void CCEModuleManager::SetLogger(std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger)
{
    m_logger = std::move(logger);
}

void CCEModuleManager::RegisterCECallback(const std::string& name, ModuleHost::EntryFunction callback,
                                          void* context)
{
    m_moduleManager->ConfigEngine().RegisterCECallback(name, callback, context);
}

void CCEModuleManager::UnregisterCECallback(const std::string& name, ModuleHost::EntryFunction callback,
                                            void* context)
{
    m_moduleManager->ConfigEngine().UnregisterCECallback(name, callback, context);
}

void CCEModuleManager::ApplyPolicy(const std::string& policy)
{
    m_moduleManager->ConfigEngine().ApplyPolicy(policy);
}

void CCEModuleManager::SetCertificateInfoProvider(const ModuleHost::CertificateInfoProvider& provider)
{
    // The provider is not kept in this object, so destroying the manager view does not bring the
    // default back; that takes a call to RestoreDefaultCertificateInfoProvider.
    ModuleHost::SetCertificateInfoProvider(provider);
}

void CCEModuleManager::RestoreDefaultCertificateInfoProvider()
{
    ModuleHost::RestoreDefaultCertificateInfoProvider();
}

void CCEModuleManager::ApplyPolicyAsConfiguration(const std::string& policy)
{
    m_moduleManager->ConfigEngine().ApplyPolicyAsConfiguration(policy);
}

void CCEModuleManager::GetRendererFiles(std::vector<ModuleHost::RendererFile>& files,
                                        const std::optional<std::set<std::string>>& paths)
{
    ModuleHost::RendererFileFilter filter;
    // Without a set the filter stays as constructed. An empty set is different: it switches the
    // filter on with no path in it.
    if (paths)
    {
        filter.enabled = true;
        filter.paths = *paths;
    }
    CSilentLogger silent;
    auto& binding = m_moduleManager->ConfigEngine();
    // The loader asks by number alone, and the lambda adds the kind. The silent logger is a local
    // object, so it serves only while this call runs.
    ModuleHost::LoadConfigEngineRendererFiles([&binding](std::uint32_t id)
                                              { return binding.LoadResourceData(kRendererResourceKind, id); },
                                              m_logger ? *m_logger : silent, files, filter);
}

void CCEModuleManager::ConfigEngineRpcCall(std::uint32_t kind, const std::string& request,
                                           std::string& answer)
{
    ModuleHost::ModuleText buffer;
    ModuleHost::ConfigEngineRequestBlock block;
    // The block gets pointers to the request text and to the local buffer, so both must stay alive
    // until the call returns. No length goes with the text, so a zero character inside it would
    // end it early for a reader of C strings.
    block.request = request.c_str();
    block.kind = kind;
    block.answer = &buffer;
    m_moduleManager->ConfigEngine().ConfigEngineRpcCall(block);
    // The buffer ends with this method, so the answer is copied out of it.
    answer = buffer.Copy();
}

std::vector<std::string> CCEModuleManager::GetEmptyList(const std::string&, const std::string&,
                                                        const std::string&, const std::string&)
{
    // The arguments are not looked at; the list is empty for all of them.
    return {};
}

std::string CCEModuleManager::ExportConfiguration(const std::string& path)
{
    // The second argument is fixed at 0, so callers of this interface cannot choose it.
    return m_moduleManager->ConfigEngine().ExportConfiguration(path, 0);
}

std::string CCEModuleManager::LoadResourceData(std::uint32_t kind, std::uint32_t number)
{
    return m_moduleManager->ConfigEngine().LoadResourceData(kind, number);
}

std::string CCEModuleManager::iOSApplyPolicyConvert(const std::string& first, const std::string& second)
{
    return m_moduleManager->ConfigEngine().iOSApplyPolicyConvert(first, second);
}

std::string CCEModuleManager::iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                                  const std::string& third)
{
    return m_moduleManager->ConfigEngine().iOSApplyPolicyMerge(first, second, third);
}

Products::Common::Brix::TraceLog::CLogStream CCEModuleManager::CreateLogStream(int level)
{
    return Products::Common::Brix::TraceLog::CLogStream(m_logger, level, "CEModuleManager");
}

// The parameter has no effect: true and false both add the same code.
void CCEModuleManager::AddGlobalProductCode(bool)
{
    if (m_productCodes.contains(kPrivateCloudProductCode))
    {
        return;
    }
    // The code stays in the set even when the engine refuses it, so a later
    // call does not ask again.
    m_productCodes.insert(kPrivateCloudProductCode);
    // The engine is given the whole set, not only the new code.
    m_moduleManager->ConfigEngine().SetConfengGlobalProductCodes(m_productCodes);
}

}  // namespace Brix::Kernel::Common
