#pragma once

#include <cstdint>
#include <functional>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The shortest lifetime of a session token: 120 hours, in microseconds.
inline constexpr std::int64_t kSessionTokenBaseLifetime = 432000000000;

/// A session token's lifetime in microseconds: 120 hours plus an extra of 0
/// to 48 hours in whole milliseconds, evenly spread. `draw` gives unsigned
/// 32-bit numbers; those above 4147200023 are drawn again (so that each of
/// the 172800001 extras is equally likely) and the accepted one divided by
/// 24 gives the milliseconds.
std::int64_t DrawSessionTokenLifetime(const std::function<std::uint32_t()>& draw);

/// One number from the operating system's random device, one instance for
/// the process opened on first use.
std::uint32_t DrawFromRandomDevice();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
