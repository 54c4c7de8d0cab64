#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::Statements
{

/// Up to this many rows are deleted with one in-list statement; more go
/// through a temporary table of row uuids and a joined delete.
inline constexpr std::size_t kInListDeleteRows = 10;
/// Row uuids per multi-row insert into the temporary table.
inline constexpr std::size_t kTemporaryRowsPerInsert = 64;
inline constexpr const char* kTemporaryTableBaseName = "computer_connected";

inline constexpr const char* kInsertRow =
    "INSERT INTO tbl_tags_g2_data VALUES(:p1<char[255]>, :p2<int>, :p3<raw[16]>, :p4<raw_long>)";
inline constexpr const char* kSelectRows =
    "SELECT tag_name, object_type, row_uuid, data FROM tbl_tags_g2_data";

/// "DELETE FROM tbl_tags_g2_data WHERE row_uuid IN (:p1<raw[16]>, ..., :pN<raw[16]>)".
std::string DeleteInList(std::size_t rows);
/// The column definition of the temporary table in the engine's syntax.
std::string TemporaryTableColumns(DatabaseType type);
/// The prefix of the multi-row inserts into the temporary table.
std::string TemporaryInsertPrefix(const std::string& table);
const std::vector<std::string>& TemporaryInsertColumns();
/// Deletes the stored rows whose uuid the temporary table holds.
std::string JoinedDelete(const std::string& table);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::Statements
