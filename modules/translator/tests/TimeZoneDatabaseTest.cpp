/*
 * Checks the time-zone database against known zones: the offset at an instant, the names and
 * region of one zone, and the grouped list of zones. Offsets are minutes east of UTC, and a record
 * carries both the zone's standard offset and the one in force at the instant asked about. The
 * expected names and numbers follow the zone and locale data in use, so they can change with it.
 * The list test looks zones up again one by one to check the order of the entries.
 */
#include "modules/translator/TimeZoneDatabase.h"

#include <unicode/locid.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <set>

#include "DataDefinition/Common/timezonedetails_protobuf.pb.h"

namespace
{

using boost::posix_time::time_from_string;
using Brix::Common::DataDefinition::Common::TimeZoneDetails;
using Brix::Translator::Server::CTimeZoneDatabase;
using testing::ThrowsMessage;

// In January Paris and the other zones of the details table are on standard time, so the offset in
// force equals the standard one.
const auto kWinter = time_from_string("2024-01-15 12:00:00");

TEST(TimeZoneDatabaseTest, RecordsFollowDaylightSavingAndTheUtcFlag)
{
    const CTimeZoneDatabase database;
    const struct
    {
        const char* instant;
        // Whether the instant is UTC or the zone's own wall-clock time; at 01:30 on the day of the
        // change this alone decides between 120 and 60.
        bool isUtc;
        std::int32_t offset;
    } cases[] = {
        {"2024-01-15 12:00:00", true, 60},
        {"2024-07-01 12:00:00", true, 120},
        // 01:30 on the day of the change is summer time as UTC (03:30 in
        // Berlin) and winter time as Berlin's own wall-clock time.
        {"2024-03-31 01:30:00", true, 120},
        {"2024-03-31 01:30:00", false, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.instant) + (c.isUtc ? " UTC" : " local"));
        const auto record = database.GetTimeZoneRecord(icu::Locale("en_US"), "Europe/Berlin",
                                                       time_from_string(c.instant), c.isUtc);
        EXPECT_EQ(record.rawOffset, 60);
        EXPECT_EQ(record.offsetAtInstant, c.offset);
        EXPECT_TRUE(record.hasDaylightSaving);
        EXPECT_EQ(record.windowsId, "W. Europe Standard Time");
        EXPECT_EQ(record.regionCode, "DE");
        EXPECT_EQ(record.displayName, "Central European Time");
        EXPECT_TRUE(record.zoneIds.contains("Europe/Berlin"));
    }
}

TEST(TimeZoneDatabaseTest, DetailsNameTheRegionInTheLocalesLanguageOnly)
{
    const CTimeZoneDatabase database;
    const struct
    {
        // The region name follows the language of the locale, not its country: de_CH gives the
        // German name of France.
        const char* locale;
        const char* zone;
        std::string regionCode;
        std::string regionName;
        std::int32_t rawOffset;
        bool daylight;
    } cases[] = {
        {"en_US", "Asia/Kolkata", "IN", "India", 330, false},
        {"de_CH", "Europe/Paris", "FR", "Frankreich", 60, true},
        {"pt_BR", "Asia/Tokyo", "JP", "Japão", 540, false},
        // Zones of excluded regions are described when asked for.
        {"en_US", "Asia/Pyongyang", "KP", "North Korea", 540, false},
        {"en_US", "Etc/UTC", "001", "world", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zone);
        const auto details = database.GetTimeZoneDetails(c.zone, c.locale, kWinter, true);
        EXPECT_EQ(details.utc_offset_minutes(), c.rawOffset);
        EXPECT_EQ(details.adjusted_utc_offset_minutes(), c.rawOffset);
        EXPECT_EQ(details.has_daylight_saving(), c.daylight);
        ASSERT_EQ(details.regions_size(), 1);
        EXPECT_EQ(details.regions(0).region_code(), c.regionCode);
        EXPECT_EQ(details.regions(0).region_name(), c.regionName);
        EXPECT_THAT(details.regions(0).time_zone_ids(), testing::Contains(c.zone));
    }
}

TEST(TimeZoneDatabaseTest, UnknownZonesAreRefused)
{
    const CTimeZoneDatabase database;
    EXPECT_THAT(
        [&] { database.GetTimeZoneDetails("Mars/Olympus", "en_US", kWinter, true); },
        ThrowsMessage<std::runtime_error>("TimeZoneDatabase: GetTimeZoneDetails: Time zone Mars/Olympus is "
                                          "unknown."));
}

TEST(TimeZoneDatabaseTest, SpecialInstantsAreTheFarEnds)
{
    const CTimeZoneDatabase database;
    // The far past is New York's local mean time of before 1883.
    const struct
    {
        boost::posix_time::special_values instant;
        // New York's local mean time is 4:56:02 behind UTC, which is -296 in whole minutes. A
        // missing date gives the same offset as the far future.
        std::int32_t offset;
    } cases[] = {{boost::posix_time::pos_infin, -300},
                 {boost::posix_time::not_a_date_time, -300},
                 {boost::posix_time::neg_infin, -296}};
    for (const auto& c : cases)
    {
        const auto record = database.GetTimeZoneRecord(icu::Locale("en_US"), "America/New_York",
                                                       boost::posix_time::ptime(c.instant), true);
        EXPECT_EQ(record.rawOffset, -300);
        EXPECT_EQ(record.offsetAtInstant, c.offset);
    }
}

TEST(TimeZoneDatabaseTest, AllDetailsGroupEqualZonesAndLeaveOutExcludedRegions)
{
    const CTimeZoneDatabase database;
    const auto all = database.GetAllTimeZoneDetails("en_US", kWinter, true);
    ASSERT_FALSE(all.empty());

    // Region codes whose zones must not be listed; 001 is the code for the whole world, which
    // Etc/UTC has.
    const std::set<std::string> excluded{"KP", "SY", "SS", "CU", "IR", "001"};
    std::set<std::string> described;
    std::string lastWindowsId;
    // Points into the list, which outlives the pointer and is not changed.
    const TimeZoneDetails* eastern = nullptr;
    for (const auto& details : all)
    {
        for (const auto& region : details.regions())
        {
            EXPECT_FALSE(excluded.contains(region.region_code())) << region.region_code();
            for (const auto& id : region.time_zone_ids())
            {
                // Equivalent identifiers are described once.
                EXPECT_TRUE(described.insert(id).second) << id;
                if (id == "America/New_York")
                {
                    eastern = &details;
                }
            }
        }
        // Ordered by Windows identifier first.
        const auto windowsId =
            database
                .GetTimeZoneRecord(icu::Locale("en_US"), details.regions(0).time_zone_ids(0), kWinter, true)
                .windowsId;
        // Less or equal, because neighbouring entries are allowed to share a Windows identifier.
        // The identifier is looked up through the first zone of the entry's first region.
        EXPECT_LE(lastWindowsId, windowsId);
        lastWindowsId = windowsId;
    }
    // Looks for five zones of excluded regions by name, so the test also notices such a zone
    // listed under a different region code.
    for (const char* id : {"Asia/Pyongyang", "Asia/Tehran", "America/Havana", "Etc/UTC", "Asia/Damascus"})
    {
        EXPECT_FALSE(described.contains(id)) << id;
    }

    // New York and Detroit share a region of one entry; Canada's zones of
    // the same description are a further region of it.
    ASSERT_NE(eastern, nullptr);
    EXPECT_EQ(eastern->display_name(), "Eastern Time");
    EXPECT_EQ(eastern->utc_offset_minutes(), -300);
    std::map<std::string, std::vector<std::string>> regions;
    for (const auto& region : eastern->regions())
    {
        regions[region.region_code()].assign(region.time_zone_ids().begin(), region.time_zone_ids().end());
    }
    EXPECT_THAT(regions["US"], testing::IsSupersetOf({"America/Detroit", "America/New_York"}));
    // The index operator adds an empty list for an absent code, so a list without CA fails here
    // and does not throw.
    EXPECT_FALSE(regions["CA"].empty());
    // The earlier zone's identifiers come first.
    const auto& us = regions["US"];
    // Compares positions in the list. An absent New York would count as the end and pass, which is
    // why both identifiers are checked for above.
    EXPECT_LT(std::find(us.begin(), us.end(), "America/Detroit"),
              std::find(us.begin(), us.end(), "America/New_York"));
}

TEST(TimeZoneDatabaseTest, IdentifiersAreIcusList)
{
    // Held by value, since the database is a temporary that ends with this statement.
    const auto ids = CTimeZoneDatabase().GetTimeZoneIds();
    EXPECT_GT(ids.size(), 400u);
    EXPECT_THAT(ids, testing::Contains("Europe/Berlin"));
}

}  // namespace
