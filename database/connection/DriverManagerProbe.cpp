/*
 * Opens a private ODBC connection to find out how the driver manager behaves. IsDependable
 * allocates the handles, connects and tests a row count; SupportsMultithreading then puts its
 * question to the connection handle left in m_dbc, so it has to come second. Each handle goes into
 * its member right after its allocation, so that the destructor frees it even when Fail raises
 * half way.
 */
#include "database/connection/DriverManagerProbe.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <stdexcept>

#include "database/odbc/ConnectionSecrets.h"
#include "database/odbc/TextConversion.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{
// The driver manager's threading level (unixODBC's SQL_ATTR_DRIVER_THREADING).
constexpr SQLUSMALLINT kThreadingInfoType = 1028;
constexpr std::uint64_t kMarker = 0xA5A5A5A5A5A5A5A5ULL;
}  // namespace

DriverManagerProbe::DriverManagerProbe(std::string connectionString)
    : m_connectionString(std::move(connectionString))
{
}

// Children go first: ODBC refuses to free a connection handle that is still connected, or an
// environment that still has connection handles.
DriverManagerProbe::~DriverManagerProbe()
{
    if (m_stmt != nullptr)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    if (m_dbc != nullptr)
    {
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
    if (m_env != nullptr)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

// Gathers the handle's diagnostic records, numbered from 1, until no further one can be read, and
// raises them as one text. It must run before the next ODBC call on that handle, which would clear
// them. A null handle gives just the name of the call.
void DriverManagerProbe::Fail(const char* call, short handleType, void* handle)
{
    const std::string secret = ConnectionStringSecret(m_connectionString);
    std::string text = std::string("slencheck: error from driver calling ") + call;
    for (SQLSMALLINT record = 1; handle != nullptr; ++record)
    {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                           static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        text += "\n    " + Utf16ToUtf8(reinterpret_cast<const char16_t*>(state)) + ":[" +
                std::to_string(native) +
                "]:" + MaskSecret(Utf16ToUtf8(reinterpret_cast<const char16_t*>(message)), secret);
    }
    throw std::runtime_error(text);
}

bool DriverManagerProbe::IsDependable()
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw std::runtime_error("slencheck: failed to call SQLAllocHandle(ENV)");
    m_env = env;
    if (!SQL_SUCCEEDED(
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        Fail("SQLSetEnvAttr", SQL_HANDLE_ENV, env);
    SQLHDBC dbc = SQL_NULL_HDBC;
    // A failed allocation leaves no new handle to ask, so the diagnostics come from the parent
    // handle.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        Fail("SQLAllocHandle", SQL_HANDLE_ENV, env);
    m_dbc = dbc;
    std::u16string wide = Utf8ToUtf16(m_connectionString);
    const SQLRETURN connectRc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                          static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Overwrites this copy of the connection string, which can hold the password, before Fail gets
    // a chance to raise.
    std::fill(wide.begin(), wide.end(), u'\0');
    if (!SQL_SUCCEEDED(connectRc))
        Fail("SQLDriverConnect", SQL_HANDLE_DBC, dbc);
    m_connected = true;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        Fail("SQLAllocHandle (2nd)", SQL_HANDLE_DBC, dbc);
    m_stmt = stmt;
    SQLCHAR catalog[] = "%";
    SQLCHAR empty[] = "";
    // Lists the catalogs; the result only serves to give SQLRowCount an executed statement.
    if (!SQL_SUCCEEDED(SQLTables(stmt, catalog, SQL_NTS, empty, 0, empty, 0, empty, 0)))
        Fail("SQLTables", SQL_HANDLE_STMT, stmt);
    std::uint64_t field = kMarker;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt, reinterpret_cast<SQLLEN*>(&field))))
        Fail("SQLRowCount", SQL_HANDLE_STMT, stmt);
    // A full 64-bit write replaces the upper half too: a count of 7 leaves 0 there and -1 leaves
    // 0xFFFFFFFF, both different from the marker's 0xA5A5A5A5. After a 32-bit write the marker's
    // upper half is still in place and the answer is false.
    return (field >> 32) != (kMarker >> 32);
}

bool DriverManagerProbe::SupportsMultithreading()
{
    SQLUSMALLINT level = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetInfo(m_dbc, kThreadingInfoType, &level, sizeof level, &length);
    if (!SQL_SUCCEEDED(rc))
        return true;
    return level < 2;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
