#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A column that the proto scan adds for a log type: its value type and its
/// name, which is also the name of the log record's identifier it holds.
struct IdentifierColumn
{
    DataType type = DataType::Int32Type;
    std::string name;
};

using IdentifierColumnTable = std::map<std::int32_t, std::vector<IdentifierColumn>>;

/// Makes the list of the log type empty, creating it when missing.
std::vector<IdentifierColumn>& ClearColumnList(IdentifierColumnTable& table, std::int32_t logType);
/// Fills the table from the committed data file's entries, in its order.
void BuildLogTypeIdentifierColumns(IdentifierColumnTable& table);
/// The process-wide table, built once on first use (thread-safe); read only.
const IdentifierColumnTable& LogTypeIdentifierColumns();
/// The identifier columns of the log type; empty for a log type without any.
const std::vector<IdentifierColumn>& IdentifierColumnsOf(std::int32_t logType);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
