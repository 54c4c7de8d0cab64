#pragma once

#include <unicode/coll.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/interfaces/LocalizedStringComparer.h"

namespace Brix::Translator::Server
{

/// A comparer over ICU's collator for one locale, at tertiary strength.
class CLocalizedStringComparer : public Brix::Common::Kernel::ILocalizedStringComparer
{
public:
    /// `locale` goes to ICU unchanged; ICU's default-locale warning is
    /// recorded unless the locale's language is one of `rootRuleLanguages`.
    /// Throws std::runtime_error when ICU makes no collator.
    CLocalizedStringComparer(const std::string& locale, const std::vector<std::string>& rootRuleLanguages);

    const std::string& GetLastWarning() override;
    std::int32_t Compare(const std::string& first, const std::string& second) override;
    void SetNumericCollation(bool on) override;
    std::int32_t CompareSortKeys(const std::uint8_t* first, const std::uint8_t* second) const override;
    std::int32_t GetSortKey(const std::string& text, std::uint8_t* key, std::int32_t capacity) override;
    std::int32_t GetSortKeyUtf16(std::uint8_t* key, std::int32_t capacity,
                                 const Brix::Common::Kernel::IUtf16Buffer& text) override;

    /// The size of the buffer into which texts are converted for sort keys.
    std::size_t GetConversionBufferSize() const { return m_conversion.size(); }

private:
    std::shared_ptr<icu::Collator> m_collator;
    std::string m_warning;
    UErrorCode m_shownStatus = U_ZERO_ERROR;
    UErrorCode m_recordedStatus = U_ZERO_ERROR;
    std::vector<char16_t> m_conversion;
};

}  // namespace Brix::Translator::Server
