/*
 * Runs one ODBC session from log-on to log-off, with transactions, session settings and direct
 * statements between. Log-on first takes the password and the caching choice from the connection
 * string, because later error masking and cursor selection depend on them. Two flags follow the
 * session: one for work not yet committed or rolled back, one for settings that may have changed.
 * Failures become exceptions built from the driver's diagnostic while the handle concerned still
 * exists.
 */
#include "database/odbc/OtlConnect.h"

#include <cctype>
#include <string>

#include "database/odbc/ConnectionOptions.h"
#include "database/odbc/ConnectionSecrets.h"
#include "database/odbc/OdbcCall.h"

namespace Odbc = Brix::Database::Common::DAL::OdbcOtl;
using Odbc::Detail::Check;

namespace
{

// A statement whose first word (after blanks and opening parentheses) is one
// of the data statements: it reads or writes rows but leaves the session's
// settings alone. Anything else, a leading comment included, may change them.
bool IsDataStatement(const char* sql)
{
    const char* p = sql;
    while (*p != '\0' && (std::isspace(static_cast<unsigned char>(*p)) || *p == '('))
        ++p;
    const char* end = p;
    while (std::isalpha(static_cast<unsigned char>(*end)))
        ++end;
    // The first word must end here, so names such as select_all or select2 do not pass as SELECT.
    if (*end == '_' || std::isdigit(static_cast<unsigned char>(*end)))
        return false;
    // "(select 1" gives SELECT; a text that opens with a comment gives an empty word, which
    // matches nothing below.
    std::string word(p, end);
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* data : {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "WITH"})
        if (word == data)
            return true;
    return false;
}

}  // namespace

otl_connect::~otl_connect()
{
    if (connected != 0)
    {
        // An object dropped while connected must not keep half-done work:
        // roll back before leaving the session.
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        // Return codes are ignored here, since a destructor must not throw.
        SQLDisconnect(m_dbc);
    }
    FreeHandles();
}

void otl_connect::FreeHandles() noexcept
{
    // The connection handle goes first, because ODBC refuses to free an environment that still has
    // connections. Clearing the pointers makes a second call harmless.
    if (m_dbc != nullptr)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    if (m_env != nullptr)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    m_dbc = nullptr;
    m_env = nullptr;
    connected = 0;
}

void otl_connect::rlogon(const char* connectString, int autoCommit)
{
    if (connected != 0)
        throw otl_exception("otl_connect is already connected", otl_error_already_connected);
    const std::string text = connectString != nullptr ? connectString : "";
    // Set before the first ODBC call, so that a diagnostic raised during log-on is already masked.
    m_secret = Odbc::ConnectionStringSecret(text);
    m_uncachedResults = Odbc::AsksForUncachedResults(text);
    // An earlier log-on that threw while setting up its environment may have left that handle
    // behind.
    FreeHandles();

    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw otl_exception("SQLAllocHandle(ENV) failed", 0);
    m_env = env;
    // ODBC requires the version to be declared before a connection handle is allocated from the
    // environment.
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, env, m_secret, {}, "SQLSetEnvAttr");
    SQLHDBC dbc = SQL_NULL_HDBC;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(rc))
    {
        // The exception is built first, because freeing the handles would discard the diagnostic
        // it reads.
        otl_exception e =
            Odbc::Detail::DiagnosticException(SQL_HANDLE_ENV, env, m_secret, {}, "SQLAllocHandle");
        FreeHandles();
        throw e;
    }
    m_dbc = dbc;

    std::u16string wide = Odbc::Detail::Wide(text);
    SQLSMALLINT outLength = 0;
    const SQLRETURN connectRc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                          static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    // The wide copy of the string holds the password: wipe it.
    std::fill(wide.begin(), wide.end(), u'\0');
    if (!SQL_SUCCEEDED(connectRc))
    {
        otl_exception e =
            Odbc::Detail::DiagnosticException(SQL_HANDLE_DBC, dbc, m_secret, {}, "SQLDriverConnect");
        FreeHandles();
        throw e;
    }
    // From here the destructor rolls back and disconnects. The flags start clear, so the
    // auto-commit mode chosen at log-on does not count as a session change.
    connected = 1;
    m_pendingWork = false;
    m_sessionChanged = false;
    m_autoCommit = autoCommit != 0;
    Check(
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(m_autoCommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          SQL_IS_UINTEGER),
        SQL_HANDLE_DBC, dbc, m_secret, {}, "SQLSetConnectAttr");
}

void otl_connect::logoff()
{
    if (connected == 0)
        return;
    // Unlike the destructor, this does not roll back. ODBC refuses to disconnect while a
    // transaction is open; the exception then leaves the object connected with its handles, so the
    // caller can commit or roll back and try again.
    const SQLRETURN rc = SQLDisconnect(m_dbc);
    if (!SQL_SUCCEEDED(rc))
        throw Odbc::Detail::DiagnosticException(SQL_HANDLE_DBC, m_dbc, m_secret, {}, "SQLDisconnect");
    connected = 0;
    FreeHandles();
}

void otl_connect::commit()
{
    if (connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected);
    Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_HANDLE_DBC, m_dbc, m_secret, {}, "SQLEndTran");
    // Reached only when the commit succeeded; after a failure the work still counts as pending.
    m_pendingWork = false;
}

void otl_connect::rollback()
{
    if (connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected);
    Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc, m_secret, {}, "SQLEndTran");
    m_pendingWork = false;
}

void otl_connect::auto_commit_on()
{
    if (connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected);
    Check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, m_dbc, m_secret, {}, "SQLSetConnectAttr");
    // Recorded after the driver accepted the change, so a failed call leaves both flags as they
    // were. Pending work is not cleared here.
    m_autoCommit = true;
    m_sessionChanged = true;
}

void otl_connect::auto_commit_off()
{
    if (connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected);
    Check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, m_dbc, m_secret, {}, "SQLSetConnectAttr");
    m_autoCommit = false;
    m_sessionChanged = true;
}

void otl_connect::set_transaction_isolation_level(long odbcLevel)
{
    if (connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected);
    // Marked before the call, so even a failed attempt counts as a possible change.
    m_sessionChanged = true;
    Check(SQLSetConnectAttr(m_dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(odbcLevel),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, m_dbc, m_secret, {}, "SQLSetConnectAttr");
}

void otl_connect::note_statement(const char* sql)
{
    // Set before the statement runs, so one that later fails also counts as pending. "SET NAMES
    // utf8" marks the session as changed too, while an UPDATE does not. The text must not be null,
    // as its characters are read directly.
    m_pendingWork = true;
    if (!IsDataStatement(sql))
        m_sessionChanged = true;
}

void otl_connect::set_result_cursor(void* stmt, bool streamed) const
{
    if (!m_uncachedResults)
        return;
    // The cursor type has to be chosen before the statement is executed; ODBC does not let it
    // change once a cursor is open.
    const SQLULEN type = streamed ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type), 0), SQL_HANDLE_STMT,
          stmt, m_secret, {}, "SQLSetStmtAttr");
}

long otl_connect::direct_exec(const char* sql, int exceptionEnabled)
{
    if (connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected);
    note_statement(sql);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // Failures here and in choosing the cursor throw even when exceptionEnabled is 0; that switch
    // covers only execution and the reading of further results.
    Check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt), SQL_HANDLE_DBC, m_dbc, m_secret, sql,
          "SQLAllocHandle");
    // The statement handle is a plain local that nothing else releases, so each way out from here
    // on has to free it.
    try
    {
        set_result_cursor(stmt, false);
    }
    catch (...)
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    std::u16string wide = Odbc::Detail::Wide(sql);
    const SQLRETURN rc =
        SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
    // SQL_NO_DATA is a success here: an UPDATE or DELETE that matched no rows reports it.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
    {
        otl_exception e =
            Odbc::Detail::DiagnosticException(SQL_HANDLE_STMT, stmt, m_secret, sql, "SQLExecDirect");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (exceptionEnabled != 0)
            throw e;
        // With exceptions off, -1 stands for a failure as well as for an unknown row count.
        return -1;
    }
    // Read before moving through further results, so the count belongs to the first one; it stays
    // -1 if the driver supplies none.
    SQLLEN rows = -1;
    SQLRowCount(stmt, &rows);
    // Procedure calls may leave further results; they are not read here,
    // but must be consumed before the connection runs the next statement.
    SQLRETURN more = SQL_SUCCESS;
    while ((more = SQLMoreResults(stmt)) == SQL_SUCCESS || more == SQL_SUCCESS_WITH_INFO)
    {
    }
    // The loop ends on SQL_NO_DATA when the results run out. Another code means that a later part
    // failed, for example a statement inside a procedure, although the first result succeeded.
    if (more != SQL_NO_DATA)
    {
        otl_exception e =
            Odbc::Detail::DiagnosticException(SQL_HANDLE_STMT, stmt, m_secret, sql, "SQLMoreResults");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (exceptionEnabled != 0)
            throw e;
        return -1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return static_cast<long>(rows);
}
