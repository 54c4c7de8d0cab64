/*
 * Maps one exclusion to its row in tbl_exclusions, with a select by uuid for loading and a stored
 * routine for writing. LoadRow fills the fields in the order of the select list, and StoreRow
 * streams them in the order of the routine's parameters. The base class is told that removal
 * deletes the row.
 */
#include "database/mappers/policies/ExclusionRecord.h"

#include <algorithm>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Removal mode of records whose removal deletes their row.
constexpr std::int32_t kDeletesRow = 1;
/// Long values are read in pieces of this size.
constexpr int kLoadPieceSize = 32768;

}  // namespace

ExclusionRecord::ExclusionRecord()
    : CDatabaseRecord(kObjectType, kDeletesRow, "tbl_exclusions", "exclusion_uuid")
{
}

std::string ExclusionRecord::LoadStatement(DatabaseType databaseType)
{
    // LoadRow reads by position, so this column order and its reads must change together.
    return "SELECT exclusion_id, criteria, description, policy_uuid, policy_id, user_uuid, exclusion_data "
           "FROM " +
           GetDecoratedTableName(databaseType, "tbl_exclusions") + " WHERE exclusion_uuid = :p1<raw[16]>";
}

bool ExclusionRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const std::string sql = LoadStatement(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kLoadPieceSize);
    stream << rowUuid;
    // No row is an ordinary result: false, with the fields unchanged.
    if (stream.eof())
        return false;
    id = ReadInt32(stream);
    criteria = ReadText(stream);
    description = ReadText(stream);
    policyUuid = ReadUuid(stream);
    policyId = ReadInt32(stream);
    userUuid = ReadUuid(stream);
    exclusionData = ReadText(stream);
    // The uuid column is unique; a second row means the table is not the
    // one this store writes.
    if (!stream.eof())
        throw std::runtime_error("ExclusionRecord::LoadData: Unexpected result.");
    removed = false;
    uuid = rowUuid;
    return true;
}

void ExclusionRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = kStoreCall.Sql(work.GetDatabaseType());
    // The buffer grows with the data but not below the minimum: 10 bytes give 64, 5000 bytes give
    // 5000.
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 std::max<int>(kMinStoreLongSize, static_cast<int>(exclusionData.size())));
    // Values bind by position and must follow the parameters of kStoreCall.
    stream << id << uuid << criteria << description << policyUuid << policyId << userUuid << exclusionData;
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
