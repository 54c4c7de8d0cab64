/*
 * Runs log-on, transactions and log-off on one otl_connect, which statement streams share through
 * GetOtlConnect. Connect brings each session to the same starting point, and subclasses add their
 * own settings through the hooks it calls. Commit and Rollback do nothing while not connected.
 * Driver errors normally raise, but while another exception is unwinding they are kept in
 * m_suppressedError.
 */
#include "database/connection/OtlConnectionResource.h"

#include <sql.h>
#include <sqlext.h>

#include <exception>
#include <stdexcept>

#include "database/odbc/ConnectionOptions.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

using Brix::Common::Database::IsolationLevel;

namespace
{

// The two sets of numbers differ, so a cast would not do: Serializable is 0 here, while ODBC uses
// one bit per level and has 8 for it.
long OdbcIsolation(IsolationLevel level)
{
    switch (level)
    {
        case IsolationLevel::Serializable:
            return SQL_TXN_SERIALIZABLE;
        case IsolationLevel::RepeatableRead:
            return SQL_TXN_REPEATABLE_READ;
        case IsolationLevel::ReadCommitted:
            return SQL_TXN_READ_COMMITTED;
        case IsolationLevel::ReadUncommitted:
            return SQL_TXN_READ_UNCOMMITTED;
    }
    // Reached only by a number outside the enumeration that was cast to it.
    throw std::runtime_error("Unknown isolation level.");
}

// An exception that escapes a destructor during unwinding ends the process, so the handlers ask
// here before they rethrow. The driver error they are handling is not counted, because it has been
// caught already.
bool Unwinding()
{
    return std::uncaught_exceptions() > 0;
}

}  // namespace

COtlConnectionResource::COtlConnectionResource() : m_connect(std::make_shared<otl_connect>()) {}

COtlConnectionResource::~COtlConnectionResource() = default;

void COtlConnectionResource::BeginTransaction()
{
    // With auto-commit off a transaction is always open.
}

std::string COtlConnectionResource::DriverConnectionString(const std::string& configured) const
{
    return WithUncachedResults(configured);
}

void COtlConnectionResource::Connect(const std::string& connectionString)
{
    // The check statement belongs to the session that this log-on replaces.
    m_checkStatement.reset();
    OnBeforeConnect();
    m_connect->rlogon(DriverConnectionString(connectionString).c_str(), 0);
    m_connect->set_max_long_size(kMaxLongSize);
    if (m_connect->connected != 0)
        m_connect->auto_commit_off();
    m_connect->set_transaction_isolation_level(SQL_TXN_READ_COMMITTED);
    // Has to match what the driver was just told, because SetIsolationLevel skips the driver when
    // the requested level equals this one.
    m_isolationLevel = IsolationLevel::ReadCommitted;
    // Comes before the mark below, so that what a subclass sets here, such as XACT_ABORT on SQL
    // Server, counts as part of log-on.
    OnAfterConnect();
    // What log-on set is what a returned connection is reset to.
    m_connect->mark_session_reset();
}

void COtlConnectionResource::Commit()
{
    if (m_connect->connected == 0)
        return;
    try
    {
        m_connect->commit();
    }
    catch (const otl_exception& e)
    {
        if (!Unwinding())
            throw;
        m_suppressedError = e.msg;
    }
}

void COtlConnectionResource::Rollback()
{
    if (m_connect->connected == 0)
        return;
    try
    {
        m_connect->rollback();
    }
    catch (const otl_exception& e)
    {
        // Set ahead of the rethrow, so that the mark is there whether the error is raised or only
        // kept.
        m_evictionInfo->recycleMandatory = true;
        if (!Unwinding())
            throw;
        m_suppressedError = e.msg;
    }
}

void COtlConnectionResource::Disconnect()
{
    m_checkStatement.reset();
    if (m_connect->connected == 0)
        return;
    try
    {
        m_connect->commit();
    }
    catch (const otl_exception& e)
    {
        // The session ends anyway; what could not be committed is lost with it.
        m_suppressedError = e.msg;
    }
    // Log-off has its own try block, so it runs even after the commit has failed.
    try
    {
        m_connect->logoff();
    }
    catch (const otl_exception& e)
    {
        if (!Unwinding())
            throw;
        m_suppressedError = e.msg;
    }
}

void COtlConnectionResource::SetIsolationLevel(IsolationLevel level)
{
    if (level == m_isolationLevel)
        return;
    // Translated before the driver is called, so an unknown level raises with the session and
    // m_isolationLevel unchanged.
    const long odbcLevel = OdbcIsolation(level);
    try
    {
        m_connect->set_transaction_isolation_level(odbcLevel);
    }
    catch (const otl_exception& e)
    {
        if (!Unwinding())
            throw;
        m_suppressedError = e.msg;
    }
    m_isolationLevel = level;
}

std::int64_t COtlConnectionResource::GetTransactionId()
{
    return -1;
}

std::shared_ptr<CConnectionResource> COtlConnectionResource::CreateNew()
{
    return std::make_shared<COtlConnectionResource>();
}

std::shared_ptr<otl_connect> COtlConnectionResource::GetOtlConnect()
{
    return m_connect;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
