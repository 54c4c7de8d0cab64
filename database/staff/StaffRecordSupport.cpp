#include "database/staff/StaffRecordSupport.h"

#include <google/protobuf/message.h>

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

StaffRecordGuards LoadGuardsOfType(CTransactionWork& work, std::int32_t objectType)
{
    StaffRecordGuards guards;
    const std::string sql = GetProcedureCallSql(
        work.GetDatabaseType(), "usp_static_object_changes_get_all_by_type", ":object_type<int>");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    stream << objectType;
    while (!stream.eof())
    {
        boost::uuids::uuid uuid{};
        long long guard = -1;
        std::int32_t version = 0;
        stream >> uuid >> guard >> version;
        guards[uuid] = {guard, version};
    }
    return guards;
}

void SetGuardOf(CDatabaseRecord& record, const StaffRecordGuards& guards, const std::string& missingText)
{
    const auto found = guards.find(record.uuid);
    if (found == guards.end())
        throw std::runtime_error(missingText + boost::uuids::to_string(record.uuid));
    record.guard = found->second.guard;
    record.objectVersion = found->second.version;
}

void ParseStaffData(const std::string& bytes, google::protobuf::Message& data, const CDatabaseRecord& record)
{
    // A message that does not parse would be written back incomplete by the
    // next store of the record.
    if (!data.ParseFromString(bytes))
        throw std::runtime_error("ParseStaffData: data of " + record.tableName + " row " +
                                 boost::uuids::to_string(record.uuid) + " does not parse");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
