#pragma once
// The locales of the user interface: the locale table (name and Windows
// language identifier) and the langbits table (the fixed bit position of each
// language with translated texts in stored rows). Built once before main and
// read-only afterwards, so any thread may use it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Brix::Common::Library
{

class CLocaleRegistry
{
public:
    CLocaleRegistry();

    const std::multimap<uint32_t, std::string>& GetLocaleNumbers() const { return m_localeByNumber; }

private:
    friend std::vector<std::string> GetLocaleNames(const CLocaleRegistry& registry);
    friend uint32_t GetLangbitsLanguageCount(const CLocaleRegistry& registry);
    friend std::string GetLanguageByLangbitsPosition(const CLocaleRegistry& registry, uint32_t position);
    friend uint32_t GetLangbitByLanguage(const CLocaleRegistry& registry, const std::string& language);

    std::map<std::string, uint32_t> m_localeByName;
    std::multimap<uint32_t, std::string> m_localeByNumber;
    std::map<std::string, uint32_t> m_positionByLanguage;
    std::map<uint32_t, std::string> m_languageByPosition;
};

/// The process's one registry.
const CLocaleRegistry& GetLocaleRegistry();

/// All 43 locale names in ascending byte order.
std::vector<std::string> GetLocaleNames(const CLocaleRegistry& registry);

/// The number of langbits languages (24).
uint32_t GetLangbitsLanguageCount(const CLocaleRegistry& registry);

/// The lower-case language at a bit position; throws std::runtime_error for
/// 24 and above.
std::string GetLanguageByLangbitsPosition(const CLocaleRegistry& registry, uint32_t position);

/// The mask with only the language's bit set; "-" counts as "_" and case is
/// ignored. Throws std::runtime_error for a language without a langbit.
uint32_t GetLangbitByLanguage(const CLocaleRegistry& registry, const std::string& language);

}  // namespace Brix::Common::Library
