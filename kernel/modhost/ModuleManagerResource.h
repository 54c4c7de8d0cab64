#pragma once

#include <memory>

#include "infrastructure/crashdump/CrashDumpHandler.h"
#include "kernel/interfaces/ModuleManagerResource.h"
#include "kernel/modhost/HostServices.h"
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
    void ReloadModules() override;
    std::vector<std::pair<std::uint64_t, std::string>> GetModuleLoadRecords() const override;
    void GetModulesInfo(std::vector<std::pair<std::uint64_t, std::string>>& modules) const override;
    std::string GetModuleVersionsText() const override;
    std::wstring GetLocalizedResource(std::uint32_t resource, std::uint16_t language) const override;
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) const override;
    std::set<std::uint16_t> GetSupportedLangs() const override;
    bool TranslatorQueryChanged(std::uint64_t& value) const override;
    bool TranslatorQuery(std::uint32_t parameter, std::uint64_t& value) const override;

    std::shared_ptr<ModuleHost::CModuleManager> GetModuleManager() const { return m_moduleManager; }

    /// The callback that every module receives for the host's services.
    decltype(&ModuleHost::HostServices) GetHostServicesCallback() const { return &ModuleHost::HostServices; }
    ModuleHost::ModuleHandlePtr GetTlsModuleHandle() const { return m_moduleManager->GetTlsModuleHandle(); }
    ModuleHost::LoaderInstance OpenLoader() const { return m_moduleManager->OpenLoader(); }
    void CloseLoader(ModuleHost::ModuleHandlePtr& loader) const { m_moduleManager->CloseLoader(loader); }

    /// Stores the crash-dump handler that receives the load records (it
    /// must outlive the resource) and hands it the current records at once.
    /// Set once, before modules run.
    void SetLoadRecordListener(Products::Common::Brix::CrashDump::ICrashDumpHandler* listener);

private:
    void NotifyLoadRecordListener() const;

    std::shared_ptr<ModuleHost::CModuleManager> m_moduleManager;
    Products::Common::Brix::CrashDump::ICrashDumpHandler* m_loadRecordListener = nullptr;
};

}  // namespace Brix::Kernel::Common
