/*
 * Supplies the SQL whose text cannot be a plain constant: statements on a frame table named by the
 * caller, and the list that clears the store. A table name cannot be a bind variable, so it is
 * concatenated into the text, and each builder first passes it through the same check, which
 * throws before any SQL exists.
 */
#include "database/tags/blockstore/MapperStatements.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsStatements
{

void CheckFrameTable(const std::string& table)
{
    if (table != kZigTable && table != kZagTable)
        throw std::runtime_error("CMapper: '" + table + "' is not a frame table of the tag store.");
}

std::string DeleteFrame(const std::string& table)
{
    CheckFrameTable(table);
    return "DELETE FROM " + table + " WHERE frame = :p1<char[255]>";
}

std::string InsertFramePrefix(const std::string& table)
{
    CheckFrameTable(table);
    // Ends after VALUES, so the caller has to append at least one row group.
    return "INSERT INTO " + table + " (frame, blockindex, blockdata) VALUES ";
}

std::string SelectFrames(const std::string& table)
{
    CheckFrameTable(table);
    return "SELECT frame, blockindex, blockdata FROM " + table + " order by frame, blockindex";
}

std::string TruncateFrames(const std::string& table)
{
    CheckFrameTable(table);
    return "TRUNCATE TABLE " + table;
}

const std::vector<std::string>& ClearAllStatements()
{
    // Built once, on the first call. The last statement repeats the text of kActivePassiveKey, so
    // the two must change together; other pairs in that table stay.
    static const std::vector<std::string> statements = {
        "delete from tbl_tags_attribute",
        "delete from tbl_tags_data",
        "delete from tbl_tags_metadata",
        std::string("truncate table ") + kZigTable,
        std::string("truncate table ") + kZagTable,
        "delete from tbl_key_value_pairs where pair_key = 'tag_active_passive'"};
    return statements;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsStatements
