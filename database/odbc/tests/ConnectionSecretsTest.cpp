/*
 * Checks that the password of a connection string is found and that it is masked both there and in
 * other text.
 */
#include <gtest/gtest.h>

#include "database/odbc/ConnectionSecrets.h"

using namespace Brix::Database::Common::DAL::OdbcOtl;

TEST(ConnectionSecretsTest, FindsAndMasksThePassword)
{
    const struct
    {
        std::string connection;
        std::string secret;
        std::string masked;
    } cases[] = {
        {"Driver={MariaDB Unicode};Server=h;Uid=u;Pwd=s3cret;", "s3cret",
         "Driver={MariaDB Unicode};Server=h;Uid=u;Pwd=***;"},
        {"DRIVER=x;password={a;b}}c};UID=u", "a;b}c", "DRIVER=x;password=***;UID=u"},
        {"Driver=x;Server=h", "", "Driver=x;Server=h"},
    };
    // In the braced row }} stands for one }, so the secret is a;b}c, while masking replaces the
    // whole value, braces included.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.connection);
        EXPECT_EQ(ConnectionStringSecret(c.connection), c.secret);
        EXPECT_EQ(MaskConnectionString(c.connection), c.masked);
    }
    // Both occurrences have to go, not just the first.
    EXPECT_EQ(MaskSecret("bad pw s3cret here s3cret", "s3cret"), "bad pw *** here ***");
    EXPECT_EQ(MaskSecret("unchanged", ""), "unchanged");
}
