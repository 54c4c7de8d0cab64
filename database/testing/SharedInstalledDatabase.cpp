/*
 * Opens one session on a database that several processes share and holds it under a named lock.
 * The database is ensured before the logon, which names it, and the lock is taken last, on the
 * session whose end releases it.
 */
#include "database/testing/SharedInstalledDatabase.h"

#include "database/testing/InstalledTemplate.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Testing
{

CSharedInstalledDatabase::CSharedInstalledDatabase()
{
    const std::string name = BuildDatabaseName("brix_installed_");
    m_connectionString = TestConnectionStringFor(name);
    EnsureInstalledDatabase(name, [](otl_connect& connection) { InstallFromTemplate(connection); });
    m_connection.rlogon(m_connectionString.c_str(), 0);
    TakeServerLock(m_connection, name + "_use");
}

CSharedInstalledDatabase::~CSharedInstalledDatabase()
{
    // Logging off ends the session and with it the use lock.
    m_connection.rollback();
    m_connection.logoff();
}

}  // namespace Brix::Testing
