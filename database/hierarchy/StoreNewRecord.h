#pragma once

#include <string>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Stores a record that the hierarchy creates, reported as created. A record
/// that brings its own uuid first gets the numeric id of that uuid, which
/// only a nil uuid receives from the store itself.
void StoreNewRecord(CTransactionWork& work, const std::string& user, CDatabaseRecord& record);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
