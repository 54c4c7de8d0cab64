// The lifetime of a session token over fixed random sources, and the digest that stands for a token.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/mappers/authentication/SessionTokenDigest.h"
#include "database/mappers/authentication/SessionTokenLifetime.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;

// An hour in microseconds. The LL suffix is needed because 3,600,000,000 does not fit a 32-bit
// signed integer.
constexpr std::int64_t kHour = 3600LL * 1000 * 1000;

TEST(SessionTokenLifetimeTest, LiesBetween120And168HoursInWholeMilliseconds)
{
    // The range of 48 hours has 172,800,001 whole milliseconds, both ends included. Each takes 24
    // consecutive draws, so 0 to 23 give 120 hours and 24 adds the first millisecond. The last
    // accepted draw is 172,800,001 * 24 - 1 = 4147200023.
    const struct
    {
        std::vector<std::uint32_t> draws;
        std::int64_t lifetime;
        std::size_t used;
    } cases[] = {
        {{0}, 120 * kHour, 1},
        {{23}, 120 * kHour, 1},
        {{24}, 120 * kHour + 1000, 1},
        {{4147200023u}, 168 * kHour, 1},
        // Draws above the last accepted one are drawn again.
        {{4147200024u, 48}, 120 * kHour + 2000, 2},
        {{0xFFFFFFFFu, 0xFFFFFFF0u, 4147199999u}, 168 * kHour - 1000, 3},
    };
    for (const auto& c : cases)
    {
        std::size_t next = 0;
        // Reading with at() makes a draw beyond the listed ones throw, so surplus draws fail the
        // test.
        const auto lifetime = DrawSessionTokenLifetime([&] { return c.draws.at(next++); });
        EXPECT_EQ(lifetime, c.lifetime) << c.draws.front();
        EXPECT_EQ(next, c.used);
        EXPECT_GE(lifetime, 120 * kHour);
        EXPECT_LE(lifetime, 168 * kHour);
    }
}

TEST(SessionTokenLifetimeTest, TheRandomDeviceGivesLifetimesInRange)
{
    // Real random values cannot be predicted, so just the range and the whole-millisecond step are
    // checked, over 200 draws.
    for (int i = 0; i < 200; ++i)
    {
        const auto lifetime = DrawSessionTokenLifetime(&DrawFromRandomDevice);
        EXPECT_GE(lifetime, 120 * kHour);
        EXPECT_LE(lifetime, 168 * kHour);
        EXPECT_EQ(lifetime % 1000, 0);
    }
}

TEST(SessionTokenDigestTest, IsTheRawSha256OfTheValue)
{
    const struct
    {
        std::string value;
        std::string hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases)
    {
        const auto digest = SessionTokenDigest(c.value);
        // The digest is 32 raw bytes, not 64 hex characters; the loop below makes the hex text for
        // the comparison.
        ASSERT_EQ(digest.size(), 32u);
        std::string hex;
        for (const unsigned char byte : digest)
        {
            static const char* digits = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        EXPECT_EQ(hex, c.hex);
    }
}

}  // namespace
}  // namespace Brix::Testing
