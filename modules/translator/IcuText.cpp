/*
 * Small helpers between std::string and ICU: status names, conversions to and from UTF-8, and a
 * language lookup. The lookup serves to decide whether ICU's fallback to its default locale
 * deserves a warning. ConvertToUtf16 works on a buffer owned by the caller, which can be reused
 * between calls.
 */
#include "modules/translator/IcuText.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Brix::Translator::Server
{

std::vector<std::string> RootRuleLanguages()
{
    return {"en", "it", "fr", "nl", "de", "pt", "id"};
}

std::string IcuErrorName(UErrorCode status)
{
    return u_errorName(status);
}

std::string ToUtf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool IsListedLanguage(const std::vector<std::string>& languages, const char* language)
{
    const std::string asked(language);
    return std::any_of(languages.begin(), languages.end(),
                       [&](const std::string& listed)
                       {
                           // The sizes are compared first because std::equal reads as many
                           // characters from `asked` as `listed` has. The lambda takes unsigned
                           // char since std::tolower is undefined for negative values.
                           return listed.size() == asked.size() &&
                                  std::equal(listed.begin(), listed.end(), asked.begin(),
                                             [](unsigned char a, unsigned char b)
                                             { return std::tolower(a) == std::tolower(b); });
                       });
}

std::int32_t ConvertToUtf16(const std::string& text, std::vector<char16_t>& units)
{
    constexpr UChar32 kReplacement = 0xFFFD;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), kReplacement, nullptr, &status);
    // When the buffer is too small ICU still reports the full length: six ASCII characters and
    // room for four give length 6. The status must be reset before the second call, because ICU
    // functions do nothing when handed a failure.
    if (units.size() < static_cast<std::size_t>(length))
    {
        units.resize(static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &length, text.data(),
                             static_cast<std::int32_t>(text.size()), kReplacement, nullptr, &status);
        if (units.size() < static_cast<std::size_t>(length))
        {
            throw std::runtime_error("CLocalizedStringComparer::GetSortKey(): utf16 buffer size exceeded.");
        }
    }
    if (U_FAILURE(status))
    {
        throw std::runtime_error("CLocalizedStringComparer::GetSortKey() ICU error: " + IcuErrorName(status) +
                                 ".");
    }
    // `units` is never shrunk, so with a larger buffer only the first `length` units belong to
    // this text.
    return length;
}

}  // namespace Brix::Translator::Server
