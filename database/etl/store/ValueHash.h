#pragma once

#include <cstdint>

#include <boost/container_hash/hash.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Boost's hash-combine step on seed 0 over a timestamp's 64-bit tick count.
std::uint64_t HashTimePoint(std::int64_t ticks);
/// The same over a time point's microseconds since 1970 (special values
/// hash by their own tick representation).
std::uint64_t HashTimePoint(const boost::posix_time::ptime& value);

/// The hash of the dictionaries' value maps: Boost's hash, and
/// HashTimePoint for time points.
template <class T>
struct ValueHash : boost::hash<T>
{
};

template <>
struct ValueHash<boost::posix_time::ptime>
{
    std::size_t operator()(const boost::posix_time::ptime& value) const { return HashTimePoint(value); }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
