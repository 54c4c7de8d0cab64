#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// One received log as the duplicate detector judges it.
struct DuplicityItem
{
    std::int32_t logType;
    std::int32_t sourceId;
    std::int64_t sequenceNumber;
    bool operator==(const DuplicityItem&) const = default;
};
static_assert(sizeof(DuplicityItem) == 16);

/// What a detection run reads the database with: the engine (0 MySQL, 1
/// Microsoft SQL Server), the open connection of the caller's transaction and
/// each log type's table, which has the columns SourceUuid_id and sequence_no.
struct DuplicityQueryContext
{
    std::int32_t databaseType;
    otl_connect* connection;
    std::unordered_map<std::int32_t, std::string> tableNames;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
