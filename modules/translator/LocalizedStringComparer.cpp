/*
 * Orders strings by the rules of one locale, either directly or through binary sort keys. The
 * constructor makes one ICU collator, and later comparisons and key building go through it, so its
 * numeric setting affects both. Compare leaves its ICU status behind, and GetLastWarning turns
 * that into text when asked. No lock guards the status fields or the conversion buffer, so calls
 * on one comparer must not overlap.
 */
#include "modules/translator/LocalizedStringComparer.h"

#include <cstring>
#include <stdexcept>

#include "kernel/interfaces/Utf16Buffer.h"
#include "modules/translator/IcuText.h"

namespace Brix::Translator::Server
{
namespace
{

constexpr std::size_t kConversionUnits = 1024;

}  // namespace

CLocalizedStringComparer::CLocalizedStringComparer(const std::string& locale,
                                                   const std::vector<std::string>& rootRuleLanguages)
{
    const icu::Locale icuLocale(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(icu::Collator::createInstance(icuLocale, status));
    if (!m_collator || U_FAILURE(status))
    {
        throw std::runtime_error(
            "CLocalizedStringComparer: Failed to create comparer. ICU error: " + IcuErrorName(status) + ".");
    }
    // ICU warnings are negative and pass the U_FAILURE test above, so the fallback to the default
    // locale has to be looked for separately. Both statuses are set together below, which keeps
    // GetLastWarning from replacing the detailed text until a comparison records something else.
    if (status == U_USING_DEFAULT_WARNING && !IsListedLanguage(rootRuleLanguages, icuLocale.getLanguage()))
    {
        m_shownStatus = status;
        m_recordedStatus = status;
        UErrorCode localeStatus = U_ZERO_ERROR;
        const auto used = m_collator->getLocale(ULOC_ACTUAL_LOCALE, localeStatus);
        m_warning = "Collator created with warning " + IcuErrorName(status) +
                    ", RequestedLanguage=" + icuLocale.getLanguage() +
                    ", UsedLanguage=" + used.getLanguage() + ".";
    }
    m_collator->setStrength(icu::Collator::TERTIARY);
    m_conversion.resize(kConversionUnits);
}

const std::string& CLocalizedStringComparer::GetLastWarning()
{
    // The text is rebuilt when the last comparison's status differs from the one already
    // described. After a constructor warning of -127, a comparison that records 0 makes them
    // differ, and the detailed text gives way to the name of status 0.
    if (m_recordedStatus != m_shownStatus)
    {
        m_warning = IcuErrorName(m_recordedStatus);
        m_shownStatus = m_recordedStatus;
    }
    return m_warning;
}

std::int32_t CLocalizedStringComparer::Compare(const std::string& first, const std::string& second)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto result = m_collator->compareUTF8(
        icu::StringPiece(first.data(), static_cast<std::int32_t>(first.size())),
        icu::StringPiece(second.data(), static_cast<std::int32_t>(second.size())), status);
    if (U_FAILURE(status))
    {
        throw std::runtime_error(
            "CLocalizedStringComparer: Failed to compare strings. ICU error: " + IcuErrorName(status) + ".");
    }
    // Only warnings from -127 up to the plugin warning are kept. ICU's ordinary fallback warning,
    // -128, lies below that range and is recorded as zero.
    m_recordedStatus = (status >= U_USING_DEFAULT_WARNING && status <= U_PLUGIN_CHANGED_LEVEL_WARNING)
                           ? status
                           : U_ZERO_ERROR;
    switch (result)
    {
        case UCOL_LESS:
            return -1;
        case UCOL_EQUAL:
            return 0;
        case UCOL_GREATER:
            return 1;
    }
    throw std::runtime_error(
        "CLocalizedStringComparer: Failed to compare strings. Invalid ICU collation result received.");
}

void CLocalizedStringComparer::SetNumericCollation(bool on)
{
    UErrorCode status = U_ZERO_ERROR;
    // With the attribute on, "a2" sorts before "a10"; with it off, "a10" comes first because '1'
    // is less than '2'. Keys built before a switch must not be compared with keys built after it.
    m_collator->setAttribute(UCOL_NUMERIC_COLLATION, on ? UCOL_ON : UCOL_OFF, status);
    if (U_FAILURE(status))
    {
        throw std::runtime_error("CLocalizedStringComparer: Failed to set numeric collation to " +
                                 std::to_string(on ? 1 : 0) + ". ICU error: " + IcuErrorName(status) + ".");
    }
}

std::int32_t CLocalizedStringComparer::CompareSortKeys(const std::uint8_t* first,
                                                       const std::uint8_t* second) const
{
    // ICU ends a sort key with a zero byte and puts none inside it, so strcmp sees the whole key.
    // It compares bytes as unsigned, and its result may have any magnitude, hence the reduction to
    // -1, 0 or 1.
    const auto result =
        std::strcmp(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(second));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

std::int32_t CLocalizedStringComparer::GetSortKey(const std::string& text, std::uint8_t* key,
                                                  std::int32_t capacity)
{
    const auto length = ConvertToUtf16(text, m_conversion);
    // The result is the number of bytes the whole key needs, its ending zero included. If it
    // exceeds `capacity`, the key is unusable and the call must be repeated with a larger buffer.
    return m_collator->getSortKey(m_conversion.data(), length, key, capacity);
}

std::int32_t CLocalizedStringComparer::GetSortKeyUtf16(std::uint8_t* key, std::int32_t capacity,
                                                       const Brix::Common::Kernel::IUtf16Buffer& text)
{
    return m_collator->getSortKey(text.GetData().data(), text.GetLength(), key, capacity);
}

}  // namespace Brix::Translator::Server
