#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "database/etl/store/ColumnDescription.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CDuplicateValuesDetector;
class IExecutorEngine;

/// Appends a column of the type, length 512, when a requested column has
/// the name in any case; the entry keeps the requested spelling and found
/// is set. Nothing changes otherwise.
void AddKnownColumn(const std::vector<std::string>& requested, std::vector<ColumnMetadata>& metadata,
                    const std::string& name, ColumnType type, bool& found);

using IdRange = std::pair<std::int32_t, std::int32_t>;

/// The SQL condition "((C between a and b) or ... or C in(x,y))" followed,
/// when there are exclusions, by " and (C not in(...))" (the connector is
/// written only after a range). Empty lists give "()".
std::string BuildIdFilter(const std::string& column, const std::vector<IdRange>& ranges,
                          const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& exclusions);

/// The texts of a fragment function's "parameters": an array of exactly the
/// count of strings. Fails with head + " is not array", head + " size != "
/// + count, or element + index + "] is not string" for the first element
/// that is not a string.
std::vector<std::string> StringParameters(const Json::Value& parameters, Json::ArrayIndex count,
                                          const std::string& head, const std::string& element);

/// Logs at warning level the duplicate values the detector found, naming
/// the first pairs; duplicates never fail a scan.
void ReportDuplicates(const CDuplicateValuesDetector& detector);

/// The column definitions of an identifier temporary table:
/// "(C INT, PRIMARY KEY (C))".
std::string IdColumnDefinitions(const std::string& column);
/// "INSERT INTO <table> (C) VALUES ".
std::string IdInsertPrefix(const std::string& tableName, const std::string& column);

/// Drops and creates the session's temporary table of one INT primary-key
/// column for the base name ("_tmp_" + base on MySQL, "#_tmp_" + base on
/// SQL Server) and inserts the values in order, 250 rows per statement; a
/// duplicate value makes the database refuse the insert. Answers the
/// table's name. Database errors pass out unchanged.
std::string FillIdTemporaryTable(IExecutorEngine& engine, const std::string& baseName,
                                 const std::string& column, const std::vector<std::int32_t>& values);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
