/*
 * Probes an ODBC driver over a connection of its own, to learn whether it writes a full 8-byte
 * SQLLEN and which threading level is reported. CheckSqlLenSize allocates the environment,
 * connection and statement in turn and has to run first, since CheckMultithreading queries the
 * connection it opened. Each handle is stored in a member as soon as it exists, so that
 * ThrowDriverError can pick the one with the diagnostics and the destructor can free whatever was
 * reached. The verdicts themselves are static functions that need no driver.
 */
#include "database/odbc/SlenCheck.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "database/odbc/ConnectionSecrets.h"
#include "database/odbc/TextConversion.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{
// The driver manager's threading level (unixODBC's SQL_ATTR_DRIVER_THREADING).
constexpr SQLUSMALLINT kThreadingInfoType = 1028;
constexpr unsigned char kMarker[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF};
}  // namespace

CSlenCheck::CSlenCheck(std::string connectionString) : connectionString(std::move(connectionString)) {}

// Frees children before parents, as ODBC requires: statement, connection, environment. A
// connection must also be disconnected before it is freed, but only if connecting had succeeded.
CSlenCheck::~CSlenCheck()
{
    if (statementHandle != nullptr)
    {
        SQLCloseCursor(statementHandle);
        SQLFreeHandle(SQL_HANDLE_STMT, statementHandle);
    }
    if (connectionHandle != nullptr)
    {
        if (connected)
            SQLDisconnect(connectionHandle);
        SQLFreeHandle(SQL_HANDLE_DBC, connectionHandle);
    }
    if (environmentHandle != nullptr)
        SQLFreeHandle(SQL_HANDLE_ENV, environmentHandle);
}

// With no records the text is the first line alone.
std::string CSlenCheck::FormatDriverError(const std::string& function,
                                          const std::vector<DiagnosticRecord>& records)
{
    std::string text = "slencheck: error from driver calling " + function;
    for (const DiagnosticRecord& record : records)
        text += "\n    " + record.state + ":[" + std::to_string(record.nativeError) + "]:" + record.message;
    return text;
}

// Judges by the top two bytes. On a little-endian machine a full write of row count 5 leaves them
// 0 and a count of -1 makes them FF, both true; a 4-byte write leaves BE EF there and gives false.
bool CSlenCheck::SqlLenAnswer(const unsigned char (&bytes)[8])
{
    if (bytes[7] == kMarker[7])
        return false;
    return bytes[6] != kMarker[6];
}

bool CSlenCheck::MultithreadingAnswer(short result, std::uint16_t level)
{
    if (!SQL_SUCCEEDED(result))
        return true;
    return level < 2;
}

// Uses the innermost handle allocated so far. When allocating a statement fails, statementHandle
// is still null and the diagnostics are read from the connection, where ODBC puts them.
void CSlenCheck::ThrowDriverError(const char* function)
{
    SQLSMALLINT handleType = SQL_HANDLE_ENV;
    void* handle = environmentHandle;
    if (statementHandle != nullptr)
    {
        handleType = SQL_HANDLE_STMT;
        handle = statementHandle;
    }
    else if (connectionHandle != nullptr)
    {
        handleType = SQL_HANDLE_DBC;
        handle = connectionHandle;
    }
    // The driver may quote the connection string: its password is masked.
    const std::string secret = ConnectionStringSecret(connectionString);
    std::vector<DiagnosticRecord> records;
    // Records are numbered from 1, and the first unsuccessful call ends the list. A message too
    // long for the buffer comes back cut with SQL_SUCCESS_WITH_INFO and is still kept.
    for (SQLSMALLINT number = 1;; ++number)
    {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        records.push_back({Utf16ToUtf8(reinterpret_cast<const char16_t*>(state)), native,
                           MaskSecret(Utf16ToUtf8(reinterpret_cast<const char16_t*>(message)), secret)});
    }
    throw std::runtime_error(FormatDriverError(function, records));
}

bool CSlenCheck::CheckSqlLenSize()
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw std::runtime_error("slencheck: failed to call SQLAllocHandle(ENV)");
    environmentHandle = env;
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                                     SQL_IS_UINTEGER)))
        ThrowDriverError("SQLSetEnvAttr");
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        ThrowDriverError("SQLAllocHandle");
    connectionHandle = dbc;
    std::u16string wide = Utf8ToUtf16(connectionString);
    const SQLRETURN connectRc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                          static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Clears the wide copy of the connection string before the result is examined, so the failing
    // path passes through this step too.
    std::fill(wide.begin(), wide.end(), u'\0');
    if (!SQL_SUCCEEDED(connectRc))
        ThrowDriverError("SQLDriverConnect");
    connected = true;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        ThrowDriverError("SQLAllocHandle (2nd)");
    statementHandle = stmt;
    SQLCHAR catalog[] = "%";
    if (!SQL_SUCCEEDED(SQLTables(stmt, catalog, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0)))
        ThrowDriverError("SQLTables");
    unsigned char field[8];
    // The marker must be in place before SQLRowCount, because bytes the driver leaves alone are
    // recognised by it. The rows of SQLTables are never fetched.
    std::memcpy(field, kMarker, sizeof field);
    if (!SQL_SUCCEEDED(SQLRowCount(stmt, reinterpret_cast<SQLLEN*>(field))))
        ThrowDriverError("SQLRowCount");
    return SqlLenAnswer(field);
}

bool CSlenCheck::CheckMultithreading()
{
    SQLUSMALLINT level = 0;
    return MultithreadingAnswer(SQLGetInfo(connectionHandle, kThreadingInfoType, &level, 0, nullptr), level);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
