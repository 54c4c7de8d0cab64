#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A database column's type as the catalogue names it, and the statement
/// layer's variable type code for it.
struct DatabaseColumnType
{
    std::string databaseType;
    std::int32_t otlType = 0;
    bool operator==(const DatabaseColumnType&) const = default;
};

/// The database types and maximum character lengths of a table's columns,
/// by lower-cased column name; a table that does not exist gives two empty
/// maps.
struct DatabaseColumnMetadata
{
    std::map<std::string, DatabaseColumnType> types;
    std::map<std::string, std::int32_t> lengths;
};

/// The INFORMATION_SCHEMA query of a table's columns; the table name is a
/// bind variable, and on MySQL only the current database is searched.
std::string ColumnMetadataStatement(DatabaseType databaseType);

/// Reads the columns of the table. A column of a type the engine does not
/// read throws "Unknown database type: <type> on column name <name>";
/// database errors pass out unchanged.
DatabaseColumnMetadata QueryColumnMetadata(otl_connect& connection, DatabaseType databaseType,
                                           const std::string& tableName);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
