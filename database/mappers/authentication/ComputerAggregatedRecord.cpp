/*
 * Reads and rewrites the hardware part of one computer's row with plain SQL, in a MySQL or a SQL
 * Server wording picked by EngineStatement. Load fills the fields, the caller changes them, and
 * Update writes them back under the same computerUuid. Update inserts nothing, so the row has to
 * exist beforehand.
 */
#include "database/mappers/authentication/ComputerAggregatedRecord.h"

#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/mappers/authentication/EngineStatement.h"
#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

std::string CComputerAggregatedRecord::LoadSql(DatabaseType type)
{
    // The column order here is the order in which Load extracts the values, so the two must change
    // together.
    return EngineStatement(
        type,
        "SELECT `computer_uuid`, `computer_is_master`, `computer_has_cloning_tickets`, `hardware_uuid`, "
        "`hardware_status` FROM `tbl_computers_aggr` WHERE `computer_uuid` = :p1<raw[16]>",
        "SELECT [computer_uuid], [computer_is_master], [computer_has_cloning_tickets], [hardware_uuid], "
        "[hardware_status] FROM [dbo].[tbl_computers_aggr] WHERE [computer_uuid] = :p1<raw[16]>",
        "CComputerAggregatedRecord::Load");
}

std::string CComputerAggregatedRecord::UpdateSql(DatabaseType type)
{
    return EngineStatement(
        type,
        "UPDATE `tbl_computers_aggr` SET `computer_is_master` = :p2<int>, `computer_has_cloning_tickets` = "
        ":p3<int>, `hardware_uuid` = :p4<raw[16]>, `hardware_status` = :p5<bigint> WHERE `computer_uuid` = "
        ":p1<raw[16]>",
        "UPDATE [dbo].[tbl_computers_aggr] SET [computer_is_master] = :p2<int>, "
        "[computer_has_cloning_tickets] "
        "= :p3<int>, [hardware_uuid] = :p4<raw[16]>, [hardware_status] = :p5<bigint> WHERE [computer_uuid] = "
        ":p1<raw[16]>",
        "CComputerAggregatedRecord::Update");
}

bool CComputerAggregatedRecord::Load(otl_connect& connection, DatabaseType type, const std::string& key)
{
    COtlNocommitLobStream stream(1, LoadSql(type).c_str(), connection, true, kRecordMaxLongSize);
    WriteUuid(stream, key);
    // Without a row the fields keep their earlier values.
    if (stream.eof())
        return false;
    computerUuid = ReadUuidColumn(stream);
    stream >> isMaster >> hasCloningTickets;
    hardwareUuid = ReadUuidColumn(stream);
    // The value passes through a long long because std::int64_t is plain long on some platforms, a
    // different type for overload resolution.
    long long status = 0;
    stream >> status;
    hardwareStatus = status;
    return true;
}

void CComputerAggregatedRecord::Update(otl_connect& connection, DatabaseType type)
{
    COtlNocommitLobStream stream(1, UpdateSql(type).c_str(), connection, false, kRecordMaxLongSize);
    // Bound in the order of the placeholders in the text.
    stream << isMaster << hasCloningTickets;
    // An empty hardware uuid becomes NULL, which mirrors what Load gives for a NULL column.
    WriteUuidOrNull(stream, hardwareUuid);
    stream << static_cast<long long>(hardwareStatus);
    // The key is written last although it is :p1, since its placeholder stands in the closing
    // WHERE clause.
    WriteUuid(stream, computerUuid);
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
