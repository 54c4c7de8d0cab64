#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "kernel/interfaces/ModuleManagerResource.h"
#include "kernel/interfaces/Translator.h"

namespace Brix::Translator::Server
{

/// The texts of the updatable native modules (identifiers up to 4294967295),
/// asked of the module manager. It sits behind the translator resource in
/// its chain and is not registered in the resource collection itself.
class CModuleTranslatorResource : public Brix::Common::Kernel::ITranslatorResource
{
public:
    /// Takes the supported languages from the module manager once; its
    /// failure passes to the caller.
    explicit CModuleTranslatorResource(
        std::shared_ptr<Brix::Common::Kernel::IModuleManagerResource> moduleManager);

    std::string Translate(std::uint64_t localizedTextId, const std::string& language) override;
    std::string Format(std::uint64_t localizedTextId, const std::string& language,
                       const std::vector<FormatParameter>& parameters) override;
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) override;
    std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CreateStringComparer(
        const std::string& locale) override;
    std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CreateFormatter(
        const std::string& locale) override;
    std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CreateTimeZoneDatabase() override;
    std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CreateUtf16Buffer(std::uint64_t capacity) override;
    bool RemapResourceID(std::uint64_t& id) override;
    bool MapResourceID(std::int32_t kind, std::uint64_t& id) override;
    void SetNextTranslator(const std::shared_ptr<ITranslator>& next) override;
    Brix::Common::Kernel::ResourceType GetResourceType() const override;

private:
    std::shared_ptr<Brix::Common::Kernel::IModuleManagerResource> m_moduleManager;
    std::shared_ptr<ITranslator> m_next;
    std::set<std::uint16_t> m_supportedLanguages;
};

}  // namespace Brix::Translator::Server
