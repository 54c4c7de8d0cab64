#pragma once
// Time placeholders in names of generated report files: ?DATE?, ?TIME?,
// ?DATETIME?, ?DDATE?, ?DTIME?, ?YEAR?, ?MONTH?, ?DAY?, ?HOUR?, ?MINUTE? and
// ?SECOND? (any case, also written with "%") become parts of a local time.
// Time parts are separated by hyphens. Question marks that are no part of a
// placeholder become "%". No shared state: any thread.

#include <boost/date_time/posix_time/ptime.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Brix::Common::Library
{

using TimePlaceholders = std::vector<std::pair<std::string, std::string>>;

/// The eleven (pattern, time format) pairs in the order they are applied.
TimePlaceholders GetTimePlaceholders();

std::string ReplaceTimePlaceholders(const TimePlaceholders& placeholders, std::string text,
                                    const boost::posix_time::ptime& time);
/// With the current local time; throws std::runtime_error "could not convert
/// calendar time to local time" when the clock cannot be read as local time.
std::string ReplaceTimePlaceholdersNow(const TimePlaceholders& placeholders, std::string text);

std::wstring ReplaceTimePlaceholdersW(const TimePlaceholders& placeholders, const std::wstring& text,
                                      const boost::posix_time::ptime& time);
std::wstring ReplaceTimePlaceholdersNowW(const TimePlaceholders& placeholders, const std::wstring& text);

}  // namespace Brix::Common::Library
