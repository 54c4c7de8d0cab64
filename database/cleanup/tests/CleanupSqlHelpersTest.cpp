/*
 * Pins the exact texts of the SQL and error helpers and the rounding of the clock helpers. No
 * database is needed: the builders return plain strings, and the otl_exception is constructed by
 * hand. The clock checks leave room for the time that passes between two readings.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/cleanup/CleanupSqlHelpers.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{
namespace
{

TEST(CleanupSqlHelpersTest, PlaceholderLists)
{
    // In :c_r the column c counts from 0 and the row r from 1. No rows give an empty text without
    // the semicolon, while rows without columns still give empty brackets.
    const struct
    {
        std::string text;
        std::string expected;
    } cases[] = {
        {BuildValuesListOfPairs(1, 1, "<bigint>"), "(:0_1<bigint>);"},
        {BuildValuesListOfPairs(3, 1, "<int>"), "(:0_1<int>),(:0_2<int>),(:0_3<int>);"},
        {BuildValuesListOfPairs(2, 2, "<int>"), "(:0_1<int>,:1_1<int>),(:0_2<int>,:1_2<int>);"},
        {BuildValuesList(1, {"<bigint>", "<int>", "<int>"}), "(:0_1<bigint>,:1_1<int>,:2_1<int>);"},
        {BuildTwoColumnValuesList(2, "<int>", "<bigint>"),
         "(:0_1<int>,:1_1<bigint>),(:0_2<int>,:1_2<bigint>);"},
        {BuildValuesListOfPairs(2, 0, "<int>"), "(),();"},
        {BuildValuesListOfPairs(0, 1, "<int>"), ""},
        {BuildValuesList(0, {"<int>"}), ""},
        {BuildTwoColumnValuesList(0, "<int>", "<int>"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
    EXPECT_NE(BuildValuesListOfPairs(10, 1, "<int>").find("(:0_10<int>);"), std::string::npos);
}

TEST(CleanupSqlHelpersTest, DeleteStatement)
{
    EXPECT_EQ(BuildDeleteInStatement("t", "id", {5, 7}), "DELETE FROM t WHERE id IN (5, 7)");
    // 4294967301 is 2^32 + 5, so cut to 32 bits it would come out as 5.
    EXPECT_EQ(BuildDeleteInStatement("t", "csn", {4294967301LL}), "DELETE FROM t WHERE csn IN (4294967301)");
}

TEST(CleanupSqlHelpersTest, DatabaseErrorInOneLineWithoutMalformedUtf8)
{
    // C3 A9 and F0 9F 98 80 are well formed and stay. E2 82 starts a three-byte sequence but lacks
    // its last byte, and goes together with the space in that place. ED A0 80 encodes a surrogate,
    // which UTF-8 forbids, and goes too.
    otl_exception error("Deadlock \xC3\xA9t\xE2\x82 x \xF0\x9F\x98\x80 \xED\xA0\x80!", 1213, "40001",
                        "DELETE FROM t");
    EXPECT_EQ(
        FormatOtlException(error),
        "Error message: Deadlock \xC3\xA9tx \xF0\x9F\x98\x80 ! (1213)SQL that caused the error: DELETE FROM "
        "t.SQLSTATE message: 40001.The variable that caused the error: .");
}

TEST(CleanupSqlHelpersTest, Clock)
{
    // Whole milliseconds, truncated: 1,999,999 ns ago is at least 1 ms.
    EXPECT_EQ(GetElapsedMs(NowNs() + 1999999), -1);
    EXPECT_GE(GetElapsedMs(NowNs() - 1999999), 1);
    const auto now = boost::posix_time::second_clock::universal_time();
    const auto cutOff = GetUtcNowMinusDays(7);
    EXPECT_EQ(cutOff.time_of_day().fractional_seconds(), 0);
    const auto difference = now - cutOff;
    // now is read before the cut-off, so the difference is 168 hours or slightly less; hours()
    // drops the fraction, so a second passing between the calls gives 167.
    EXPECT_GE(difference.hours(), 7 * 24 - 1);
    EXPECT_LE(difference.hours(), 7 * 24);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
