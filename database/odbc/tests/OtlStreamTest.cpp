// The ODBC layer against the real MariaDB driver: bind variables, buffered
// in/out statements, selects with inputs, NULLs, numeric conversions and the
// driver's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"

namespace
{

// Logs on anew for every test and creates the table as a temporary one, which lives as long as its
// connection. Tests therefore do not see each other's rows.
class OtlStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
        db.direct_exec(
            "CREATE TEMPORARY TABLE otl_t (id INT PRIMARY KEY, small SMALLINT, big BIGINT, real_value "
            "DOUBLE, "
            "name VARCHAR(64), created DATETIME, raw_value VARBINARY(32))");
    }
    otl_connect db;
};

TEST_F(OtlStreamTest, BufferedInsertsExecuteWhenFullAndOnFlush)
{
    {
        otl_nocommit_stream s(
            3, "INSERT INTO otl_t (id, big, name) VALUES (:p1<int>, :p2<bigint>, :p3<char[64]>)", db);
        // Addition binds tighter than the stream operator, so the second value is 2^40 + i, too
        // large for 32 bits and thus a check of the bigint binding.
        for (int i = 1; i <= 7; ++i)
            s << i << (1LL << 40) + i << "row " + std::to_string(i);
        // Six rows went out in two full buffers; the seventh waits.
        EXPECT_EQ(s.get_rpc(), 6);
        // Sends the partly filled buffer. The row count adds up over executions: 6 after two full
        // buffers, 7 now.
        s.flush();
        EXPECT_EQ(s.get_rpc(), 7);
    }
    otl_nocommit_stream count(1, "SELECT COUNT(*), SUM(big) FROM otl_t", db);
    long long rows = 0;
    double sum = 0;
    count >> rows >> sum;
    EXPECT_EQ(rows, 7);
    // 28 is 1 + 2 + ... + 7, the part added to 2^40 in the seven rows.
    EXPECT_DOUBLE_EQ(sum, 7.0 * (1LL << 40) + 28);
}

TEST_F(OtlStreamTest, SelectWithInputsRunsAgainForEachRowOfInputs)
{
    db.direct_exec("INSERT INTO otl_t (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    otl_nocommit_stream s(10, "SELECT name FROM otl_t WHERE id >= :p1<int> ORDER BY id", db);
    std::string name;
    // Writing the last input runs the select; no separate execute call is needed.
    s << 2;
    std::vector<std::string> names;
    while (!s.eof())
    {
        s >> name;
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"two", "three"}));
    // The stream is at its end, and a new input row is enough to start over. Just id 3 satisfies
    // the condition now.
    s << 3;
    ASSERT_FALSE(s.eof());
    s >> name;
    EXPECT_EQ(name, "three");
    EXPECT_TRUE(s.eof());
}

TEST_F(OtlStreamTest, RewindRunsTheStatementAgainAndCloseCursorDropsItsRows)
{
    db.direct_exec("INSERT INTO otl_t (id) VALUES (1), (2)");
    otl_nocommit_stream s(10, "SELECT id FROM otl_t ORDER BY id", db);
    // Reads whatever the current execution still has to give, so each use below needs a rewind
    // before it.
    auto rows = [&]
    {
        std::vector<int> ids;
        while (!s.eof())
        {
            int id = 0;
            s >> id;
            ids.push_back(id);
        }
        return ids;
    };
    int first = 0;
    // Takes one row of two, so that the rewind below meets a result that is only partly read.
    s >> first;
    EXPECT_EQ(first, 1);
    // What the last execution left unread is dropped; the new one sees the
    // rows added since.
    db.direct_exec("INSERT INTO otl_t (id) VALUES (3)");
    s.rewind();
    EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3}));
    s.rewind();
    // Discards the rows of the execution just started, so the stream is at its end although the
    // table has three. A second close is accepted, and a rewind after it runs the select again.
    s.close_cursor();
    EXPECT_TRUE(s.eof());
    s.close_cursor();
    s.rewind();
    EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3}));

    // With input variables, the rows written but not yet sent are dropped.
    {
        otl_nocommit_stream insert(3, "INSERT INTO otl_t (id, small) VALUES (:p1<int>, :p2<short>)", db);
        // One complete row and half of another, below the buffer size of 3, so nothing has been
        // sent. The rewind drops both, and writing starts again at p1.
        insert << 10 << static_cast<short>(1) << 11;
        insert.rewind();
        // This row does not fill the buffer either; it goes out when the stream is destroyed at
        // the end of the block. The check below finds 12 but neither 10 nor 11.
        insert << 12 << static_cast<short>(2);
    }
    s.rewind();
    EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3, 12}));

    // A stream that was never opened has no statement to run again, so rewind throws, while
    // closing its cursor is allowed.
    otl_nocommit_stream closed;
    EXPECT_THROW(closed.rewind(), otl_exception);
    EXPECT_NO_THROW(closed.close_cursor());
}

TEST_F(OtlStreamTest, NullsAndNumericConversions)
{
    {
        otl_nocommit_stream s(1,
                              "INSERT INTO otl_t (id, small, real_value, name) VALUES (:p1<int>, :p2<short>, "
                              ":p3<double>, :p4<char[64]>)",
                              db);
        // Writes NULL in both available forms: the untyped otl_null() and an otl_value that holds
        // nothing.
        s << 1 << otl_null() << -2.75 << otl_value<std::string>();
        s << 2 << static_cast<short>(7) << 1e10 << otl_value<std::string>("x");
    }
    otl_nocommit_stream s(1, "SELECT small, real_value, name FROM otl_t ORDER BY id", db);
    // The targets differ from the column types on purpose: a SMALLINT goes into an int, and a
    // DOUBLE first into an int, then into a long long, because 1e10 does not fit an int.
    otl_value<int> small;
    int truncated = 0;
    otl_value<std::string> name;
    s >> small >> truncated >> name;
    EXPECT_TRUE(small.is_null());
    EXPECT_EQ(truncated, -2);  // toward zero
    EXPECT_TRUE(name.is_null());
    long long big = 0;
    s >> small >> big >> name;
    EXPECT_EQ(small.v, 7);
    EXPECT_EQ(big, 10000000000LL);
    EXPECT_EQ(name.v, "x");
    EXPECT_TRUE(s.eof());
}

TEST_F(OtlStreamTest, TimestampsRoundTripToTheSecond)
{
    {
        otl_nocommit_stream s(1, "INSERT INTO otl_t (id, created) VALUES (:p1<int>, :p2<timestamp>)", db);
        s << 1 << otl_datetime(2024, 2, 29, 23, 59, 59);
    }
    otl_nocommit_stream s(1, "SELECT created FROM otl_t", db);
    otl_datetime read;
    s >> read;
    EXPECT_EQ(read, otl_datetime(2024, 2, 29, 23, 59, 59));
}

TEST_F(OtlStreamTest, PlaceholdersInsideQuotesAreText)
{
    // The quoted placeholder is plain text, so the statement has one input and a single string
    // completes its row. The quoted colon in front of the real placeholder must not hide it.
    otl_nocommit_stream s(1, "SELECT ':p1<int>', CONCAT(':', :p1<char[8]>)", db);
    s << std::string("x");
    std::string a;
    std::string b;
    s >> a >> b;
    EXPECT_EQ(a, ":p1<int>");
    EXPECT_EQ(b, ":x");
}

TEST_F(OtlStreamTest, WrongTypesAndSizesAreRefused)
{
    // One stream serves all the refusals below: a refused value leaves the position where it was,
    // so the row can still be completed at the end.
    otl_nocommit_stream s(1, "INSERT INTO otl_t (id, name) VALUES (:p1<int>, :p2<char[4]>)", db);
    try
    {
        s << std::string("text");
        FAIL() << "text into an int parameter was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "otl_nocommit_stream (write): Not supported data type: 4");
    }
    try
    {
        // The int variable p1 takes 1.5f; the 2 is then refused at the char variable p2, and the 3
        // is never reached.
        s << 1.5f << 2;
        s << 3;
        FAIL() << "a number went into a char parameter";
    }
    catch (const otl_exception& e)
    {
        EXPECT_STREQ(e.what(), "Incompatible data types in stream operation");
    }
    try
    {
        // char[4] counts the terminator, so three characters are the most it holds.
        s << std::string("four");
        FAIL() << "four characters fitted a char[4]";
    }
    catch (const otl_exception& e)
    {
        EXPECT_EQ(e.msg, "Input string value is too large to fit into the buffer");
    }
    // Three characters fit p2 and complete the row begun with 1.5f, which is then sent: one row
    // processed.
    s << std::string("ok!");
    EXPECT_EQ(s.get_rpc(), 1);
    // A buffer size of zero and an unknown placeholder type are both refused by the constructor.
    EXPECT_THROW(otl_nocommit_stream(0, "SELECT 1", db), otl_exception);
    EXPECT_THROW(otl_nocommit_stream(1, "SELECT :p1<nonsense>", db), otl_exception);
}

TEST_F(OtlStreamTest, DriverErrorsCarryStateAndNativeCode)
{
    db.direct_exec("INSERT INTO otl_t (id) VALUES (1)");
    try
    {
        otl_nocommit_stream s(1, "INSERT INTO otl_t (id) VALUES (:p1<int>)", db);
        // With a buffer of one row the insert runs during this write, so the duplicate key is
        // reported here and not at a later flush.
        s << 1;
        FAIL() << "duplicate key accepted";
    }
    catch (const otl_exception& e)
    {
        EXPECT_EQ(e.code, 1062);
        EXPECT_EQ(e.sqlstate, "23000");
        EXPECT_NE(e.msg.find("Duplicate"), std::string::npos) << e.msg;
        EXPECT_NE(e.stm_text.find("INSERT INTO otl_t"), std::string::npos);
    }
    try
    {
        db.direct_exec("SELECT * FROM no_such_table_here");
        FAIL();
    }
    catch (const otl_exception& e)
    {
        EXPECT_EQ(e.code, 1146);
    }
}

TEST_F(OtlStreamTest, CommitAndRollbackDecideWhatStays)
{
    // An ordinary table, unlike otl_t, so an earlier run that stopped before the final DROP may
    // have left rows in it. The DELETE is committed on its own, otherwise the rollback below would
    // undo it too.
    db.direct_exec("CREATE TABLE IF NOT EXISTS otl_persist (id INT PRIMARY KEY)");
    db.direct_exec("DELETE FROM otl_persist");
    db.commit();
    db.direct_exec("INSERT INTO otl_persist VALUES (1)");
    db.rollback();
    db.direct_exec("INSERT INTO otl_persist VALUES (2)");
    db.commit();
    // Row 1 was rolled back and row 2 committed, so 2 must be the sole row.
    otl_nocommit_stream s(1, "SELECT id FROM otl_persist", db);
    int id = 0;
    s >> id;
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(s.eof());
    db.direct_exec("DROP TABLE otl_persist");
}

}  // namespace
