#pragma once

// An installed scratch database for the tests of the ETL side mappers: every
// base and reporting table and routine the installer makes, a pool of one
// connection (so a test can read the session that the code under test used)
// and short helpers to run statements and read rows.

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{

class CInstalledDatabase
{
public:
    explicit CInstalledDatabase(const std::string& prefix)
        : m_database(prefix), m_pool(MakePool(m_database.ConnectionString(), SingleConnection()))
    {
        DatabaseLog();
        otl_connect connection;
        connection.rlogon(m_database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }
    ~CInstalledDatabase() { m_pool.pool->Shutdown(); }
    CInstalledDatabase(const CInstalledDatabase&) = delete;
    CInstalledDatabase& operator=(const CInstalledDatabase&) = delete;

    const std::string& Cs() const { return m_database.ConnectionString(); }
    const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool() const { return m_pool.pool; }

    /// Runs statements on a connection of their own and commits.
    void Execute(const std::string& sql) const { ExecuteOn(Cs(), sql); }
    /// The rows as "a|b;c|d", read on a connection of their own.
    std::string Rows(const std::string& sql) const
    {
        otl_connect connection;
        connection.rlogon(Cs().c_str(), 0);
        return RowsText(ResultRows(connection, sql));
    }
    /// The rows as "a|b;c|d", read on the pool's one connection, whose
    /// session keeps the temporary tables of the code under test.
    std::string SessionRows(const std::string& sql) const
    {
        Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(m_pool.pool, "SessionRows");
        return RowsText(ResultRows(transaction.GetConnection(), sql));
    }

    /// The statement counters of the pool's one connection (see ReadSessionCounters).
    std::map<std::string, std::int64_t> SessionCounters() const
    {
        auto handle = m_pool.pool->Acquire(10, "SessionCounters");
        return ReadSessionCounters(Otl(handle));
    }

    /// The 16-byte identifier whose last bytes hold the number, as a MySQL literal.
    static std::string U(int number)
    {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
        return "UNHEX('" + std::string(24, '0') + digits + "')";
    }

private:
    CScratchDatabase m_database;
    TestPool m_pool;
};

}  // namespace Brix::Testing
