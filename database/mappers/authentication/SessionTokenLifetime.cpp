/*
 * Turns random 32-bit draws into an evenly spread token lifetime on top of a fixed base; the
 * source of draws is a parameter, and DrawFromRandomDevice fits it.
 */
#include "database/mappers/authentication/SessionTokenLifetime.h"

#include <boost/random/random_device.hpp>

#include <mutex>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{

// Accepted draws number 4147200024, which is 24 times 172800001, so each quotient from 0 to
// 172800000 comes from exactly 24 draws.
constexpr std::uint32_t kLargestAcceptedDraw = 4147200023;
constexpr std::uint32_t kDrawsPerMillisecond = 24;

}  // namespace

std::int64_t DrawSessionTokenLifetime(const std::function<std::uint32_t()>& draw)
{
    std::uint32_t value = draw();
    // Larger draws are thrown away, since keeping them would make the quotients unevenly likely.
    // For example, 4147200023 gives 172800000, while 4147200024 is drawn again.
    while (value > kLargestAcceptedDraw)
        value = draw();
    return static_cast<std::int64_t>(value / kDrawsPerMillisecond) * 1000 + kSessionTokenBaseLifetime;
}

std::uint32_t DrawFromRandomDevice()
{
    // One device serves all threads, and the lock is held until its value has been taken.
    static std::mutex mutex;
    static boost::random::random_device device;
    std::lock_guard lock(mutex);
    return device();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
