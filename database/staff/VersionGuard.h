#pragma once

#include <cstdint>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Whether a request's version guard refuses the record: a guard of 0 or
/// more refuses records whose own guard is newer; a negative one refuses
/// nothing.
inline bool IsNewerThanGuard(const CDatabaseRecord& record, std::int64_t versionGuard)
{
    return versionGuard >= 0 && record.guard > versionGuard;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
