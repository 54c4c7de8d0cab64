/*
 * Finds the type of the location bound to a static group with one stored procedure call, or
 * returns nothing when the result has no row.
 */
#include "database/mappers/staticgroups/GroupLocation.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::optional<std::int32_t> GetLocationTypeOfStaticGroup(CTransactionWork& work, const std::string& group)
{
    static constexpr ProcedureCall kCall{"usp_locations_get_by_static_group_uuid", ":p1<raw[16]>"};
    const auto stream = OpenRowLoad(work, kCall, ParseUuidText(group));
    if (stream->eof())
        return std::nullopt;
    // location_id, parent_location_id, static_group_uuid, location_name,
    // location_type, is_linked, is_prepared, location_suffix: the row is
    // read whole.
    ReadText(*stream);
    ReadText(*stream);
    ReadUuid(*stream);
    ReadText(*stream);
    // The reads are positional: four columns have to be consumed before this fifth one,
    // location_type, the only value kept.
    const std::int32_t type = ReadInt32(*stream);
    ReadInt32(*stream);
    ReadInt32(*stream);
    ReadText(*stream);
    return type;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
