#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <map>
#include <string>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/StaticObjectChangesMapper.h"

namespace google::protobuf
{
class Message;
}

// What the statements of the staff user, group and relation records share:
// the change-log guards of a whole object type and the parsing of a stored
// data message.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The largest long value piece read at once; longer values are read in
/// several pieces.
inline constexpr int kStaffReadPieceSize = 32768;

/// Guards and versions of the objects of one type, by object uuid.
using StaffRecordGuards = std::map<boost::uuids::uuid, ObjectGuardAndVersion>;

/// The guards of every object of the type in the work's static-object
/// change log, read with one call in the caller's transaction.
StaffRecordGuards LoadGuardsOfType(CTransactionWork& work, std::int32_t objectType);

/// Sets the record's guard and version from the map; a record without entry
/// raises a runtime error of `missingText` followed by the record's uuid.
void SetGuardOf(CDatabaseRecord& record, const StaffRecordGuards& guards, const std::string& missingText);

/// Parses the bytes of a data column (empty for NULL) into the message; bytes
/// that do not parse raise a runtime error naming the record.
void ParseStaffData(const std::string& bytes, google::protobuf::Message& data, const CDatabaseRecord& record);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
