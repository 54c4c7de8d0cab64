/*
 * Declares a time zone lookup whose queries are const and share nothing but a fixed starting date.
 */
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "kernel/interfaces/TimeZoneDatabase.h"

namespace Brix::Translator::Server
{

/// The time zones of ICU's data, read afresh on every call.
class CTimeZoneDatabase : public Brix::Common::Kernel::ITimeZoneDatabase
{
public:
    CTimeZoneDatabase();

    std::vector<std::string> GetTimeZoneIds() const override;
    // Zones with the same Windows identifier, name, offsets and daylight saving use come back as
    // one entry with several regions. If one zone's lookup throws, the whole call fails.
    std::vector<Brix::Common::DataDefinition::Common::TimeZoneDetails> GetAllTimeZoneDetails(
        const std::string& locale, const boost::posix_time::ptime& instant, bool isUtc) const override;
    Brix::Common::DataDefinition::Common::TimeZoneDetails GetTimeZoneDetails(
        const std::string& zoneId, const std::string& locale, const boost::posix_time::ptime& instant,
        bool isUtc) const override;
    Brix::Common::Kernel::TimeZoneRecord GetTimeZoneRecord(const icu::Locale& locale,
                                                           const std::string& zoneId,
                                                           const boost::posix_time::ptime& instant,
                                                           bool isUtc) const override;

private:
    // Midnight of 1 January 1970, subtracted from an instant to get ICU's time in milliseconds.
    boost::posix_time::ptime m_epoch;
};

}  // namespace Brix::Translator::Server
