/*
 * Reads the system clock and converts its ticks to whole nanoseconds, because the clock's own tick
 * length depends on the platform.
 */
#include "database/tags/blockstore/CompactionTime.h"

#include <chrono>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CompactionTimePoint CompactionClockNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
