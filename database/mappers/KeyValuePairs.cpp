/*
 * Runs the SQL that reads, replaces or first fills one row of the key/value table on a connection
 * the caller supplies. Reading and replacing use one statement text for the engines, passed
 * through GetDecoratedStatement, while filling picks a text per engine. Replacing takes two steps,
 * a lookup and then a write, whereas filling leaves the decision to the database in a single
 * statement. Nothing here commits, so the writes last only if the caller's transaction does.
 */
#include "database/mappers/KeyValuePairs.h"

#include <algorithm>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{
constexpr int kLookupMaxLongSize = 32768;

// The insert-or-fill of FillEmptyKeyValue. MySQL and MariaDB take the
// duplicate-key form (VALUES() is what MySQL 5.7 knows); SQL Server a MERGE
// that holds its key range lock to the end of the transaction.
constexpr const char* kFillEmptyMySql =
    "INSERT INTO tbl_key_value_pairs (pair_key, pair_value) VALUES(:p1<char[128]>, :p2<raw>) "
    "ON DUPLICATE KEY UPDATE pair_value = IF(pair_value IS NULL OR LENGTH(pair_value) = 0, "
    "VALUES(pair_value), pair_value);";
// A row that matches but already holds bytes meets neither WHEN branch and stays untouched:
// filling with "abc" turns an empty value into "abc" but leaves a stored "xyz" alone.
constexpr const char* kFillEmptySqlServer =
    "MERGE tbl_key_value_pairs WITH (HOLDLOCK) AS target "
    "USING (SELECT :p1<char[128]> AS pair_key, :p2<raw> AS pair_value) AS source "
    "ON target.pair_key = source.pair_key "
    "WHEN MATCHED AND (target.pair_value IS NULL OR DATALENGTH(target.pair_value) = 0) "
    "THEN UPDATE SET pair_value = source.pair_value "
    "WHEN NOT MATCHED THEN INSERT (pair_key, pair_value) VALUES (source.pair_key, source.pair_value);";
}  // namespace

std::string ReadKeyValue(otl_connect& connection, DatabaseType type, const std::string& key)
{
    const std::string sql =
        GetDecoratedStatement(type,
                              "SELECT tbl_key_value_pairs.pair_value FROM tbl_key_value_pairs WHERE "
                              "tbl_key_value_pairs.pair_key = :p1<char[128]>;");
    COtlNocommitLobStream stream(1, sql.c_str(), connection, true, kLookupMaxLongSize);
    stream << key;
    std::string value;
    // Without a row nothing is extracted and the value stays empty.
    if (!stream.eof())
        stream >> value;
    return value;
}

void UpsertKeyValue(otl_connect& connection, DatabaseType type, const std::string& key,
                    const std::string& value)
{
    // Declared outside the block so that it outlives the lookup stream, which is destroyed at the
    // closing brace, before a write stream opens on the same connection.
    bool exists = false;
    {
        const std::string lookup =
            GetDecoratedStatement(type,
                                  "SELECT tbl_key_value_pairs.pair_key FROM tbl_key_value_pairs WHERE "
                                  "tbl_key_value_pairs.pair_key = :p1<char[128]>;");
        COtlNocommitLobStream stream(1, lookup.c_str(), connection, true, kLookupMaxLongSize);
        stream << key;
        if (!stream.eof())
        {
            // The key is selected, not the value, so a row whose value is NULL or empty still
            // counts as existing and is updated. The text read is not used further.
            std::string found;
            stream >> found;
            exists = true;
        }
    }
    // Sizes the stream's long buffer to the value, with a minimum of 1: an empty value gives 1, a
    // value of 5 bytes gives 5.
    const int maxSize = static_cast<int>(std::max<std::size_t>(value.size(), 1));
    if (exists)
    {
        const std::string update = GetDecoratedStatement(
            type,
            "UPDATE tbl_key_value_pairs SET tbl_key_value_pairs.pair_value = :p1<raw> WHERE "
            "tbl_key_value_pairs.pair_key = :p2<char[128]>;");
        COtlNocommitLobStream stream(1, update.c_str(), connection, false, maxSize);
        // Binds follow the placeholders of the statement: here the value is :p1 and the key :p2,
        // the reverse of the insert below.
        stream << value << key;
        stream.flush();
    }
    else
    {
        // No columns are named, so this relies on the table having exactly the key and the value,
        // in that order.
        const std::string insert =
            GetDecoratedStatement(type, "INSERT INTO tbl_key_value_pairs VALUES(:p1<char[128]>, :p2<raw>);");
        COtlNocommitLobStream stream(1, insert.c_str(), connection, false, maxSize);
        stream << key << value;
        stream.flush();
    }
}

void FillEmptyKeyValue(otl_connect& connection, DatabaseType type, const std::string& key,
                       const std::string& value)
{
    // Every engine type other than MSSQL gets the duplicate-key form.
    const std::string sql =
        GetDecoratedStatement(type, type == DatabaseType::MSSQL ? kFillEmptySqlServer : kFillEmptyMySql);
    const int maxSize = static_cast<int>(std::max<std::size_t>(value.size(), 1));
    COtlNocommitLobStream stream(1, sql.c_str(), connection, false, maxSize);
    stream << key << value;
    stream.flush();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
