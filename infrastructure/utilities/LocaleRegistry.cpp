/*
 * Builds lookup maps from constant arrays and answers queries on them: locale names against
 * numbers, and languages against fixed bit positions. The constructor fills a map for each
 * direction; the free functions only read them. Language keys are stored in lower case with
 * underscores, so a query has to bring its text into that form before searching. The two tables
 * are independent: bg_BG has a number but no bit.
 */
#include "infrastructure/utilities/LocaleRegistry.h"

#include <fmt/format.h>

#include <locale>
#include <stdexcept>

namespace Brix::Common::Library
{

namespace
{

struct LocaleEntry
{
    const char* name;
    uint32_t number;
};

// The positions are part of stored data (langbits columns): never reorder.
constexpr LocaleEntry kLocales[] = {
    {"ar_EG", 3073},  {"bg_BG", 1026},      {"zh_CN", 2052},      {"zh_TW", 1028}, {"cs_CZ", 1029},
    {"da_DK", 1030},  {"de_DE", 1031},      {"el_GR", 1032},      {"en_JM", 8201}, {"en_US", 1033},
    {"es_CL", 13322}, {"es_ES", 3082},      {"et_EE", 1061},      {"fi_FI", 1035}, {"fr_FR", 1036},
    {"fr_CA", 3084},  {"hr_HR", 1050},      {"he_IL", 1037},      {"hu_HU", 1038}, {"id_ID", 1057},
    {"it_IT", 1040},  {"ja_JP", 1041},      {"kk_KZ", 1087},      {"ko_KR", 1042}, {"lt_LT", 1063},
    {"lv_LV", 1062},  {"nl_NL", 1043},      {"nb_NO", 1044},      {"pl_PL", 1045}, {"pt_BR", 1046},
    {"pt_PT", 2070},  {"ro_RO", 1048},      {"ru_RU", 1049},      {"sk_SK", 1051}, {"sl_SI", 1060},
    {"sr_RS", 2074},  {"sr_Latn_CS", 2074}, {"sr_Latn_RS", 2074}, {"sv_SE", 1053}, {"th_TH", 1054},
    {"tr_TR", 1055},  {"uk_UA", 1058},      {"vi_VN", 1066}};

// An entry's index is its bit position, from 0 for zh_tw to 23 for en_jm, so a new language
// belongs at the end. Beyond 32 entries masks would coincide.
constexpr const char* kLangbits[] = {"zh_tw", "zh_cn", "ko_kr", "sk_sk", "ru_ru", "pt_br", "ja_jp", "pl_pl",
                                     "it_it", "fr_fr", "hr_hr", "fr_ca", "es_es", "cs_cz", "es_cl", "de_de",
                                     "en_us", "ar_eg", "el_gr", "tr_tr", "hu_hu", "id_id", "uk_ua", "en_jm"};

std::string Lower(std::string text)
{
    // The classic locale keeps the keys independent of the process's global locale.
    const std::locale& classic = std::locale::classic();
    for (char& c : text)
        c = std::tolower(c, classic);
    return text;
}

}  // namespace

CLocaleRegistry::CLocaleRegistry()
{
    for (const auto& entry : kLocales)
    {
        // A repeated name keeps its first number and adds no reverse entry. Numbers may repeat:
        // 2074 has three names, hence the multimap.
        if (m_localeByName.emplace(entry.name, entry.number).second)
            m_localeByNumber.emplace(entry.number, entry.name);
    }
    uint32_t position = 0;
    for (const char* language : kLangbits)
    {
        const std::string name = Lower(language);
        if (m_positionByLanguage.emplace(name, position).second)
            m_languageByPosition.emplace(position, name);
        // Advances even past a duplicate, so later languages keep their array index as position.
        ++position;
    }
}

const CLocaleRegistry& GetLocaleRegistry()
{
    // Constructed on the first call; concurrent first callers wait for that one construction.
    static const CLocaleRegistry registry;
    return registry;
}

std::vector<std::string> GetLocaleNames(const CLocaleRegistry& registry)
{
    std::vector<std::string> names;
    names.reserve(registry.m_localeByName.size());
    for (const auto& [name, number] : registry.m_localeByName)
        names.push_back(name);
    return names;
}

uint32_t GetLangbitsLanguageCount(const CLocaleRegistry& registry)
{
    return static_cast<uint32_t>(registry.m_positionByLanguage.size());
}

std::string GetLanguageByLangbitsPosition(const CLocaleRegistry& registry, uint32_t position)
{
    const auto found = registry.m_languageByPosition.find(position);
    if (found == registry.m_languageByPosition.end())
        throw std::runtime_error(fmt::format(
            "GetLanguageByLangbitsPosition: Cannot get language for langbits position {}", position));
    return found->second;
}

uint32_t GetLangbitByLanguage(const CLocaleRegistry& registry, const std::string& language)
{
    std::string key = language;
    for (char& c : key)
    {
        if (c == '-')
            c = '_';
    }
    const auto found = registry.m_positionByLanguage.find(Lower(key));
    if (found == registry.m_positionByLanguage.end())
        throw std::runtime_error(
            fmt::format("GetLangbitByLanguage: Cannot get langbits position for language {}", language));
    // "zh-CN" becomes zh_cn at position 1, which gives mask 2. The remainder keeps the shift below
    // the width of a 32-bit value.
    return 1u << (found->second % 32);
}

}  // namespace Brix::Common::Library
