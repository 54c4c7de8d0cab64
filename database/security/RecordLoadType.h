#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// How a load routine locks the rows it reads, until the caller's transaction
/// ends. The MySQL routines read with "LOCK IN SHARE MODE" for Shared and
/// "FOR UPDATE" for Exclusive; the SQL Server routines take
/// "WITH (updlock,serializable)" for both.
enum class RecordLoadType : std::int32_t
{
    Plain = 0,
    Shared = 1,
    Exclusive = 2,
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
