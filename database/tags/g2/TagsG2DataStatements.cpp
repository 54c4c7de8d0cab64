/*
 * Builds the SQL texts with which the mapper deletes tag rows, either by a list of uuids or
 * through a joined temporary table.
 */
#include "database/tags/g2/TagsG2DataStatements.h"

#include <fmt/format.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::Statements
{

std::string DeleteInList(std::size_t rows)
{
    std::string sql = "DELETE FROM tbl_tags_g2_data WHERE row_uuid IN (";
    // Placeholders count from 1 and only the first goes without a comma: two rows give
    // ":p1<raw[16]>, :p2<raw[16]>" between the parentheses.
    for (std::size_t i = 1; i <= rows; ++i)
        sql += fmt::format("{}:p{}<raw[16]>", i == 1 ? "" : ", ", i);
    return sql + ")";
}

std::string TemporaryTableColumns(DatabaseType type)
{
    return type == DatabaseType::MySQL ? "(row_uuid binary(16) NOT NULL)"
                                       : "([row_uuid] [binary](16) NOT NULL)";
}

std::string TemporaryInsertPrefix(const std::string& table)
{
    return "INSERT INTO " + table + " (row_uuid) VALUES";
}

const std::vector<std::string>& TemporaryInsertColumns()
{
    static const std::vector<std::string> columns{"<raw[16]>"};
    return columns;
}

std::string JoinedDelete(const std::string& table)
{
    // Naming the alias Main confines the delete to the tags table; the temporary table is only
    // matched against.
    return "DELETE Main FROM tbl_tags_g2_data AS Main JOIN " + table +
           " As Tmp ON Main.row_uuid = Tmp.row_uuid";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::Statements
