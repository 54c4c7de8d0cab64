#pragma once

#include <cstdint>

// The error codes that more than one of the mapper's operations hands the
// console with its refusals.

namespace Brix::Database::Common::DAL::OdbcOtl::Server::UserGroupsCodes
{

inline constexpr std::uint64_t kUserNotFoundCode = 0x400000020;
inline constexpr std::uint64_t kGroupNotFoundCode = 0x40000001F;
inline constexpr std::uint64_t kPredefinedGroupCode = 0x400000021;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::UserGroupsCodes
