#pragma once

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <memory>
#include <string>
#include <vector>

#include "kernel/interfaces/LocalizedFormatter.h"

namespace Brix::Translator::Server
{

/// Formats numbers and UTC dates and times with ICU for one locale. Keeps the
/// last date format of each kind (date, time, date and time) and reuses it
/// for every zone with the same rules.
class CLocalizedFormatter : public Brix::Common::Kernel::ILocalizedFormatter
{
public:
    /// `locale` goes to ICU unchanged; ICU's default-locale warning is
    /// recorded unless the locale's language is one of `rootRuleLanguages`.
    /// Throws std::runtime_error when ICU makes no number format.
    CLocalizedFormatter(const std::string& locale, const std::vector<std::string>& rootRuleLanguages);

    const std::string& GetLastWarning() override { return m_lastWarning; }
    std::string GetLocaleName() const override { return m_localeName; }
    std::string GetFormattedNumber(std::int64_t value, bool allowFallback) override;
    std::string GetFormattedNumber(double value, bool allowFallback) override;
    std::string GetFormattedDateTime(const Brix::Common::DataDefinition::Common::UTCTime& time,
                                     const Brix::Common::DataDefinition::Common::TimeZoneSelection& zone,
                                     bool allowFallback) override;
    bool IsRightToLeft() const override { return m_locale.isRightToLeft(); }

private:
    enum class Kind
    {
        Date,
        Time,
        DateTime
    };

    std::string FormatNumber(const icu::Formattable& value, bool allowFallback, const char* kind,
                             const char* fallbackWarning, const std::string& fallback);
    std::string FormatDate(Kind kind, UDate when, const icu::TimeZone& zone,
                           const Brix::Common::DataDefinition::Common::UTCTime& time, bool allowFallback);
    std::shared_ptr<icu::DateFormat>& Cache(Kind kind);

    std::string m_lastWarning;
    std::shared_ptr<icu::NumberFormat> m_numberFormat;
    std::shared_ptr<icu::DateFormat> m_dateFormat;
    std::shared_ptr<icu::DateFormat> m_timeFormat;
    std::shared_ptr<icu::DateFormat> m_dateTimeFormat;
    boost::posix_time::ptime m_epoch;
    icu::Locale m_locale;
    std::string m_localeName;
};

}  // namespace Brix::Translator::Server
