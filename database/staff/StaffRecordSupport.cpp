/*
 * Gives the staff records their change-log guards and parses their stored messages. A bulk load
 * fetches the guards of one object type once, then looks each record up in that map.
 */
#include "database/staff/StaffRecordSupport.h"

#include <google/protobuf/message.h>

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

StaffRecordGuards LoadGuardsOfType(CTransactionWork& work, std::int32_t objectType)
{
    StaffRecordGuards guards;
    CDatabaseRecord::ChangesMapperOf(work).GetAllByType(work, objectType, guards);
    return guards;
}

void SetGuardOf(CDatabaseRecord& record, const StaffRecordGuards& guards, const std::string& missingText)
{
    // The lookup goes by the record's uuid, so the row must have been read before this is called.
    const auto found = guards.find(record.uuid);
    if (found == guards.end())
        throw std::runtime_error(missingText + boost::uuids::to_string(record.uuid));
    record.guard = found->second.guard;
    record.objectVersion = static_cast<std::int32_t>(found->second.version);
}

// Parsing replaces whatever the message held before. The table name and uuid go into the error
// text, so the record must carry its uuid already.
void ParseStaffData(const std::string& bytes, google::protobuf::Message& data, const CDatabaseRecord& record)
{
    // A message that does not parse would be written back incomplete by the
    // next store of the record.
    if (!data.ParseFromString(bytes))
        throw std::runtime_error("ParseStaffData: data of " + record.tableName + " row " +
                                 boost::uuids::to_string(record.uuid) + " does not parse");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
