#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The lock with which an authentication row is read; the load routines take
/// the number. MySQL reads 1 with LOCK IN SHARE MODE and 2 with FOR UPDATE;
/// SQL Server reads every value from 1 with WITH (updlock,serializable). The
/// locks last until the caller's transaction ends.
enum class RecordLoadType : std::int32_t
{
    Plain = 0,
    Shared = 1,
    Exclusive = 2,
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
