/*
 * Checks the driver probe on two levels. Some tests run it against the test database, once with a
 * wrong password; the others feed its static helpers with made-up bytes, return codes and
 * diagnostic records, which covers answers that a working driver would not give.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sql.h>

#include <stdexcept>

#include "database/odbc/SlenCheck.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
namespace
{

using testing::HasSubstr;
using testing::Not;

TEST(SlenCheckTest, ThePackagedDriverPasses)
{
    CSlenCheck probe(Brix::Testing::TestConnectionString());
    // Comes first because this check makes the connection. On an unconnected probe the second
    // check answers true as well and would say nothing about the driver.
    EXPECT_TRUE(probe.CheckSqlLenSize());
    EXPECT_TRUE(probe.CheckMultithreading());
}

TEST(SlenCheckTest, AWrongPasswordNamesTheConnectCallWithTheDriversDiagnostics)
{
    std::string connection = Brix::Testing::TestConnectionString();
    const auto at = connection.find("Pwd=");
    ASSERT_NE(at, std::string::npos);
    // Replaces everything from Pwd= to the end, including attributes that followed it.
    connection = connection.substr(0, at) + "Pwd=wrongSecret99;";
    CSlenCheck probe(connection);
    try
    {
        probe.CheckSqlLenSize();
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_THAT(error.what(),
                    HasSubstr("slencheck: error from driver calling SQLDriverConnect\n    28000:[1045]:"));
        // The message must not repeat the password from the connection string.
        EXPECT_THAT(error.what(), Not(HasSubstr("wrongSecret99")));
    }
}

// A 0 or -1 that fills all eight bytes answers true. Where marker bytes remain in the upper half
// the answer is false; the last row shows that one changed byte there is not enough.
TEST(SlenCheckTest, AnswersFromTheMarkedField)
{
    const struct
    {
        unsigned char bytes[8];
        bool answer;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, true},                           // 0 written in full
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},   // -1 written in full
        {{0x05, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}, false},           // only the low half
        {{0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF}, false},  // untouched
        {{0x05, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0x00}, false},           // byte 6 unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSlenCheck::SqlLenAnswer(c.bytes), c.answer);
}

TEST(SlenCheckTest, MultithreadingAnswers)
{
    // A failed call answers true whatever the number, here 3. After success the number decides: 0
    // and 1 answer true, 2 answers false.
    EXPECT_TRUE(CSlenCheck::MultithreadingAnswer(SQL_ERROR, 3));
    EXPECT_TRUE(CSlenCheck::MultithreadingAnswer(SQL_SUCCESS, 0));
    EXPECT_TRUE(CSlenCheck::MultithreadingAnswer(SQL_SUCCESS_WITH_INFO, 1));
    EXPECT_FALSE(CSlenCheck::MultithreadingAnswer(SQL_SUCCESS, 2));
    // Without a connection the call fails, which answers true.
    CSlenCheck unconnected(Brix::Testing::TestConnectionString());
    EXPECT_TRUE(unconnected.CheckMultithreading());
}

TEST(SlenCheckTest, DiagnosticChainInRecordOrder)
{
    // Records keep the order given, each on its own indented line as state, native code in
    // brackets and message.
    EXPECT_EQ(CSlenCheck::FormatDriverError("SQLTables", {{"HY000", 12, "first"}, {"01000", 0, "second"}}),
              "slencheck: error from driver calling SQLTables\n    HY000:[12]:first\n    01000:[0]:second");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl
