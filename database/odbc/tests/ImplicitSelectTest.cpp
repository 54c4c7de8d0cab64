// Procedure calls that return result sets, opened as implicit selects, and
// the descriptions of their result columns, against the real MariaDB driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/ScratchDatabase.h"

namespace
{

using Brix::Testing::CScratchDatabase;
using Brix::Testing::ExecuteOn;

// Every test gets its own scratch database object with a small table, a procedure that selects
// from it and one that only inserts, and a connection logged on to it.
class ImplicitSelectTest : public ::testing::Test
{
protected:
    ImplicitSelectTest() : m_database("implicitsel")
    {
        // Name b has two rows, so a test can tell a full result from its first row; ORDER BY makes
        // their order predictable.
        for (const char* sql :
             {"CREATE TABLE kv (name VARCHAR(32), value BIGINT)",
              "INSERT INTO kv VALUES ('a', 1), ('b', 2), ('b', 3)",
              "CREATE PROCEDURE kv_of(IN _name VARCHAR(32)) SELECT name, value FROM kv WHERE name = _name "
              "ORDER BY "
              "value",
              "CREATE PROCEDURE kv_put(IN _name VARCHAR(32), IN _value BIGINT) INSERT INTO kv VALUES (_name, "
              "_value)"})
            ExecuteOn(m_database.ConnectionString(), sql);
        m_db.rlogon(m_database.ConnectionString().c_str(), 0);
    }

    // Collects rows until the end of the result. The inputs must have been written before, and the
    // result needs a text column followed by a numeric one, as both are read in that order.
    std::vector<std::pair<std::string, long long>> ReadAll(otl_nocommit_stream& stream)
    {
        std::vector<std::pair<std::string, long long>> rows;
        while (!stream.eof())
        {
            std::string name;
            long long value = 0;
            stream >> name >> value;
            rows.emplace_back(name, value);
        }
        return rows;
    }

    // Declared before the connection: members are destroyed in reverse order, so m_db goes first
    // and the database object after it.
    CScratchDatabase m_database;
    otl_connect m_db;
};

TEST_F(ImplicitSelectTest, ProcedureResultRowsAreReadAfterEachRowOfInputs)
{
    otl_nocommit_stream stream(1, "CALL kv_of(:p1<char[32]>);", m_db, otl_implicit_select);
    stream << "b";
    using Rows = std::vector<std::pair<std::string, long long>>;
    EXPECT_EQ(ReadAll(stream), (Rows{{"b", 2}, {"b", 3}}));
    int count = 0;
    const otl_var_desc* columns = stream.describe_out_vars(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(columns[0].name, "name");
    EXPECT_EQ(columns[0].ftype, otl_var_char);
    EXPECT_EQ(columns[1].name, "value");
    EXPECT_EQ(columns[1].ftype, otl_var_bigint);
    // The next row of inputs runs the call again.
    stream << "a";
    EXPECT_EQ(ReadAll(stream), (Rows{{"a", 1}}));
    // No row has this name, so the result set is empty and the stream is at its end at once.
    stream << "none";
    EXPECT_TRUE(stream.eof());
}

TEST_F(ImplicitSelectTest, CallWithoutResultSetRunsAtOnceInTheTransaction)
{
    {
        otl_nocommit_stream stream(1, "CALL kv_put(:p1<char[32]>, :p2<bigint>);", m_db, otl_implicit_select);
        // The second value completes the one row the buffer holds, so the call runs here. It
        // yields no result set, hence the immediate end.
        stream << "c" << 7LL;
        EXPECT_TRUE(stream.eof());
    }
    otl_nocommit_stream check(1, "CALL kv_of(:p1<char[32]>);", m_db, otl_implicit_select);
    // Uses the same connection and therefore sees the uncommitted row. After the rollback the same
    // call finds nothing, which shows that the insert ran inside the transaction.
    check << "c";
    EXPECT_EQ(ReadAll(check).size(), 1u);
    m_db.rollback();
    check << "c";
    EXPECT_TRUE(check.eof());
}

TEST_F(ImplicitSelectTest, WithoutTheMarkerACallIsAnInputStatementWithoutRows)
{
    otl_nocommit_stream stream(1, "CALL kv_of(:p1<char[32]>);", m_db);
    stream << "b";
    EXPECT_TRUE(stream.eof());
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int count = -1;
    stream.describe_out_vars(count);
    EXPECT_EQ(count, 0);
}

}  // namespace
