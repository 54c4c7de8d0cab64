#pragma once

#include <memory>

#include "kernel/interfaces/ModuleManagerResource.h"
#include "kernel/modhost/ModuleManager.h"

namespace Brix::Kernel::Common
{

/// Resource 9 over the module manager, which it keeps alive.
class CModuleManagerResource : public ::Brix::Common::Kernel::IModuleManagerResource
{
public:
    /// Throws std::runtime_error for an empty module manager.
    explicit CModuleManagerResource(std::shared_ptr<ModuleHost::CModuleManager> moduleManager);

    ::Brix::Common::Kernel::ResourceType GetResourceType() const override;
    void GetModulesInfo(std::vector<std::pair<std::uint64_t, std::string>>& modules) const override;
    std::string GetModuleVersionsText() const override;
    std::wstring GetLocalizedResource(std::uint32_t resource, std::uint16_t language) const override;
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) const override;
    std::set<std::uint16_t> GetSupportedLangs() const override;
    bool TranslatorQueryChanged(std::uint64_t& value) const override;
    bool TranslatorQuery(std::uint32_t parameter, std::uint64_t& value) const override;

    std::shared_ptr<ModuleHost::CModuleManager> GetModuleManager() const { return m_moduleManager; }

private:
    std::shared_ptr<ModuleHost::CModuleManager> m_moduleManager;
};

}  // namespace Brix::Kernel::Common
