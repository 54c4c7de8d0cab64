#pragma once

#include <unicode/resbund.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/interfaces/Translator.h"

namespace Brix::Common::Library::Service
{
class CResourceCollection;
}

namespace Brix::Translator::Server
{

/// The server's texts from the ICU package "LangData" in the program-data
/// directory's "Localization", and the locale helpers. Identifiers up to
/// 4294967295 go to the next translator of the chain.
class CTranslatorResource : public Brix::Common::Kernel::ITranslatorResource
{
public:
    /// Takes the install configuration from `resources`, points ICU's data
    /// loading (process-wide) at the localization directory and loads the
    /// package once as a test. Throws std::runtime_error when it cannot.
    explicit CTranslatorResource(const Brix::Common::Library::Service::CResourceCollection& resources);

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

    /// The key of a text in the package: "0x" and 16 lower-case hexadecimal
    /// digits.
    static std::string ResourceKey(std::uint64_t id);

private:
    std::shared_ptr<icu::ResourceBundle> Bundle(const std::string& locale);
    std::string Localize(std::uint64_t id, const std::string& locale,
                         const std::vector<FormatParameter>& arguments);

    const std::string m_packageName = "LangData";
    std::mutex m_cacheLock;
    std::map<std::string, std::shared_ptr<icu::ResourceBundle>> m_bundles;
    std::shared_ptr<ITranslator> m_next;
};

}  // namespace Brix::Translator::Server
