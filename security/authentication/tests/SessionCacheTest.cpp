#include "security/authentication/SessionCache.h"

#include <gtest/gtest.h>

#include "security/authentication/AuthenticationSessionData.h"
#include "security/authentication/interfaces/IIdTokenRegister.h"
#include "security/authentication/interfaces/IIdTokenVerifier.h"

namespace Brix::Authentication::Server
{
namespace
{

TEST(SessionCacheTest, StoresACopyUnderAFreshKey)
{
    CSessionCache<std::string, std::string> cache("AuthenticationModule", "CAuthenticationAgentService");
    std::string value = "remembered";
    EXPECT_TRUE(cache.Add("state", value));
    value = "changed";
    const auto held = cache.Get("state");
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(*held, "remembered");
}

}  // namespace
}  // namespace Brix::Authentication::Server
