#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsStatements
{

/// The two frame (journal) tables; the only table names frame operations take.
inline constexpr const char* kZigTable = "tbl_tags_zig";
inline constexpr const char* kZagTable = "tbl_tags_zag";
/// Throws std::runtime_error for any name but the two frame tables.
void CheckFrameTable(const std::string& table);

/// The key of the active/passive header in tbl_key_value_pairs.
inline constexpr const char* kActivePassiveKey = "tag_active_passive";

/// Rows per statement of the batch inserts.
inline constexpr std::uint64_t kRowsPerInsert = 250;
/// Rows fetched at a time by the large reads.
inline constexpr int kRowsPerFetch = 1000;

std::string DeleteFrame(const std::string& table);
std::string InsertFramePrefix(const std::string& table);
std::string SelectFrames(const std::string& table);
std::string TruncateFrames(const std::string& table);

inline const std::vector<std::string> kFrameColumns = {"<char[255]>", "<int>", "<bigint>"};
inline constexpr const char* kInsertAttributesPrefix =
    "INSERT INTO tbl_tags_attribute (column_name, column_id, epoch) VALUES ";
inline const std::vector<std::string> kInsertAttributeColumns = {"<char[255]>", "<int>", "<bigint>"};
inline constexpr const char* kInsertAttributesRemovedPrefix =
    "INSERT INTO tbl_tags_attribute (column_name, column_id, epoch, removed) VALUES ";
inline const std::vector<std::string> kInsertAttributeRemovedColumns = {"<char[255]>", "<int>", "<bigint>",
                                                                        "<int>"};
/// The update step's delete, run once per column id.
inline constexpr const char* kDeleteAttributeOfEpoch =
    "DELETE FROM tbl_tags_attribute WHERE column_id = :p1<int> AND epoch = :p2<bigint>";
inline constexpr const char* kDeleteAttributesOfEpoch =
    "DELETE FROM tbl_tags_attribute WHERE epoch = :p1<bigint>";
inline constexpr const char* kSelectAttributes =
    "SELECT column_name, column_id, epoch, removed FROM tbl_tags_attribute";

inline constexpr const char* kInsertMetadata =
    "insert into tbl_tags_metadata (data,epoch) values (:f1<raw>,:f2<bigint>)";
inline constexpr const char* kSelectMetadata = "select data, epoch from tbl_tags_metadata;";
inline constexpr const char* kDeleteMetadataUpToEpoch =
    "DELETE FROM tbl_tags_metadata WHERE epoch <= :p1<bigint>;";

inline constexpr const char* kDeleteData = "DELETE FROM tbl_tags_data WHERE data_id = :p1<int>";
inline constexpr const char* kInsertData = "insert into tbl_tags_data values(:f1<int>,:f2<raw>)";
inline constexpr const char* kSelectData = "select data from tbl_tags_data where data_id = :p1<int>";
inline constexpr const char* kSelectDataIds = "SELECT data_id FROM tbl_tags_data";

/// ClearAll's statements, in order.
const std::vector<std::string>& ClearAllStatements();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsStatements
