#pragma once

// The uuids of the security store's built-in rows that the mapper's code
// refers to by name.

namespace Brix::Database::Common::DAL::OdbcOtl::Server::BuiltInUuids
{

/// The built-in administrator.
inline constexpr const char* kRootUser = "00000000-0000-0000-7002-000000000002";
/// The system user: the acting user of the changes a domain log-in stores.
inline constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
/// The home group that stands for no particular group.
inline constexpr const char* kNoHomeGroup = "00000000-0000-0000-7001-000000000000";

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::BuiltInUuids
