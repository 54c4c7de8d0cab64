#include "database/mappers/staticgroups/GroupLocation.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr int kMaxLongSize = 32768;

struct LocationRow
{
    boost::uuids::uuid staticGroup{};
    std::int32_t type = 0;
};

/// location_id, parent_location_id, static_group_uuid, location_name,
/// location_type, is_linked, is_prepared, location_suffix: the row is read
/// whole.
LocationRow ReadLocationRow(COtlNocommitLobStream& stream)
{
    LocationRow row;
    ReadText(stream);
    ReadText(stream);
    row.staticGroup = ReadUuid(stream);
    ReadText(stream);
    row.type = ReadInt32(stream);
    ReadInt32(stream);
    ReadInt32(stream);
    ReadText(stream);
    return row;
}

}  // namespace

std::optional<std::int32_t> GetLocationTypeOfStaticGroup(CTransactionWork& work, const std::string& group)
{
    static constexpr ProcedureCall kCall{"usp_locations_get_by_static_group_uuid", ":p1<raw[16]>"};
    const auto stream = OpenRowLoad(work, kCall, ParseUuidText(group));
    if (stream->eof())
        return std::nullopt;
    return ReadLocationRow(*stream).type;
}

std::set<boost::uuids::uuid> GetLocationStaticGroups(CTransactionWork& work)
{
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), "usp_locations_load_all", "");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    std::set<boost::uuids::uuid> groups;
    while (!stream.eof())
        groups.insert(ReadLocationRow(stream).staticGroup);
    return groups;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
