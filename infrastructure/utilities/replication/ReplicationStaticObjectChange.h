#pragma once

#include <cstdint>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>

namespace Brix::Common::Replication
{

/// One row of the static-object change table: one change of a static object
/// by one transaction. Times are UTC and may hold the special values.
struct CReplicationStaticObjectChange
{
    boost::uuids::uuid object_uuid{};
    std::uint64_t transaction_id = 0;
    boost::uuids::uuid user_uuid{};
    boost::uuids::uuid issuer_uuid{};
    std::int64_t issuer_transaction_id = 0;
    std::int64_t created_transaction_id = 0;
    boost::posix_time::ptime transaction_timestamp;
    boost::posix_time::ptime created_timestamp;
    /// A 32-bit database integer, sign-extended.
    std::int64_t object_version = 0;
    std::int32_t object_type = 0;
    std::int32_t operation = 0;
};

}  // namespace Brix::Common::Replication
