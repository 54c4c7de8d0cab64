#include "infrastructure/openssl/LazyLibrary.h"
#include "infrastructure/openssl/OdbcShim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Brix::Binding::OdbcLibrary;

// ODBC declares its input strings as non-const. The cast is for arguments the callee only reads,
// since writing to a literal is undefined.
SQLCHAR* Text(const char* text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// The binding's state lives for the whole process, so every case that needs
// another driver manager runs in a fresh copy of the test program.
class OdbcShimIsolated : public ::testing::Test
{
protected:
    // In this style the child starts the test program anew instead of just forking, so it does not
    // inherit a library that an earlier test has loaded.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void RunWithoutDriverManager()
{
    static const char* const missing[] = {"libbrix-no-such-driver-manager", nullptr};
    // Has to precede the first ODBC call, which is what loads the library.
    OdbcLibrary().SetCandidates(missing);
    SQLHANDLE env = nullptr;
    // Counts the calls that failed as expected, so all six checks must hold for exit code 0.
    // Assertions made in the child would not reach the parent's results; the exit code does.
    int failures = 0;
    failures += SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_ERROR;
    // Repeated to show that the outcome is the same once loading has already failed.
    failures += SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_ERROR;
    failures += env == nullptr;
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[64] = {};
    SQLSMALLINT length = 0;
    failures +=
        SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, message, sizeof message, &length) == SQL_ERROR;
    // The buffers must stay as they were: a failing stub writes no state and no message.
    failures += state[0] == 0 && message[0] == 0;
    failures += SQLExecDirect(nullptr, Text("SELECT 1"), SQL_NTS) == SQL_ERROR;
    std::exit(failures == 6 ? 0 : 1);
}

TEST_F(OdbcShimIsolated, WithoutDriverManagerEveryCallFailsWithSqlError)
{
    EXPECT_EXIT(RunWithoutDriverManager(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void RunWithIncompleteDriverManager()
{
    static const char* const fake[] = {BRIX_FAKE_ODBC, nullptr};
    OdbcLibrary().SetCandidates(fake);
    SQLHANDLE env = nullptr;
    int passed = 0;
    passed += SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS;
    passed += env == reinterpret_cast<SQLHANDLE>(0x1000 + SQL_HANDLE_ENV);
    passed += SQLFetch(env) == SQL_NO_DATA;
    passed += SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_SUCCESS_WITH_INFO;
    SQLULEN rows = 7;
    SQLUSMALLINT status = 0;
    passed += SQLExtendedFetch(env, SQL_FETCH_NEXT, 0, &rows, &status) == SQL_ERROR;
    passed += SQLExtendedFetch(env, SQL_FETCH_NEXT, 0, &rows, &status) == SQL_ERROR;
    passed += rows == 7;
    std::exit(passed == 7 ? 0 : 1);
}

TEST_F(OdbcShimIsolated, DriverManagerWithoutAFunctionServesTheOthers)
{
    EXPECT_EXIT(RunWithIncompleteDriverManager(), ::testing::ExitedWithCode(0), "");
}

TEST(OdbcShim, StubsAreNotExportedFromTheProgram)
{
    // The test program is linked with its symbols exported; a stub that
    // reached the dynamic symbol table would show up here and could capture
    // the driver manager's own internal calls.
    void* exported = dlsym(RTLD_DEFAULT, "SQLAllocHandle");
    EXPECT_NE(exported, reinterpret_cast<void*>(&SQLAllocHandle));
    // Stricter than the check above: no global definition may exist at all, so a driver manager
    // loaded into the global scope would fail here too.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "SQLGetDiagRec"), nullptr);
}

// Returns the first diagnostic record as the five-character SQLSTATE, a space and the message, or
// an empty string if there is no record.
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
        return {};
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// The real driver manager and the MariaDB driver, through the stubs only.
class OdbcShimDatabase : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs and
    // finds the handles opened so far.
    void SetUp() override
    {
        const char* connection = std::getenv("BRIX_TEST_ODBC");
        ASSERT_NE(connection, nullptr) << "BRIX_TEST_ODBC is not set: start the test database with "
                                          "scripts/testdb.sh and source its env file";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), SQL_SUCCESS);
        // The version has to be declared before a connection handle can be allocated. The number
        // travels in the pointer argument itself, not behind it.
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)));
        // With no window and SQL_DRIVER_NOPROMPT, an incomplete connection string fails instead of
        // opening a dialog.
        SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, Text(connection), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diagnostic(SQL_HANDLE_DBC, m_dbc);
        m_connected = true;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt)));
    }

    void TearDown() override
    {
        // ODBC wants children released before parents: statement, connection, environment. A
        // connection handle cannot be freed while still connected.
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        if (m_connected)
            SQLDisconnect(m_dbc);
        if (m_dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    SQLHANDLE m_env = nullptr;
    SQLHANDLE m_dbc = nullptr;
    SQLHANDLE m_stmt = nullptr;
    // Kept apart from m_dbc because the handle exists before the connection does; after a failed
    // connect it must be freed but not disconnected.
    bool m_connected = false;
};

TEST_F(OdbcShimDatabase, PreparedQueryWithParameterReturnsRows)
{
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(m_stmt, Text("SELECT ? + 1, 'shim'"), SQL_NTS)))
        << Diagnostic(SQL_HANDLE_STMT, m_stmt);
    // Bound by address and read only at SQLExecute, so it must stay alive until then.
    SQLINTEGER input = 41;
    SQLLEN inputLength = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                               &input, 0, &inputLength)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(m_stmt))) << Diagnostic(SQL_HANDLE_STMT, m_stmt);
    SQLSMALLINT columns = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &columns)));
    EXPECT_EQ(columns, 2);
    ASSERT_EQ(SQLFetch(m_stmt), SQL_SUCCESS);
    SQLINTEGER sum = 0;
    char text[16] = {};
    SQLLEN indicator = 0;
    // Columns are read in ascending order, as many drivers require for SQLGetData.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(m_stmt, 1, SQL_C_SLONG, &sum, 0, &indicator)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(m_stmt, 2, SQL_C_CHAR, text, sizeof text, &indicator)));
    EXPECT_EQ(sum, 42);
    EXPECT_STREQ(text, "shim");
    // The result has a single row. Reaching its end does not close the cursor, so SQLCloseCursor
    // still has one to close.
    EXPECT_EQ(SQLFetch(m_stmt), SQL_NO_DATA);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLCloseCursor(m_stmt)));
}

TEST_F(OdbcShimDatabase, FailedStatementLeavesDriverDiagnostics)
{
    EXPECT_EQ(SQLExecDirect(m_stmt, Text("SELEC 1"), SQL_NTS), SQL_ERROR);
    std::string diagnostic = Diagnostic(SQL_HANDLE_STMT, m_stmt);
    // 42000 is the SQLSTATE for a syntax error. It shows that the error came from the driver, as a
    // stub without a library returns SQL_ERROR but writes no state.
    EXPECT_EQ(diagnostic.substr(0, 5), "42000") << diagnostic;
}

TEST_F(OdbcShimDatabase, TransactionRollsBackThroughEndTran)
{
    // The table is private to this connection and disappears with it. InnoDB is named because a
    // rollback needs a transactional engine.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(m_stmt, Text("CREATE TEMPORARY TABLE shim_t (v INT) ENGINE=InnoDB"), SQL_NTS)))
        << Diagnostic(SQL_HANDLE_STMT, m_stmt);
    // Until this point each statement commits by itself; from here the INSERT stays open until
    // SQLEndTran.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, Text("INSERT INTO shim_t VALUES (1), (2)"), SQL_NTS)));
    SQLLEN rows = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLRowCount(m_stmt, &rows)));
    EXPECT_EQ(rows, 2);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, Text("SELECT COUNT(*) FROM shim_t"), SQL_NTS)));
    // Starts at -1 so that the expected 0 can only come from the fetched row.
    SQLINTEGER count = -1;
    SQLLEN indicator = 0;
    // Binding after execution is enough, because SQLFetch is what writes into the variable.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindCol(m_stmt, 1, SQL_C_SLONG, &count, 0, &indicator)));
    ASSERT_EQ(SQLFetch(m_stmt), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    // Switching autocommit on again commits any open transaction; ODBC refuses to disconnect while
    // one is pending.
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

TEST_F(OdbcShimDatabase, WideCharacterStatementAndColumnDescription)
{
    const std::u16string sql = u"SELECT 'gr\u00fc\u00df' AS caf\u00e9";
    // The length is given in UTF-16 units, not bytes, and the non-ASCII letters check that wide
    // text passes through unchanged.
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLPrepareW(m_stmt, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(sql.c_str())),
                                  static_cast<SQLINTEGER>(sql.size()))))
        << Diagnostic(SQL_HANDLE_STMT, m_stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(m_stmt)));
    SQLWCHAR name[32] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The buffer size 32 counts characters here, as does 256 for SQLGetDiagRecW below, whereas
    // SQLGetData takes its size in bytes. Mixing them up would overstate or halve the buffer.
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLDescribeColW(m_stmt, 1, name, 32, &nameLength, &type, &size, &digits, &nullable)));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name), nameLength), u"caf\u00e9");
    SQLLEN isUnsigned = -1;
    // A numeric attribute arrives through the last argument, so the text buffer can be null. Only
    // the success of the call is checked, not the value.
    EXPECT_TRUE(
        SQL_SUCCEEDED(SQLColAttributeW(m_stmt, 1, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)));
    ASSERT_EQ(SQLFetch(m_stmt), SQL_SUCCESS);
    SQLWCHAR value[16] = {};
    SQLLEN indicator = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(m_stmt, 1, SQL_C_WCHAR, value, sizeof value, &indicator)));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(value)), u"gr\u00fc\u00df");
    // The statement handle is reused below, and executing on it with a cursor still open would be
    // an error.
    SQLCloseCursor(m_stmt);

    const std::u16string bad = u"SELEC 1";
    EXPECT_EQ(
        SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(bad.c_str())), SQL_NTS),
        SQL_ERROR);
    SQLWCHAR state[6] = {};
    SQLWCHAR message[256] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, m_stmt, 1, state, &native, message, 256, &length)));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(state), 5), u"42000");
}

TEST_F(OdbcShimDatabase, ServerInformationThroughGetInfo)
{
    char name[64] = {};
    SQLSMALLINT length = 0;
    // Needs only the connection; the fixture's statement stays unused. The size is in bytes for
    // this narrow variant.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfo(m_dbc, SQL_DBMS_NAME, name, sizeof name, &length)));
    EXPECT_NE(std::string(name).find("MariaDB"), std::string::npos) << name;
}
}  // namespace
