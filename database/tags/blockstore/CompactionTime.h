#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A time point of the compaction bookkeeping: nanoseconds since 1970-01-01
/// 00:00 UTC on the system real-time clock.
using CompactionTimePoint = std::int64_t;

/// Now, on the real-time clock.
CompactionTimePoint CompactionClockNow();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
