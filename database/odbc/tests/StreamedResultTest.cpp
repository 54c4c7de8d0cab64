// Which statements of a connection read their results streamed, against the
// real MariaDB driver: on a connection that asks for uncached results only
// streams opened as streamed keep the forward-only cursor that the driver
// streams; every other statement gets the static cursor that keeps its
// result on the client, so that other statements can run while it is read.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "database/odbc/ConnectionOptions.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/StreamCursor.h"
#include "database/testing/TestDatabase.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::WithUncachedResults;
using Brix::Testing::StreamCursorType;

void FillTable(otl_connect& db)
{
    db.direct_exec("CREATE TEMPORARY TABLE streamed_t (id INT PRIMARY KEY)");
    db.direct_exec("INSERT INTO streamed_t SELECT seq FROM seq_1_to_40");
}

std::vector<int> ReadAll(otl_nocommit_stream& stream)
{
    std::vector<int> ids;
    while (!stream.eof())
    {
        int id = 0;
        stream >> id;
        ids.push_back(id);
    }
    return ids;
}

std::vector<int> OneToForty()
{
    std::vector<int> ids;
    for (int id = 1; id <= 40; ++id)
        ids.push_back(id);
    return ids;
}

// The stream of the select over the table, opened on `db` in `mode`.
std::unique_ptr<otl_nocommit_stream> OpenSelect(otl_connect& db, otl_result_mode mode)
{
    auto stream = std::make_unique<otl_nocommit_stream>();
    stream->set_result_mode(mode);
    stream->open(7, "SELECT id FROM streamed_t ORDER BY id", db);
    return stream;
}

TEST(StreamedResultTest, OnAnUncachedConnectionTheCursorTypeFollowsTheStreamsMode)
{
    otl_connect db;
    db.rlogon(WithUncachedResults(Brix::Testing::TestConnectionString()).c_str(), 0);
    EXPECT_TRUE(db.uncached_results());
    FillTable(db);
    const struct
    {
        otl_result_mode mode;
        unsigned long cursor;
    } cases[] = {
        {otl_result_mode::cached, SQL_CURSOR_STATIC},
        {otl_result_mode::streamed, SQL_CURSOR_FORWARD_ONLY},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode == otl_result_mode::streamed ? "streamed" : "cached");
        auto stream = OpenSelect(db, c.mode);
        EXPECT_EQ(StreamCursorType(*stream), c.cursor);
        EXPECT_EQ(ReadAll(*stream), OneToForty());
    }
}

TEST(StreamedResultTest, ElsewhereTheDriversDefaultCursorStays)
{
    // No cursor is asked of a driver that may not stream: on some a static
    // cursor would be a server-side one.
    otl_connect db;
    db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
    EXPECT_FALSE(db.uncached_results());
    FillTable(db);
    auto cached = OpenSelect(db, otl_result_mode::cached);
    auto streamed = OpenSelect(db, otl_result_mode::streamed);
    EXPECT_EQ(StreamCursorType(*streamed), StreamCursorType(*cached));
    EXPECT_EQ(ReadAll(*streamed), OneToForty());
}

TEST(StreamedResultTest, ACachedResultLeavesTheConnectionFreeWhileItIsRead)
{
    otl_connect db;
    db.rlogon(WithUncachedResults(Brix::Testing::TestConnectionString()).c_str(), 0);
    FillTable(db);
    otl_nocommit_stream outer(1, "SELECT id FROM streamed_t ORDER BY id", db);
    std::vector<int> ids;
    while (!outer.eof())
    {
        int id = 0;
        outer >> id;
        ids.push_back(id);
        if (id == 20)
        {
            // Half-way through the outer result, other statements run.
            db.direct_exec("INSERT INTO streamed_t VALUES (1000)");
            otl_nocommit_stream count(1, "SELECT COUNT(*) FROM streamed_t", db);
            long long rows = 0;
            count >> rows;
            EXPECT_EQ(rows, 41);
        }
    }
    EXPECT_EQ(ids, OneToForty());
}

}  // namespace
