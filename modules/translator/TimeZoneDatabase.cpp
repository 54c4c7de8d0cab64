/*
 * Describes time zones from ICU's data, one at a time or as a grouped list. GetTimeZoneRecord does
 * the lookup for both: it checks the identifier, then gathers names, offsets, region and
 * equivalent identifiers. GetTimeZoneDetails converts one such record into a message, while
 * GetAllTimeZoneDetails walks the identifiers, skips equivalents it has already covered and merges
 * zones that look alike. The only member is the fixed epoch, and no results are kept between
 * calls.
 */
#include "modules/translator/TimeZoneDatabase.h"

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

#include "DataDefinition/Common/timezonedetails_protobuf.pb.h"
#include "modules/translator/IcuText.h"

namespace Brix::Translator::Server
{
namespace
{

using Brix::Common::DataDefinition::Common::TimeZoneDetails;
using Brix::Common::Kernel::TimeZoneRecord;

/// Regions whose zones the list of all zones leaves out.
constexpr std::array<const char*, 6> kExcludedTimeZoneRegions{"KP", "SY", "SS", "CU", "IR", "001"};

/// ICU's time of the largest instant, for the special values.
constexpr double kInfinity = 9223372036854776.0;

// Returns the error for the caller to throw. `format` must contain "%s": without it, find yields
// npos and replace throws std::out_of_range instead. Only the first "%s" is filled in.
std::runtime_error ZoneError(const char* format, const std::string& zoneId)
{
    std::string text = format;
    text.replace(text.find("%s"), 2, zoneId);
    return std::runtime_error(text);
}

void AddRegion(TimeZoneDetails& details, const TimeZoneRecord& record)
{
    auto* region = details.add_regions();
    region->set_region_code(record.regionCode);
    region->set_region_name(record.regionName);
    for (const auto& id : record.zoneIds)
    {
        region->add_time_zone_ids(id);
    }
}

// Builds a message with exactly one region. The Windows identifier is not carried over; it serves
// only to group records in GetAllTimeZoneDetails.
TimeZoneDetails ToDetails(const TimeZoneRecord& record)
{
    TimeZoneDetails details;
    details.set_display_name(record.displayName);
    details.set_utc_offset_minutes(record.rawOffset);
    details.set_adjusted_utc_offset_minutes(record.offsetAtInstant);
    details.set_has_daylight_saving(record.hasDaylightSaving);
    AddRegion(details, record);
    return details;
}

}  // namespace

CTimeZoneDatabase::CTimeZoneDatabase() : m_epoch(boost::gregorian::date(1970, 1, 1)) {}

std::vector<std::string> CTimeZoneDatabase::GetTimeZoneIds() const
{
    std::vector<std::string> ids;
    std::unique_ptr<icu::StringEnumeration> zones(icu::TimeZone::createEnumeration());
    if (!zones)
    {
        return ids;
    }
    for (;;)
    {
        UErrorCode status = U_ZERO_ERROR;
        const auto* id = zones->snext(status);
        // The end of the list and any status other than zero, warnings included, stop the loop
        // alike, so the caller gets the identifiers collected so far. The string belongs to the
        // enumeration and is converted before the next step reuses it.
        if (id == nullptr || status != U_ZERO_ERROR)
        {
            break;
        }
        ids.push_back(ToUtf8(*id));
    }
    return ids;
}

TimeZoneRecord CTimeZoneDatabase::GetTimeZoneRecord(const icu::Locale& locale, const std::string& zoneId,
                                                    const boost::posix_time::ptime& instant, bool isUtc) const
{
    double when = 0;
    // Special values have no finite distance from the epoch and need fixed times. An instant that
    // is not a date-time counts as the far future.
    if (instant.is_pos_infinity() || instant.is_not_a_date_time())
    {
        when = kInfinity;
    }
    else if (instant.is_neg_infinity())
    {
        when = -kInfinity;
    }
    else
    {
        // ICU counts time in milliseconds since 1970, so midnight of 2 January 1970 becomes
        // 86400000.
        when = static_cast<double>((instant - m_epoch).total_milliseconds());
    }

    const auto id = icu::UnicodeString::fromUTF8(zoneId);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString ownId;
    // For an identifier it does not know, ICU returns a zone named "Etc/Unknown" rather than null.
    // Comparing the identifiers catches that, and also a custom form such as "GMT+3", which ICU
    // rewrites as "GMT+03:00".
    if (!zone || zone->getID(ownId) != id)
    {
        throw ZoneError("TimeZoneDatabase: GetTimeZoneDetails: Time zone %s is unknown.", zoneId);
    }

    TimeZoneRecord record;
    icu::UnicodeString name;
    zone->getDisplayName(true, icu::TimeZone::LONG_GENERIC, locale, name);
    record.displayName = ToUtf8(name);
    record.zoneIds.insert(zoneId);
    // Milliseconds become whole minutes: 19800000 gives 330, which is five and a half hours. The
    // division cuts towards zero, so -17762000 gives -296.
    record.rawOffset = zone->getRawOffset() / 60000;
    record.hasDaylightSaving = zone->useDaylightTime();

    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0;
    std::int32_t daylight = 0;
    // The flag says whether `when` is local time, so an instant that is not UTC is read as
    // wall-clock time in this zone. This is the only value in the record that depends on the
    // instant. For Berlin in July both parts are 3600000, so offsetAtInstant becomes 120 while
    // rawOffset stays 60.
    zone->getOffset(when, !isUtc, raw, daylight, status);
    if (U_FAILURE(status))
    {
        throw ZoneError(
            "TimeZoneDatabase: GetTimeZoneDetails: Failed to retrieve UTC offset for time zone '%s'.",
            zoneId);
    }
    record.offsetAtInstant = (raw + daylight) / 60000;

    status = U_ZERO_ERROR;
    icu::UnicodeString windowsId;
    // A zone without a Windows counterpart is no error; the identifier is then left empty.
    icu::TimeZone::getWindowsID(id, windowsId, status);
    if (U_FAILURE(status))
    {
        throw ZoneError(
            "TimeZoneDatabase: GetTimeZoneDetails: Failed to retrieve windows ID for time zone '%s'.",
            zoneId);
    }
    record.windowsId = ToUtf8(windowsId);

    status = U_ZERO_ERROR;
    char region[5] = {};
    icu::TimeZone::getRegion(id, region, sizeof(region), status);
    if (U_FAILURE(status))
    {
        throw ZoneError(
            "TimeZoneDatabase: GetTimeZoneDetails: Failed to retrieve region code for time zone '%s'.",
            zoneId);
    }
    record.regionCode.assign(region, strnlen(region, sizeof(region)));

    // Joins the requested language with the zone's region to get the country's name in that
    // language: "de" and "FR" give "Frankreich".
    const icu::Locale regionLocale(locale.getLanguage(), record.regionCode.c_str());
    icu::UnicodeString country;
    regionLocale.getDisplayCountry(regionLocale, country);
    record.regionName = ToUtf8(country);

    const auto equivalents = icu::TimeZone::countEquivalentIDs(id);
    for (std::int32_t index = 0; index < equivalents; ++index)
    {
        record.zoneIds.insert(ToUtf8(icu::TimeZone::getEquivalentID(id, index)));
    }
    return record;
}

TimeZoneDetails CTimeZoneDatabase::GetTimeZoneDetails(const std::string& zoneId, const std::string& locale,
                                                      const boost::posix_time::ptime& instant,
                                                      bool isUtc) const
{
    return ToDetails(GetTimeZoneRecord(icu::Locale(locale.c_str()), zoneId, instant, isUtc));
}

std::vector<TimeZoneDetails> CTimeZoneDatabase::GetAllTimeZoneDetails(const std::string& locale,
                                                                      const boost::posix_time::ptime& instant,
                                                                      bool isUtc) const
{
    const icu::Locale icuLocale(locale.c_str());
    using GroupKey = std::tuple<std::string, std::string, std::int32_t, std::int32_t, bool>;
    std::set<std::string> handled;
    std::map<GroupKey, std::vector<TimeZoneRecord>> groups;
    for (const auto& id : GetTimeZoneIds())
    {
        if (handled.contains(id))
        {
            continue;
        }
        auto record = GetTimeZoneRecord(icuLocale, id, instant, isUtc);
        // Equivalents are marked before the region test, so those of an excluded zone are skipped
        // without another lookup.
        handled.insert(record.zoneIds.begin(), record.zoneIds.end());
        if (std::find(kExcludedTimeZoneRegions.begin(), kExcludedTimeZoneRegions.end(), record.regionCode) !=
            kExcludedTimeZoneRegions.end())
        {
            continue;
        }
        // The key copies its strings because the record is moved into the group afterwards. The
        // map sorts by this key, so the result is ordered by Windows identifier first and display
        // name second.
        GroupKey key{record.windowsId, record.displayName, record.rawOffset, record.offsetAtInstant,
                     record.hasDaylightSaving};
        groups[std::move(key)].push_back(std::move(record));
    }

    std::vector<TimeZoneDetails> result;
    for (const auto& [key, records] : groups)
    {
        // The first record can speak for the group, since the values ToDetails copies outside the
        // region are all part of the key.
        auto details = ToDetails(records.front());
        for (auto record = records.begin() + 1; record != records.end(); ++record)
        {
            auto region =
                std::find_if(details.mutable_regions()->begin(), details.mutable_regions()->end(),
                             [&](const auto& known) { return known.region_code() == record->regionCode; });
            // Each region appears once per group. Records for DE, FR and DE give two regions, with
            // the identifiers of both German records under DE. The search is repeated for each
            // record because adding a region may move the existing ones.
            if (region == details.mutable_regions()->end())
            {
                AddRegion(details, *record);
                continue;
            }
            for (const auto& id : record->zoneIds)
            {
                region->add_time_zone_ids(id);
            }
        }
        result.push_back(std::move(details));
    }
    return result;
}

}  // namespace Brix::Translator::Server
