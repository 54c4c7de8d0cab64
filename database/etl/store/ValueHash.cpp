/*
 * Mixes a tick count into a 64-bit hash with unsigned, wrapping arithmetic; time points are first
 * reduced to ticks since 1970 and passed to the same mixer.
 */
#include "database/etl/store/ValueHash.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::uint64_t HashTimePoint(std::int64_t ticks)
{
    std::uint64_t x = static_cast<std::uint64_t>(ticks) + 0x9e3779b9u;
    x ^= x >> 32;
    x *= 0xe9846af9b1a615dULL;
    x ^= x >> 32;
    x *= 0xe9846af9b1a615dULL;
    x ^= x >> 28;
    return x;
}

std::uint64_t HashTimePoint(const boost::posix_time::ptime& value)
{
    // Built once, on the first call.
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return HashTimePoint(static_cast<std::int64_t>((value - epoch).ticks()));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
