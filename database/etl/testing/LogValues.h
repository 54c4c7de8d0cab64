#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/etl/invoker/ETLInternalLogItem.h"

namespace Brix::Common::Logs
{
class ISymbolContainer;
}

namespace Brix::Testing
{

/// One log of the log type with a value for every column that the proto scan
/// reads from it (the delta symbols of a status type, the event symbols of an
/// event type), made from the record's number: equal numbers give equal
/// values, different numbers (1 to 28) different ones.
std::shared_ptr<Brix::Common::Logs::ISymbolContainer> Values(std::int32_t logType, int number);

/// The symbol under which the proto scan reads the named column of a log of
/// the log type (the name compared without case); throws when it has none.
std::int32_t ScannedSymbol(std::int32_t logType, const std::string& column);

/// Whether the proto scan reads the named column from a log of the log type.
bool IsScanned(std::int32_t logType, const std::string& column);

/// The MySQL literal of the value that Values gives the named column of a
/// log of the log type, as a stored row compares with it (a uuid as its 16
/// bytes, a time as "YYYY-MM-DD hh:mm:ss"); throws for a column the scan
/// does not read.
std::string ValueLiteral(std::int32_t logType, const std::string& column, int number);

/// The identifier lookups that the proto scan requires of a log of the log
/// type: every identifier column with the object id 500 + number.
Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::IdLookups IdLookupsFor(std::int32_t logType,
                                                                               int number);

/// A log item of the log type built from Values and IdLookupsFor, with the
/// sequence number, key frame number and source id given; its CSN is 0.
Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLInternalLogItem MakeLogItem(
    std::int32_t logType, int number, std::int64_t sequenceNumber, std::int64_t keyFrameNumber,
    std::int32_t sourceId);

}  // namespace Brix::Testing
