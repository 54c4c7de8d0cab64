#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

U_NAMESPACE_BEGIN
class Locale;
U_NAMESPACE_END

namespace boost::posix_time
{
class ptime;
}

namespace Brix::Common::DataDefinition::Common
{
class TimeZoneDetails;
}

namespace Brix::Common::Kernel
{

/// The description of one time zone at one instant.
struct TimeZoneRecord
{
    /// The zone's identifier and every identifier equivalent to it.
    std::set<std::string> zoneIds;
    std::string displayName;
    /// Empty when no Windows identifier is known for the zone.
    std::string windowsId;
    /// Minutes east of UTC without daylight saving.
    std::int32_t rawOffset = 0;
    /// Minutes east of UTC at the instant, daylight saving included.
    std::int32_t offsetAtInstant = 0;
    bool hasDaylightSaving = false;
    /// Two letters, or "001" for zones of no country.
    std::string regionCode;
    std::string regionName;
};

/// Which time zones exist and how they are shown. Calls may run at the same
/// time; failures throw std::runtime_error.
class ITimeZoneDatabase
{
public:
    virtual ~ITimeZoneDatabase() = default;

    /// Every zone identifier, in the time-zone data's order.
    virtual std::vector<std::string> GetTimeZoneIds() const = 0;
    /// One entry per distinct zone description in `locale`'s language at
    /// `instant` (a UTC time when `isUtc`, else each zone's wall-clock time),
    /// each with the regions and identifiers that share it; zones of a few
    /// regions are left out.
    virtual std::vector<DataDefinition::Common::TimeZoneDetails> GetAllTimeZoneDetails(
        const std::string& locale, const boost::posix_time::ptime& instant, bool isUtc) const = 0;
    /// The description of one zone, with its one region.
    virtual DataDefinition::Common::TimeZoneDetails GetTimeZoneDetails(
        const std::string& zoneId, const std::string& locale, const boost::posix_time::ptime& instant,
        bool isUtc) const = 0;
    virtual TimeZoneRecord GetTimeZoneRecord(const icu::Locale& locale, const std::string& zoneId,
                                             const boost::posix_time::ptime& instant, bool isUtc) const = 0;
};

using ITimeZoneDatabasePtr = std::shared_ptr<ITimeZoneDatabase>;

}  // namespace Brix::Common::Kernel
