/*
 * Checks how a connection string is searched for a request for uncached results, and how that
 * request is added when the string does not settle the matter. Every row goes through both
 * functions.
 */
#include <gtest/gtest.h>

#include "database/odbc/ConnectionOptions.h"

using namespace Brix::Database::Common::DAL::OdbcOtl;

TEST(ConnectionOptionsTest, UncachedResultsAreAskedForOnceAndWhatTheStringSaysIsKept)
{
    // `asks` is the answer for the string as given. Where it is false and `withOption` equals the
    // input, the string refuses explicitly, as NO_CACHE=0 does; OPTION=3 does not count as a
    // refusal, so the option is still appended.
    const struct
    {
        std::string connection;
        bool asks;
        std::string withOption;
    } cases[] = {
        {"Driver=x;Server=h;", false, "Driver=x;Server=h;NO_CACHE=1;"},
        {"Driver=x;Server=h", false, "Driver=x;Server=h;NO_CACHE=1;"},
        {"", false, "NO_CACHE=1;"},
        {"Driver=x;no_cache = 1;", true, "Driver=x;no_cache = 1;"},
        {"Driver=x;NO_CACHE=0;", false, "Driver=x;NO_CACHE=0;"},
        {"Driver=x;STREAMRS=1", true, "Driver=x;STREAMRS=1"},
        // The last word on the option wins.
        {"Driver=x;NO_CACHE=1;STREAMRS=0", false, "Driver=x;NO_CACHE=1;STREAMRS=0"},
        {"Driver=x;OPTION=1048579;", true, "Driver=x;OPTION=1048579;"},
        {"Driver=x;OPTION=3;", false, "Driver=x;OPTION=3;NO_CACHE=1;"},
        // Inside a braced value the text is a value, not an attribute.
        {"Driver=x;Pwd={a;NO_CACHE=1};", false, "Driver=x;Pwd={a;NO_CACHE=1};NO_CACHE=1;"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.connection);
        EXPECT_EQ(AsksForUncachedResults(c.connection), c.asks);
        EXPECT_EQ(WithUncachedResults(c.connection), c.withOption);
    }
}
