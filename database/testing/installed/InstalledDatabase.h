#pragma once

// A private installed scratch database for tests of code that commits its own
// transactions: every base and reporting table and routine the installer
// makes, a pool of one connection (so a test can read the session that the
// code under test used) and short helpers to run statements and read rows.

#include <map>
#include <memory>
#include <string>

#include "database/pool/tests/PoolTestSupport.h"

namespace Brix::Testing
{

class CInstalledDatabase
{
public:
    /// Creates the database named after the prefix and installs the MySQL schema.
    explicit CInstalledDatabase(const std::string& prefix);
    ~CInstalledDatabase();
    CInstalledDatabase(const CInstalledDatabase&) = delete;
    CInstalledDatabase& operator=(const CInstalledDatabase&) = delete;

    const std::string& Cs() const { return m_database.ConnectionString(); }
    const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool() const { return m_pool.pool; }

    /// Runs statements on a connection of their own and commits.
    void Execute(const std::string& sql) const;
    /// The rows as "a|b;c|d", read on a connection of their own.
    std::string Rows(const std::string& sql) const;
    /// The rows as "a|b;c|d", read on the pool's one connection, whose
    /// session keeps the temporary tables of the code under test.
    std::string SessionRows(const std::string& sql) const;
    /// The statement counters of the pool's one connection (see ReadSessionCounters).
    std::map<std::string, std::int64_t> SessionCounters() const;

    /// The 16-byte identifier whose last bytes hold the number, as a MySQL literal.
    static std::string U(int number);

private:
    CScratchDatabase m_database;
    TestPool m_pool;
};

}  // namespace Brix::Testing
