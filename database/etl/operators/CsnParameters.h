#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <json/value.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class IExecutorEngine;

/// The plan name and table name of a CSN_FRAGMENT_FN's "parameters": an
/// array of exactly two strings ("CCSNOperator: is not array", "CCSNOperator:
/// size != 2", "CCSNOperator: object[i] is not string" otherwise).
std::pair<std::string, std::string> ParseCsnParameters(const Json::Value& parameters);

/// " where csn > N" with the change sequence number that
/// usp_etl_csn_parameter_load returns for the plan and table, or the empty
/// text when none above 0 is stored. Runs in the engine's transaction.
std::string BuildCsnFragment(IExecutorEngine& engine, const std::string& planName,
                             const std::string& tableName);

/// Stores the number for the plan and table through
/// usp_etl_csn_parameter_store, in the engine's transaction.
void StoreCsn(IExecutorEngine& engine, const std::string& planName, const std::string& tableName,
              std::int64_t value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
