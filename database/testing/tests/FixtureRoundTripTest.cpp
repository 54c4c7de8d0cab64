// Proves the database path of the test setup: unixODBC, the MariaDB ODBC
// driver and the throw-away server answer a real write and read.
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <string>

#include "database/testing/TestDatabase.h"

namespace
{

// Reads only the first diagnostic record of the handle. The state buffer holds the five characters
// of an SQLSTATE and the terminator; a handle without a record gives the fixed text.
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text);
    return "no diagnostic";
}

// Owns the three ODBC handles, so they are released even when a failed ASSERT leaves the test
// early. The destructor goes from child to parent: statement, connection, environment.
class Handles
{
public:
    Handles()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The driver manager needs the ODBC version before it will allocate a connection from this
        // environment.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    }
    ~Handles()
    {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST(FixtureRoundTripTest, WritesAndReadsBackThroughTheMariaDbDriver)
{
    const std::string connection = Brix::Testing::TestConnectionString();
    Handles h;
    SQLRETURN rc =
        SQLDriverConnect(h.dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diagnostic(SQL_HANDLE_DBC, h.dbc);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt)));

    // An ASSERT inside the lambda returns from the lambda only. The failure is recorded, but the
    // test body goes on with its next statement.
    auto exec = [&](const char* sql)
    {
        SQLRETURN r = SQLExecDirect(h.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(r)) << sql << ": " << Diagnostic(SQL_HANDLE_STMT, h.stmt);
        // Closing the cursor keeps the statement handle usable for the next command.
        SQLFreeStmt(h.stmt, SQL_CLOSE);
    };
    // A temporary table is visible only to this connection and vanishes with it, so there is
    // nothing to clean up and parallel runs do not meet.
    exec("CREATE TEMPORARY TABLE fixture_round_trip (id INT PRIMARY KEY, label VARCHAR(64))");

    const char* insert = "INSERT INTO fixture_round_trip (id, label) VALUES (?, ?)";
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLPrepare(h.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(insert)), SQL_NTS)));
    SQLINTEGER id = 7;
    // The non-ASCII letters make the comparison fail if a character set conversion on the way in
    // or out changes the text.
    char label[] = "Grüße";
    SQLLEN labelLength = SQL_NTS;
    // Binding stores addresses, not values: id, label and labelLength are read at SQLExecute and
    // must live until then.
    SQLBindParameter(h.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    SQLBindParameter(h.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0, label, 0, &labelLength);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h.stmt))) << Diagnostic(SQL_HANDLE_STMT, h.stmt);
    // Drops the bindings, so the handle no longer points at the local variables when it is used
    // for the select.
    SQLFreeStmt(h.stmt, SQL_RESET_PARAMS);

    const char* select = "SELECT id, label FROM fixture_round_trip";
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(h.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS)))
        << Diagnostic(SQL_HANDLE_STMT, h.stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(h.stmt)));
    SQLINTEGER readId = 0;
    char readLabel[65] = {};
    SQLLEN indicator = 0;
    SQLGetData(h.stmt, 1, SQL_C_SLONG, &readId, 0, nullptr);
    SQLGetData(h.stmt, 2, SQL_C_CHAR, readLabel, sizeof readLabel, &indicator);
    EXPECT_EQ(readId, 7);
    EXPECT_STREQ(readLabel, "Grüße");
    // A second fetch without data proves that the insert left exactly one row.
    EXPECT_EQ(SQLFetch(h.stmt), SQL_NO_DATA);
}

}  // namespace
