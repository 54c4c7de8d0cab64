#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Common::Logs
{

/// The 16 bytes of a UUID in the order of its text form.
using UuidBytes = std::array<std::uint8_t, 16>;

/// Microseconds per day of the time points of log values.
constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000LL;

/// The time point of a calendar time: Julian day number × microseconds per
/// day + microseconds since midnight; a minute or second of 60 carries over.
std::int64_t CalendarToTimePoint(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                 std::int64_t minute, std::int64_t second);
/// The time point of a UTCTime after clamping its fields: year to
/// 1970-2100, month to 1-12, day to the month's days, hour to 0-23, minute
/// and second to 0-60.
std::int64_t UtcTimeToTimePoint(const DataDefinition::Common::UTCTime& time);
/// The calendar fields of a time point, all six set; microseconds dropped.
DataDefinition::Common::UTCTime TimePointToUtcTime(std::int64_t timePoint);

/// Parses a UUID text: optional braces, 32 hex digits of either case, with
/// dashes after the 4th, 6th, 8th and 10th byte at all four places or at
/// none. Throws std::runtime_error "Invalid UUID string at position N: ..."
/// ("unexpected end of input", "dash expected", "hex digit expected",
/// "closing brace expected", "unexpected extra input").
UuidBytes ParseUuidText(const std::string& text);
/// The 36-character lower-case dashed text of a UUID.
std::string UuidToText(const UuidBytes& uuid);

/// The text cut to whole UTF-8 characters ending at most `length` - 3
/// bytes from its start, followed by "...". Throws std::runtime_error
/// "Invalid utf8 leading byte" or "Utf8 character cannot have more than 6
/// characters" for a character it walks over that starts wrongly.
std::string TruncateUtf8(const std::string& text, std::uint64_t length);

}  // namespace Brix::Common::Logs
