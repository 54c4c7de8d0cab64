/*
 * Moves object placements and access list rows between the database and memory. Placements are
 * read in one pass; rows are removed either all at once or by user and object, and inserted in
 * batches. The statements, the type tags and the stream operators depend on each other by
 * position, so a column added or moved in one place has to be changed in the others as well.
 */
#include "database/hierarchy/AclTable.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The order of the columns is the order in which ReadObjectPlacements takes values from the
// stream.
const char* const kObjectPlacementQuery =
    "select object_id, object_uuid, object_type, object_subtype, group_id, group_uuid from "
    "tbl_objects_placement";

namespace
{

constexpr int kMaxLongSize = 32768;

// Gives the 16 raw bytes that the raw[16] columns take, not the readable text of the uuid.
std::string Bytes(const boost::uuids::uuid& uuid)
{
    return std::string(reinterpret_cast<const char*>(uuid.data), uuid.size());
}

/// Reads an integer column; NULL gives `whenNull`.
std::int32_t ReadNullableInt(COtlNocommitLobStream& stream, std::int32_t whenNull)
{
    int value = 0;
    stream >> value;
    // The null state belongs to the value read last, so it has to be asked before the next column
    // is read.
    return stream.is_null() ? whenNull : value;
}

}  // namespace

/// How the batched insert writes one row.
otl_nocommit_stream& operator<<(otl_nocommit_stream& stream, const std::shared_ptr<CObjectAcl>& row)
{
    WriteAclRow(stream, *row);
    return stream;
}

// In the pair statement p1 is the user and p2 the object. The insert text stops after VALUES; the
// placeholders come from AclRowTags, which is passed to the batch beside it.
CAclStatements GetAclStatements(DatabaseType type)
{
    const std::string table = GetDecoratedTableName(type, "tbl_objects_acl");
    return {
        "DELETE FROM " + table,
        "DELETE FROM " + table + " WHERE user_uuid=:p1<raw[16]> AND object_uuid=:p2<raw[16]>",
        "INSERT INTO " + table +
            " (object_id, object_uuid, object_type, group_id, group_uuid, hierarchy_start, hierarchy_end, "
            "user_uuid, read_access, use_access, write_access) VALUES "};
}

// One tag for each of the eleven insert columns, in the same order: for example the eighth,
// raw[16], is user_uuid.
const std::vector<std::string>& AclRowTags()
{
    static const std::vector<std::string> tags = {"<int>",     "<raw[16]>", "<int>", "<int>",
                                                  "<raw[16]>", "<int>",     "<int>", "<raw[16]>",
                                                  "<int>",     "<int>",     "<int>"};
    return tags;
}

std::vector<std::shared_ptr<CObjectPlacement>> ReadObjectPlacements(otl_connect& connection)
{
    std::vector<std::shared_ptr<CObjectPlacement>> placements;
    COtlNocommitLobStream stream(1, kObjectPlacementQuery, connection, true, kMaxLongSize);
    while (!stream.eof())
    {
        auto placement = std::make_shared<CObjectPlacement>();
        stream >> placement->objectId >> placement->objectUuid >> placement->objectType;
        // No subtype means none: -1, which adds no access type, rather than
        // the subtype 0 that some types give a meaning of its own.
        placement->objectSubtype = ReadNullableInt(stream, -1);
        // A placement without a group gets -1 as its group id, so it is not mistaken for group 0.
        placement->groupId = ReadNullableInt(stream, -1);
        stream >> placement->groupUuid;
        placements.push_back(std::move(placement));
    }
    return placements;
}

// Writes the values in the order of the insert columns and tags. The user is held as text and is
// converted to binary here, and the three access flags are stored as 1 or 0.
void WriteAclRow(otl_nocommit_stream& stream, const CObjectAcl& row)
{
    stream << row.objectId << Bytes(row.objectUuid) << row.objectType << row.groupId << Bytes(row.groupUuid)
           << row.hierarchyStart << row.hierarchyEnd << UuidToBinary(row.userUuidText) << (row.read ? 1 : 0)
           << (row.use ? 1 : 0) << (row.write ? 1 : 0);
}

void DeleteWholeAcl(otl_connect& connection, DatabaseType type)
{
    connection.direct_exec(GetAclStatements(type).deleteAll.c_str());
}

void DeleteAclPairs(otl_connect& connection, DatabaseType type, const std::vector<AclPair>& pairs)
{
    // Without pairs no statement is prepared at all.
    if (pairs.empty())
        return;
    const std::string sql = GetAclStatements(type).deletePair;
    COtlNocommitLobStream stream(kAclDeleteBufferRows, sql.c_str(), connection, false, kMaxLongSize);
    for (const auto& [user, object] : pairs)
        stream << UuidToBinary(user) << UuidToBinary(object);
    // The stream collects up to `kAclDeleteBufferRows` pairs before it sends them. This sends a
    // last, partly filled buffer, so that the deletions are done before the inserts that follow
    // and an error shows up in this call.
    stream.flush();
}

void InsertAclRows(otl_connect& connection, DatabaseType type, const AclRows& rows)
{
    CTemporaryTableBatch batch(connection, type, kAclInsertBatchRows);
    // The rows are written through the stream operator above, which takes them as shared pointers;
    // a null pointer in `rows` is not allowed.
    batch.InsertRows(rows, rows.size(), GetAclStatements(type).insertPrefix, AclRowTags());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
