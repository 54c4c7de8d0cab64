/*
 * Answers text requests for 32-bit identifiers from the module manager and passes larger ones to
 * the next translator, if there is one. Translate picks the language, fetches the wide text,
 * adjusts its first letter for certain identifiers and converts it to UTF-8. Formatting and the
 * factory methods throw, because the translator in front of this one handles those itself. The
 * identifier mappings come solely from the next translator.
 */
#include "modules/translator/ModuleTranslatorResource.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <stdexcept>

#include "infrastructure/utilities/WideText.h"

namespace Brix::Translator::Server
{
namespace
{

constexpr std::uint64_t kLastModuleId = 0xFFFFFFFFull;

/// Languages whose module texts of the identifiers below begin with a
/// capital letter: Czech, US English and Slovak.
constexpr std::array<std::uint16_t, 3> kCapitalisedLanguages{1029, 1033, 1051};

bool IsCapitalisedText(std::uint32_t id)
{
    // The ranges include both ends: 0x16000020 is capitalised, while 0x16000021 is not.
    return id == 0x05020003 || (id >= 0x16000018 && id <= 0x16000020) || id == 0x16000025 ||
           (id >= 0x16000044 && id <= 0x16000047) || id == 0x160000B9;
}

}  // namespace

// The manager must not be null, since it is called during construction. The language set is read
// through the member, as the parameter has already been moved from; this relies on m_moduleManager
// being declared before m_supportedLanguages.
CModuleTranslatorResource::CModuleTranslatorResource(
    std::shared_ptr<Brix::Common::Kernel::IModuleManagerResource> moduleManager)
    : m_moduleManager(std::move(moduleManager)), m_supportedLanguages(m_moduleManager->GetSupportedLangs())
{
}

std::string CModuleTranslatorResource::Translate(std::uint64_t localizedTextId, const std::string& language)
{
    if (localizedTextId > kLastModuleId)
    {
        if (!m_next)
        {
            throw std::runtime_error(
                "ModuleTranslatorResource: Failed to process localization for resource ID: " +
                std::to_string(localizedTextId) + " due to missing translator resource");
        }
        return m_next->Translate(localizedTextId, language);
    }
    // The mask keeps the low 16 bits, the language identifier, and drops any sort order above
    // them. For "en-US" this gives 0x0409, which is 1033.
    auto lcid = static_cast<std::uint16_t>(icu::Locale(language.c_str()).getLCID() & 0xFFFF);
    if (!m_supportedLanguages.contains(lcid))
    {
        // Language 0 stands in for any language the manager did not list. It is not among the
        // capitalised languages, so such a text keeps its first letter as delivered.
        lcid = 0;
    }
    const auto id = static_cast<std::uint32_t>(localizedTextId);
    auto text = m_moduleManager->GetLocalizedResource(id, lcid);
    if (!text.empty() && IsCapitalisedText(id) &&
        std::find(kCapitalisedLanguages.begin(), kCapitalisedLanguages.end(), lcid) !=
            kCapitalisedLanguages.end())
    {
        // The empty check above must come first, as this writes to the first character. The
        // mapping follows the C library's current locale, not `language`.
        text[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[0])));
    }
    return Brix::Common::Library::Utf32ToUtf8String(text);
}

// Throws for every identifier without asking the next translator. CTranslatorResource::Format
// therefore calls Translate for module texts.
std::string CModuleTranslatorResource::Format(std::uint64_t, const std::string&,
                                              const std::vector<FormatParameter>&)
{
    throw std::runtime_error("ModuleTranslatorResource: formatting is not supported for module resources");
}

void CModuleTranslatorResource::GetAllResourceIDs(std::vector<std::uint64_t>& ids)
{
    m_moduleManager->GetAllResourceIDs(ids);
    if (m_next)
    {
        m_next->GetAllResourceIDs(ids);
    }
}

std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer>
CModuleTranslatorResource::CreateStringComparer(const std::string&)
{
    throw std::runtime_error("CModuleTranslatorResource: String comparer is not available in this module.");
}

std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CModuleTranslatorResource::CreateFormatter(
    const std::string&)
{
    throw std::runtime_error("CModuleTranslatorResource: Formatter is not available in this module.");
}

std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CModuleTranslatorResource::CreateTimeZoneDatabase()
{
    throw std::runtime_error(
        "CModuleTranslatorResource: Time zone database is not available in this module.");
}

std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CModuleTranslatorResource::CreateUtf16Buffer(
    std::uint64_t)
{
    throw std::runtime_error("CModuleTranslatorResource: Utf16Buffer is not available in this module.");
}

// The module manager offers no identifier mapping of the native modules, so
// both mappings are answered by the rest of the chain.
bool CModuleTranslatorResource::RemapResourceID(std::uint64_t& id)
{
    // Without a next translator the answer is false and `id` keeps its value.
    return m_next && m_next->RemapResourceID(id);
}

bool CModuleTranslatorResource::MapResourceID(std::int32_t kind, std::uint64_t& id)
{
    return m_next && m_next->MapResourceID(kind, id);
}

void CModuleTranslatorResource::SetNextTranslator(const std::shared_ptr<ITranslator>& next)
{
    // Replaces the link outright, and a null pointer ends the chain here. CTranslatorResource, in
    // contrast, hands a second translator down the chain, so that one arrives at this method.
    m_next = next;
}

Brix::Common::Kernel::ResourceType CModuleTranslatorResource::GetResourceType() const
{
    return Brix::Common::Kernel::ResourceType::Translator;
}

}  // namespace Brix::Translator::Server
