#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
class TimeZoneSelection;
}  // namespace Brix::Common::DataDefinition::Common

namespace Brix::Common::Kernel
{

/// Turns numbers and UTC dates and times into display texts of one locale.
/// One thread at a time: formatting changes the formatter's caches.
class ILocalizedFormatter
{
public:
    virtual ~ILocalizedFormatter() = default;

    /// The warning of the creation or of the latest formatting; valid until
    /// the formatter's next operation.
    virtual const std::string& GetLastWarning() = 0;
    /// The locale text the formatter was created for.
    virtual std::string GetLocaleName() const = 0;
    /// The number in the locale's style. Without `allowFallback` a failure
    /// throws std::runtime_error; with it a plain "C" rendering is answered.
    virtual std::string GetFormattedNumber(std::int64_t value, bool allowFallback) = 0;
    virtual std::string GetFormattedNumber(double value, bool allowFallback) = 0;
    /// The date, time of day or both that `time` carries, shown in the zone
    /// `zone` selects. Invalid date fields throw std::out_of_range whatever
    /// `allowFallback` says.
    virtual std::string GetFormattedDateTime(const DataDefinition::Common::UTCTime& time,
                                             const DataDefinition::Common::TimeZoneSelection& zone,
                                             bool allowFallback) = 0;
    /// True when the locale's script is written right to left.
    virtual bool IsRightToLeft() const = 0;
};

using ILocalizedFormatterPtr = std::shared_ptr<ILocalizedFormatter>;

}  // namespace Brix::Common::Kernel
