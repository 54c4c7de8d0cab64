#pragma once

// The text forms of column values: what a dictionary's getStringForCode
// returns, and what other parts of the server print for uuids and time
// points. All forms are those of the classic "C" locale.

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/store/Blob.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Decimal text, "-" for negatives, no grouping.
std::string IntToText(std::int32_t value);
std::string Int64ToText(std::int64_t value);
/// printf "%f": six digits after the point.
std::string DoubleToText(double value);
/// The 36-character lower-case form; false, destination unchanged, when the
/// stream fails.
bool UuidToText(const boost::uuids::uuid& value, std::string& destination);
/// "2024-Mar-05 14:07:09.250000" (the fraction only when non-zero), or
/// "not-a-date-time", "+infinity", "-infinity".
bool PtimeToText(const boost::posix_time::ptime& value, std::string& destination);
/// The bytes unchanged.
bool BlobToText(const brix_blob_t& value, std::string& destination);

/// The text form of a value of any column value type; throws
/// boost::bad_lexical_cast where a conversion reports failure.
std::string ValueToText(std::int16_t value);
std::string ValueToText(std::int32_t value);
std::string ValueToText(std::int64_t value);
std::string ValueToText(double value);
std::string ValueToText(const std::string& value);
std::string ValueToText(const boost::uuids::uuid& value);
std::string ValueToText(const boost::posix_time::ptime& value);
std::string ValueToText(const brix_blob_t& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
