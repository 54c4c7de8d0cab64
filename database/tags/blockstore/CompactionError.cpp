/*
 * Turns an error value into readable text for log lines, as the compaction state does when its
 * error changes.
 */
#include "database/tags/blockstore/CompactionError.h"

#include <fmt/format.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string CompactionErrorToString(CompactionError error)
{
    switch (error)
    {
        case CompactionError::NoError:
            return "NoError";
        case CompactionError::GeneralError:
            return "GeneralError";
        case CompactionError::MemoryPartError:
            return "MemoryPartError";
        case CompactionError::ExternalMemoryError:
            return "ExternalMemoryError";
    }
    // Reached only by a value outside the enumerators: 7 cast to the enum gives
    // "CompactionError7".
    return fmt::format("CompactionError{}", static_cast<std::int32_t>(error));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
