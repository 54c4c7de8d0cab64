/*
 * Installs the MySQL schema into a scratch database and lets tests reach it in two ways. Execute
 * and Rows open connections of their own, while SessionRows and SessionCounters borrow the pool's
 * connection. As the pool has just one, the code under test must have given it back before either
 * is called.
 */
#include "database/testing/installed/InstalledDatabase.h"

#include <cstdio>

#include "database/installer/DatabaseInstaller.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{

CInstalledDatabase::CInstalledDatabase(const std::string& prefix)
    : m_database(prefix), m_pool(MakePool(m_database.ConnectionString(), SingleConnection()))
{
    DatabaseLog();
    otl_connect connection;
    connection.rlogon(m_database.ConnectionString().c_str(), 0);
    Brix::Database::Installer::InstallDatabase(connection,
                                               Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
    connection.logoff();
}

CInstalledDatabase::~CInstalledDatabase()
{
    // Runs before the members are destroyed; m_database is declared first and so goes last, which
    // drops the database after the pool has been shut down.
    m_pool.pool->Shutdown();
}

void CInstalledDatabase::Execute(const std::string& sql) const
{
    ExecuteOn(Cs(), sql);
}

std::string CInstalledDatabase::Rows(const std::string& sql) const
{
    otl_connect connection;
    connection.rlogon(Cs().c_str(), 0);
    return RowsText(ResultRows(connection, sql));
}

std::string CInstalledDatabase::SessionRows(const std::string& sql) const
{
    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(m_pool.pool, "SessionRows");
    return RowsText(ResultRows(transaction.GetConnection(), sql));
}

std::map<std::string, std::int64_t> CInstalledDatabase::SessionCounters() const
{
    auto handle = m_pool.pool->Acquire(10, "SessionCounters");
    return ReadSessionCounters(Otl(handle));
}

std::string CInstalledDatabase::U(int number)
{
    // Room for eight digits and the terminator. With the 24 zeros they make 32 digits, or 16
    // bytes: 26 ends in "0000001A", and a negative number wraps, -1 ending in "FFFFFFFF".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
    return "UNHEX('" + std::string(24, '0') + digits + "')";
}

}  // namespace Brix::Testing
