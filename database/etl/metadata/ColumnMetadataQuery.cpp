/*
 * Reads the column names, types and text lengths of one table from INFORMATION_SCHEMA and collects
 * them under the lower-case column name. A type without an OTL counterpart ends the query with an
 * exception.
 */
#include "database/etl/metadata/ColumnMetadataQuery.h"

#include <cctype>
#include <stdexcept>

#include "database/etl/store/DataType.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::string ColumnMetadataStatement(DatabaseType databaseType)
{
    std::string sql =
        "SELECT COLUMN_NAME, DATA_TYPE,CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
        "WHERE TABLE_NAME=:table_name<char[256]>";
    // MySQL lists the columns of all databases here, so a table of the same name elsewhere would
    // mix in.
    if (databaseType == DatabaseType::MySQL)
        sql += " AND TABLE_SCHEMA=DATABASE()";
    return sql;
}

DatabaseColumnMetadata QueryColumnMetadata(otl_connect& connection, DatabaseType databaseType,
                                           const std::string& tableName)
{
    DatabaseColumnMetadata metadata;
    otl_nocommit_stream stream(10, ColumnMetadataStatement(databaseType).c_str(), connection);
    stream << tableName;
    while (!stream.eof())
    {
        std::string name;
        std::string type;
        int length = 0;
        stream >> name >> type >> length;
        // is_null() refers to the value read last, so length must stay at the end of the read.
        // Columns such as int have a NULL length and get no entry in lengths.
        const bool lengthIsNull = stream.is_null() != 0;

        const std::int32_t otlType = SqlTypeToOtlType(type);
        if (otlType == OtlNone)
            throw std::runtime_error("Unknown database type: " + type + " on column name " + name);
        // The cast matters because tolower is undefined for negative char values.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        metadata.types[name] = {type, otlType};
        if (!lengthIsNull)
            metadata.lengths[name] = length;
    }
    return metadata;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
