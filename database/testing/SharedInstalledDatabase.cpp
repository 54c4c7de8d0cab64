#include "database/testing/SharedInstalledDatabase.h"

#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>

#include "database/installer/DatabaseInstaller.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// Seconds a session waits for a lock that a session of another process holds.
constexpr int kLockWaitSeconds = 600;

// The database of this build of the running program: the program's path and
// the time it was written.
std::string DatabaseName()
{
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    const auto written = std::filesystem::last_write_time(program).time_since_epoch().count();
    const auto digest = std::hash<std::string>()(program.string() + "@" + std::to_string(written));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", digest);
    return std::string("brix_installed_") + hex;
}

void TakeLock(otl_connect& connection, const std::string& lock)
{
    const auto rows = ResultRows(connection, "SELECT CAST(GET_LOCK('" + lock + "', " +
                                                 std::to_string(kLockWaitSeconds) + ") AS SIGNED)");
    if (rows.size() != 1 || rows.front() != ResultRow{"1"})
        throw std::runtime_error("the test database lock " + lock + " was not granted");
}

// Installs the database unless a finished installation of it exists; runs
// under the install lock, so one process installs and the others wait.
void EnsureInstalled(const std::string& base, const std::string& name, const std::string& connectionString)
{
    otl_connect server;
    server.rlogon(base.c_str(), 1);
    TakeLock(server, name + "_install");
    bool installed = false;
    if (!ResultRows(server,
                    "SELECT schema_name FROM information_schema.schemata WHERE schema_name='" + name + "'")
             .empty())
    {
        otl_connect connection;
        connection.rlogon(connectionString.c_str(), 0);
        installed = Brix::Database::Installer::ReadInstalledVersion(connection, DatabaseType::MySQL) ==
                    Brix::Database::Installer::kInstalledDatabaseVersion;
        connection.logoff();
    }
    if (!installed)
    {
        // A database left by an installation that stopped part-way is made anew.
        ExecuteOn(base, "DROP DATABASE IF EXISTS `" + name + "`");
        ExecuteOn(base, "CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
        otl_connect connection;
        connection.rlogon(connectionString.c_str(), 0);
        Brix::Database::Installer::InstallDatabase(connection, DatabaseType::MySQL);
        connection.logoff();
    }
    server.logoff();
}

}  // namespace

CSharedInstalledDatabase::CSharedInstalledDatabase()
{
    const std::string base = TestConnectionString();
    const std::string name = DatabaseName();
    const std::regex database("(Database=)[^;]*", std::regex::icase);
    m_connectionString = std::regex_replace(base, database, "$1" + name);
    if (m_connectionString == base)
        throw std::runtime_error("the test connection string names no Database");
    EnsureInstalled(base, name, m_connectionString);
    m_connection.rlogon(m_connectionString.c_str(), 0);
    TakeLock(m_connection, name + "_use");
}

CSharedInstalledDatabase::~CSharedInstalledDatabase()
{
    // Logging off ends the session and with it the use lock.
    m_connection.rollback();
    m_connection.logoff();
}

}  // namespace Brix::Testing
